// Marks the functions of the public interface; everything else in the shared library stays
// hidden.
#pragma once

#if defined(__GNUC__)
#define DECOLORIZE_API __attribute__((visibility("default")))
#else
#define DECOLORIZE_API
#endif

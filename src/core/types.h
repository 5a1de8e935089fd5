// Types that more than one stage speaks in.
#pragma once

#include <cstdint>

namespace decolorize {

// One pixel as the segmenter reads it: red in bits 16-23, green in bits 8-15, blue in bits
// 0-7; bits 24-31 are not colour and are ignored.
using PackedRgb = uint32_t;

}  // namespace decolorize

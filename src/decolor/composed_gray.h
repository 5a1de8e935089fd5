// The grey of one pixel for a pair of chroma weights: base grey plus the weighted chroma
// offsets, clamped to 0..255 and truncated. The weight search evaluates exactly the greys
// that the composition later writes, so both use this one function.
#pragma once

#include <cstdint>

namespace decolorize {

inline uint8_t ComposedGray(uint8_t base, double chromaA, int32_t weightA, double chromaB,
                            int32_t weightB) {
  double x = static_cast<double>(base) + chromaA * static_cast<double>(weightA);
  x = x + chromaB * static_cast<double>(weightB);
  if (x > 255.0) {
    x = 255.0;
  } else if (x < 0.0) {
    x = 0.0;
  }
  return static_cast<uint8_t>(x);
}

}  // namespace decolorize

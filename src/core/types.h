// Types that more than one stage speaks in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// One pixel as the segmenter reads it: red in bits 16-23, green in bits 8-15, blue in bits
// 0-7; bits 24-31 are not colour and are ignored.
using PackedRgb = uint32_t;

// The packed word of pixel i of a row-major image without gaps: from the words themselves, or
// formed from blue-green-red bytes.
struct PackedPixels {
  const PackedRgb* words;
  PackedRgb operator()(size_t i) const { return words[i]; }
};
struct BgrPixels {
  const uint8_t* bytes;
  PackedRgb operator()(size_t i) const {
    const uint8_t* p = bytes + 3 * i;
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }
};

}  // namespace decolorize

// What a decoder of the image-file layer gives back.
#pragma once

#include <cstdint>
#include <string>

#include "core/image.h"

namespace decolorize {

// OpenCV refuses to decode an image beyond these sides or this many pixels, and so do the
// decoders here, before they allocate it: a small file may state a size of gigapixels.
constexpr uint64_t kLargestDecodedSide = uint64_t{1} << 20;
constexpr uint64_t kLargestDecodedPixels = uint64_t{1} << 30;
constexpr const char* kTooLargeToDecode = "the image is larger than 2^20 pixels a side or 2^30 pixels in all";

inline bool TooLargeToDecode(uint64_t width, uint64_t height) {
  return width > kLargestDecodedSide || height > kLargestDecodedSide || width * height > kLargestDecodedPixels;
}

// The image (empty when nothing could be decoded; three channels, blue-green-red, of 8-bit
// samples, or of floating-point ones from a format that holds them) and what the decoder said
// on the way: its warnings about damaged data, or the error that stopped it.
struct DecodedImage {
  Image image;
  std::string said;
  bool outOfMemory = false;
};

}  // namespace decolorize

// The size an encoded image states in its header, read without decoding it, so that what
// depends only on the size can be prepared before the decoder runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace decolorize {

struct StatedSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// Width and height as the header of a PNG (IHDR) or a JPEG (its frame header) states them;
// nothing for other formats or a header that cannot be read. Only a hint: the decoded image
// has the final word (its EXIF orientation may swap the sides, a damaged file may decode to
// nothing at all).
std::optional<StatedSize> StatedImageSize(const std::vector<unsigned char>& bytes);

}  // namespace decolorize

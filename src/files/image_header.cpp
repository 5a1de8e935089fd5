// PNG and JPEG headers, read as far as the image size.
#include "files/image_header.h"

#include <cstddef>

namespace decolorize {
namespace {

uint32_t BigEndian16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }

uint32_t BigEndian32(const unsigned char* p) { return (BigEndian16(p) << 16) | BigEndian16(p + 2); }

std::optional<StatedSize> PngSize(const std::vector<unsigned char>& bytes) {
  // The signature, then the IHDR chunk: its length, its type, the width and the height.
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < 24) return std::nullopt;
  for (size_t i = 0; i < sizeof kSignature; ++i) {
    if (bytes[i] != kSignature[i]) return std::nullopt;
  }
  if (bytes[12] != 'I' || bytes[13] != 'H' || bytes[14] != 'D' || bytes[15] != 'R') return std::nullopt;
  return StatedSize{BigEndian32(&bytes[16]), BigEndian32(&bytes[20])};
}

// Start-of-frame markers: C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
// (arithmetic-coding conditioning).
bool IsStartOfFrame(unsigned char marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<StatedSize> JpegSize(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return std::nullopt;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // scan data or the end, no frame
    const size_t length = BigEndian16(&bytes[at + 2]);
    if (length < 2) return std::nullopt;
    if (IsStartOfFrame(marker)) {
      // The length, the sample precision, then the number of lines and of samples per line.
      if (length < 7 || at + 9 > bytes.size()) return std::nullopt;
      return StatedSize{BigEndian16(&bytes[at + 7]), BigEndian16(&bytes[at + 5])};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<StatedSize> StatedImageSize(const std::vector<unsigned char>& bytes) {
  if (const auto png = PngSize(bytes)) return png;
  return JpegSize(bytes);
}

}  // namespace decolorize

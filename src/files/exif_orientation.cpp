// EXIF orientation: a reader of the first image directory that stops where OpenCV's does,
// and the flips and transposes of the eight orientations.
#include "files/exif_orientation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace decolorize {
namespace {

// Thrown where a value would lie outside the block; ends the walk of the directory.
struct OutsideTheBlock {};

class TiffBlock {
 public:
  TiffBlock(const unsigned char* data, size_t size) : data_(data), size_(size) {
    // "II" little-endian, "MM" big-endian; anything else reads big-endian.
    littleEndian_ = size_ >= 2 && data_[0] == data_[1] && data_[0] == 'I';
    if (size_ == 1) littleEndian_ = data_[0] == 'I';
  }

  uint32_t U16(size_t at) const {
    if (at + 1 >= size_) throw OutsideTheBlock();
    return littleEndian_ ? data_[at] + (uint32_t{data_[at + 1]} << 8) : (uint32_t{data_[at]} << 8) + data_[at + 1];
  }
  uint32_t U32(size_t at) const {
    if (at + 3 >= size_) throw OutsideTheBlock();
    if (littleEndian_) {
      return data_[at] + (uint32_t{data_[at + 1]} << 8) + (uint32_t{data_[at + 2]} << 16) + (uint32_t{data_[at + 3]} << 24);
    }
    return (uint32_t{data_[at]} << 24) + (uint32_t{data_[at + 1]} << 16) + (uint32_t{data_[at + 2]} << 8) + data_[at + 3];
  }
  size_t size() const { return size_; }

 private:
  const unsigned char* data_;
  size_t size_;
  bool littleEndian_ = false;
};

// The entry kinds OpenCV's reader decodes (and so may stop at); other tags are skipped.
enum class EntryValue { kNone, kString, kU16, kRationals };

constexpr uint32_t kOrientationTag = 0x0112;

struct KnownTag {
  uint32_t tag;
  EntryValue value;
  int rationals;
};

constexpr KnownTag kKnownTags[] = {
    {0x010E, EntryValue::kString, 0},    {0x010F, EntryValue::kString, 0},    {0x0110, EntryValue::kString, 0},
    {kOrientationTag, EntryValue::kU16, 0}, {0x011A, EntryValue::kRationals, 1}, {0x011B, EntryValue::kRationals, 1},
    {0x0128, EntryValue::kU16, 0},       {0x0131, EntryValue::kString, 0},    {0x0132, EntryValue::kString, 0},
    {0x013E, EntryValue::kRationals, 2}, {0x013F, EntryValue::kRationals, 6}, {0x0211, EntryValue::kRationals, 3},
    {0x0213, EntryValue::kU16, 0},       {0x0214, EntryValue::kRationals, 6}, {0x8298, EntryValue::kString, 0},
    {0x8769, EntryValue::kNone, 0},
};

// Reads the entry's value as OpenCV's reader would, throwing where it would give up.
void ReadValue(const TiffBlock& block, size_t entry, const KnownTag& known) {
  switch (known.value) {
    case EntryValue::kNone:
      return;
    case EntryValue::kU16:
      block.U16(entry + 8);
      return;
    case EntryValue::kString: {
      const size_t count = block.U32(entry + 4);
      // A value of up to four bytes is taken from offset 8 of the block (not of the entry),
      // as the reader does.
      const size_t at = count > 4 ? block.U32(entry + 8) : 8;
      if (at > block.size() || at + count > block.size()) throw OutsideTheBlock();
      return;
    }
    case EntryValue::kRationals: {
      size_t at = block.U32(entry + 8);
      for (int i = 0; i < known.rationals; ++i, at += 8) {
        block.U32(at);
        block.U32(at + 4);
      }
      return;
    }
  }
}

}  // namespace

int ExifOrientation(const unsigned char* tiff, size_t size) {
  if (size == 0) return 0;
  const TiffBlock block(tiff, size);
  int orientation = 0;
  try {
    if (block.U16(2) != 0x2A) return 0;
    size_t at = block.U32(4);
    const size_t entries = block.U16(at);
    at += 2;
    constexpr size_t kEntrySize = 12;
    for (size_t i = 0; i < entries; ++i, at += kEntrySize) {
      const uint32_t tag = block.U16(at);
      for (const KnownTag& known : kKnownTags) {
        if (known.tag != tag) continue;
        ReadValue(block, at, known);
        if (tag == kOrientationTag && orientation == 0) orientation = static_cast<int>(block.U16(at + 8)) | 0x10000;
      }
    }
  } catch (const OutsideTheBlock&) {
  }
  // The first orientation entry is the one kept, whatever its value.
  return orientation == 0 ? 0 : (orientation & 0xFFFF);
}

void ApplyExifOrientation(int orientation, Image& image) {
  if (orientation < 2 || orientation > 8 || image.empty()) return;
  const bool transposed = orientation >= 5;
  const int32_t rows = image.rows;
  const int32_t cols = image.cols;
  // For each row of the upright image: the stored pixel it starts at and the step, in stored
  // rows and columns, from one of its pixels to the next.
  struct Walk {
    int32_t row, col, rowStep, colStep;
  };
  const auto walkOf = [&](int32_t r) -> Walk {
    switch (orientation) {
      case 2: return {r, cols - 1, 0, -1};
      case 3: return {rows - 1 - r, cols - 1, 0, -1};
      case 4: return {rows - 1 - r, 0, 0, 1};
      case 5: return {0, r, 1, 0};
      case 6: return {rows - 1, r, -1, 0};
      case 7: return {rows - 1, cols - 1 - r, -1, 0};
      default: return {0, cols - 1 - r, 1, 0};
    }
  };
  Image upright(transposed ? cols : rows, transposed ? rows : cols, image.channels(), image.samples());
  const size_t pixel = image.pixelBytes();
  for (int32_t r = 0; r < upright.rows; ++r) {
    const Walk walk = walkOf(r);
    const uint8_t* from = image.ptr(walk.row) + static_cast<size_t>(walk.col) * pixel;
    const ptrdiff_t next = walk.rowStep * static_cast<ptrdiff_t>(image.step) + walk.colStep * static_cast<ptrdiff_t>(pixel);
    uint8_t* to = upright.ptr(r);
    for (int32_t c = 0; c < upright.cols; ++c, from += next, to += pixel) std::memcpy(to, from, pixel);
  }
  image = std::move(upright);
}

}  // namespace decolorize

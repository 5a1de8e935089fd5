// Finding the distinct colours of an image with a bit per possible colour.
#include "color/colour_table.h"

namespace decolorize {

std::vector<uint32_t> DistinctColours(const cv::Mat& source) {
  std::vector<uint64_t> seen(kColourCount / 64, 0);
  for (int r = 0; r < source.rows; ++r) {
    const uint8_t* row = source.ptr<uint8_t>(r);
    for (int c = 0; c < source.cols; ++c) {
      const uint32_t key = ColourKey(row + 3 * c);
      seen[key >> 6] |= uint64_t{1} << (key & 63);
    }
  }
  std::vector<uint32_t> colours;
  for (size_t word = 0; word < seen.size(); ++word) {
    for (uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
      colours.push_back(static_cast<uint32_t>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
  return colours;
}

}  // namespace decolorize

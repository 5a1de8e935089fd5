// The last two steps of a run: the base grey plus the chosen multiples of the two chroma
// maps, and the linear stretch of that sum to the full range.
#include <cstdint>

#include "app/decolorizer.h"
#include "decolor/composed_gray.h"
#include "decolor/stretch.h"

namespace decolorize {

void Decolorizer::ComposeResult(cv::Mat& result, const cv::Mat& vac, int32_t chromaWeightA,
                                int32_t chromaWeightB) const {
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* base = vac.ptr<uint8_t>(r);
    uint8_t* out = result.ptr<uint8_t>(r);
    const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int32_t c = 0; c < width; ++c) {
      const size_t i = rowStart + static_cast<size_t>(c);
      out[c] = ComposedGray(base[c], chromaMapA[i], chromaWeightA, chromaMapB[i], chromaWeightB);
    }
  }
}

void Decolorizer::StretchToFullRange(cv::Mat& image) const {
  decolorize::StretchToFullRange(image);
}

void StretchToFullRange(cv::Mat& image) {
  uint8_t lo = 255;
  uint8_t hi = 0;
  for (int r = 0; r < image.rows; ++r) {
    const uint8_t* row = image.ptr<uint8_t>(r);
    for (int c = 0; c < image.cols; ++c) {
      if (row[c] < lo) lo = row[c];
      if (row[c] > hi) hi = row[c];
    }
  }
  for (int r = 0; r < image.rows; ++r) {
    uint8_t* row = image.ptr<uint8_t>(r);
    for (int c = 0; c < image.cols; ++c) {
      if (hi == lo) {
        row[c] = 0;
      } else {
        const double v = static_cast<double>(row[c] - lo) / static_cast<double>(hi - lo) * 255.0;
        row[c] = static_cast<uint8_t>(v);
      }
    }
  }
}

}  // namespace decolorize

// The last two steps of a run: the base grey plus the chosen multiples of the two chroma
// maps, and the linear stretch of that sum to the full range.
#include "decolor/compose.h"

#include <cstddef>
#include <vector>

#include "core/large_pages.h"
#include "decolor/composed_gray.h"

namespace decolorize {

cv::Mat ComposeResult(const cv::Mat& vacImage, const ChromaRows& maps, int32_t chromaWeightA,
                      int32_t chromaWeightB) {
  cv::Mat result(vacImage.rows, vacImage.cols, CV_8UC1);
  large_pages::AdviseLargePages(result.data, result.total());
  std::vector<double> rowA(static_cast<size_t>(vacImage.cols)), rowB(static_cast<size_t>(vacImage.cols));
  for (int32_t r = 0; r < vacImage.rows; ++r) {
    const uint8_t* base = vacImage.ptr<uint8_t>(r);
    uint8_t* out = result.ptr<uint8_t>(r);
    maps.Row(r, rowA.data(), rowB.data());
    for (int32_t c = 0; c < vacImage.cols; ++c) {
      out[c] = ComposedGray(base[c], rowA[static_cast<size_t>(c)], chromaWeightA, rowB[static_cast<size_t>(c)],
                            chromaWeightB);
    }
  }
  return result;
}

cv::Mat ComposeResult(const cv::Mat& vacImage, const ChromaMaps& maps, int32_t chromaWeightA,
                      int32_t chromaWeightB) {
  return ComposeResult(vacImage, ChromaRows(maps, vacImage.cols, vacImage.rows), chromaWeightA, chromaWeightB);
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

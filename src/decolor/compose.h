// The last two steps of a conversion: the base grey plus the chosen multiples of the two
// chroma maps, clamped to 0..255, and the linear stretch of that sum to the full range.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

#include "core/thread_splitter.h"
#include "decolor/chroma_maps.h"
#include "decolor/chroma_rows.h"

namespace decolorize {

// The composed grey (CV_8UC1, the size of vacImage): for every pixel
// vac + chromaMapA × chromaWeightA + chromaMapB × chromaWeightB, clamped and truncated.
cv::Mat ComposeResult(const cv::Mat& vacImage, const ChromaRows& maps, int32_t chromaWeightA,
                      int32_t chromaWeightB);
// The same for maps held in full (of the size of vacImage).
cv::Mat ComposeResult(const cv::Mat& vacImage, const ChromaMaps& maps, int32_t chromaWeightA,
                      int32_t chromaWeightB);
// The first form with the rows shared out over threads; every pixel is composed alone, so
// the bytes are those of the row-by-row form.
cv::Mat ComposeResult(const cv::Mat& vacImage, const ChromaRows& maps, int32_t chromaWeightA,
                      int32_t chromaWeightB, const ThreadSplitter& threads);

// In place, for a CV_8UC1 image: the smallest value becomes 0, the largest 255, and each
// value v becomes ((v - lo) / (hi - lo)) × 255 truncated. An image of one value becomes 0.
void StretchToFullRange(cv::Mat& resultImage);
// The same with the rows shared out over threads: the smallest and largest value do not
// depend on the order in which the rows are searched, and each value is mapped alone.
void StretchToFullRange(cv::Mat& resultImage, const ThreadSplitter& threads);

}  // namespace decolorize

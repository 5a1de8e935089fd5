// Linear stretch of a grey image to the full 0..255 range.
#pragma once

#include <opencv2/core.hpp>

namespace decolorize {

// In place, for a CV_8UC1 image: the smallest value becomes 0, the largest 255, and each
// value v becomes ((v - lo) / (hi - lo)) × 255 truncated. An image of one value becomes 0.
void StretchToFullRange(cv::Mat& image);

}  // namespace decolorize

// Test images as the public interface takes them: views of OpenCV images.
#pragma once

#include <opencv2/core.hpp>

#include "decolorize/decolorize.h"

namespace decolorize {

// A view of the image's pixels as the public interface takes them.
inline ImageView ViewOf(const cv::Mat& image, ChannelOrder order = ChannelOrder::kBgr) {
  ImageView view;
  view.data = image.data;
  view.width = image.cols;
  view.height = image.rows;
  view.rowStride = image.step[0];
  view.channels = image.channels();
  view.order = order;
  return view;
}

}  // namespace decolorize

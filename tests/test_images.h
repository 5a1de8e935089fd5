// Generated images shared by tests and benchmarks: nothing is downloaded or stored.
#pragma once

#include <cmath>

#include <opencv2/core.hpp>

#include "core/image.h"

namespace decolorize {

// Smooth colour fields, rings, hard-edged blobs and fixed-seed noise: a stand-in for a
// photo, the same image on every run.
inline cv::Mat PhotoLikeImage(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  cv::RNG rng(12345);
  for (int r = 0; r < height; ++r) {
    auto* row = image.ptr<cv::Vec3b>(r);
    for (int c = 0; c < width; ++c) {
      const double x = double(c) / width, y = double(r) / height;
      const double blob = std::sin(17.0 * x) * std::cos(11.0 * y) > 0.3 ? 60.0 : 0.0;
      const double ring = std::sin(40.0 * std::hypot(x - 0.3, y - 0.6)) * 30.0;
      row[c] = cv::Vec3b(cv::saturate_cast<uint8_t>(255.0 * x + ring + rng.uniform(-8, 8)),
                         cv::saturate_cast<uint8_t>(160.0 * y + blob + rng.uniform(-8, 8)),
                         cv::saturate_cast<uint8_t>(200.0 * (1.0 - x * y) - blob - ring + rng.uniform(-8, 8)));
    }
  }
  return image;
}

// The library's own image over an OpenCV image's pixels (borrowed: the OpenCV image must
// outlive it), and an OpenCV copy of the library's, for the tests
// that make or compare their images with OpenCV.
inline Image ImageOf(const cv::Mat& image) {
  const SampleType samples = image.depth() == CV_16U   ? SampleType::kUint16
                             : image.depth() == CV_32F ? SampleType::kFloat32
                                                       : SampleType::kUint8;
  return Image::Borrowed(image.data, image.rows, image.cols, image.channels(), image.step[0], samples);
}
inline cv::Mat MatOf(const Image& image) {
  const int depth = image.samples() == SampleType::kUint16    ? CV_16U
                    : image.samples() == SampleType::kFloat32 ? CV_32F
                                                              : CV_8U;
  if (image.empty()) return cv::Mat();
  return cv::Mat(image.rows, image.cols, CV_MAKETYPE(depth, image.channels()), image.data, image.step).clone();
}

}  // namespace decolorize

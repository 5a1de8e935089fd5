// The OpenCV form of decolorize, in the manner of cv::decolor: a source image in, its grey
// out.
//
//   cv::Mat grey;
//   decolorize::Decolorize(cv::imread("photo.jpg"), grey);
//
// The source is 8-bit with 1 (grey), 3 (blue-green-red, as OpenCV holds colour) or 4
// (blue-green-red-alpha, alpha ignored) channels; the grey is CV_8UC1 of the same size. The
// bytes are those of decolorize::Decolorize on the same pixels.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "decolorize/decolorize.h"

namespace decolorize {

inline void Decolorize(cv::InputArray source, cv::OutputArray gray, const Options& options = Options(),
                       Report* report = nullptr) {
  const cv::Mat image = source.getMat();
  if (image.depth() != CV_8U) {
    throw std::invalid_argument("decolorize: source must have 8-bit samples, not OpenCV depth " +
                                std::to_string(image.depth()));
  }
  if (!image.empty() && image.dims != 2) {
    throw std::invalid_argument("decolorize: source must be two-dimensional, not " + std::to_string(image.dims) +
                                "-dimensional");
  }
  ImageView view;
  view.data = image.data;
  view.width = image.cols;
  view.height = image.rows;
  view.rowStride = image.empty() ? 0 : image.step[0];
  view.channels = image.channels();
  view.order = ChannelOrder::kBgr;
  const GrayImage result = Decolorize(view, options, report);
  gray.create(result.height, result.width, CV_8UC1);
  cv::Mat out = gray.getMat();
  for (int32_t r = 0; r < result.height; ++r) {
    std::memcpy(out.ptr(r), result.pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(result.width),
                static_cast<size_t>(result.width));
  }
}

// The grey of source as a new CV_8UC1 image.
inline cv::Mat Decolorize(const cv::Mat& source, const Options& options = Options(), Report* report = nullptr) {
  cv::Mat gray;
  Decolorize(cv::InputArray(source), cv::OutputArray(gray), options, report);
  return gray;
}

}  // namespace decolorize

// What every public entry does around a conversion: checks the caller's view and options,
// brings the pixels into the blue-green-red form the stages read, hands images back in the
// public form, and turns OpenCV's exceptions into the standard ones the interface promises.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "decolorize/decolorize.h"

namespace decolorize {

// Throws std::invalid_argument naming the field (as name.field) and its value for a view or
// options that Decolorize refuses.
void CheckView(const ImageView& image, const std::string& name = "image");
void CheckOptions(const Options& options);

// The view's pixels as CV_8UC3 blue-green-red: the caller's own bytes when they are already
// in that form (never written), else a converted copy.
cv::Mat SourceImageOf(const ImageView& image);

// A CV_8UC1 image as an owned, packed grey image.
GrayImage GrayImageOf(const cv::Mat& image);

// Runs body and returns its result; an allocation that failed inside OpenCV comes out as
// std::bad_alloc, any other OpenCV error as std::runtime_error.
template <typename Body>
auto WithStandardErrors(Body&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const cv::Exception& error) {
    if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
    throw std::runtime_error("decolorize: " + error.msg);
  }
}

}  // namespace decolorize

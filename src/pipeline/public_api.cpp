// The public entry: checks the caller's view, brings its pixels into the blue-green-red form
// the stages read (borrowed as they are where they already have it), runs the conversion and
// hands back the grey and, if asked, the report.
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include <opencv2/core.hpp>

#include "core/large_pages.h"
#include "decolorize/decolorize.h"
#include "pipeline/convert.h"

namespace decolorize {
namespace {

static_assert(kErrorTableSize == kWeightGridSize, "the report holds the search's whole error table");

[[noreturn]] void Invalid(const std::string& what) { throw std::invalid_argument("decolorize: " + what); }

void CheckView(const ImageView& image) {
  if (image.width < 1 || image.height < 1) {
    Invalid("the image is empty: image.width is " + std::to_string(image.width) + " and image.height is " +
            std::to_string(image.height) + ", both must be at least 1");
  }
  if (image.data == nullptr) {
    Invalid("image.data is null");
  }
  if (image.channels != 1 && image.channels != 3 && image.channels != 4) {
    Invalid("image.channels must be 1, 3 or 4, not " + std::to_string(image.channels));
  }
  const size_t rowBytes = static_cast<size_t>(image.width) * static_cast<size_t>(image.channels);
  if (image.rowStride < rowBytes) {
    Invalid("image.rowStride " + std::to_string(image.rowStride) + " is smaller than a row of " +
            std::to_string(image.width) + " pixels of " + std::to_string(image.channels) + " bytes (" +
            std::to_string(rowBytes) + ")");
  }
  const int64_t pixelCount = static_cast<int64_t>(image.width) * image.height;
  if (pixelCount > std::numeric_limits<int32_t>::max() ||
      image.rowStride > std::numeric_limits<size_t>::max() / static_cast<size_t>(image.height)) {
    Invalid("the image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
            " pixels is too large: the pixel count must fit in 31 bits (at most " +
            std::to_string(std::numeric_limits<int32_t>::max()) + ")");
  }
}

// The view's pixels as CV_8UC3 blue-green-red: the caller's own bytes when they are already
// in that form (never written), else a converted copy.
cv::Mat SourceImageOf(const ImageView& image) {
  if (image.channels == 3 && image.order == ChannelOrder::kBgr) {
    return cv::Mat(image.height, image.width, CV_8UC3, const_cast<uint8_t*>(image.data), image.rowStride);
  }
  cv::Mat bgr(image.height, image.width, CV_8UC3);
  large_pages::AdviseLargePages(bgr.data, bgr.total() * bgr.elemSize());
  const bool rgb = image.order == ChannelOrder::kRgb;
  for (int32_t r = 0; r < image.height; ++r) {
    const uint8_t* in = image.data + static_cast<size_t>(r) * image.rowStride;
    uint8_t* out = bgr.ptr<uint8_t>(r);
    for (int32_t c = 0; c < image.width; ++c, in += image.channels, out += 3) {
      if (image.channels == 1) {
        out[0] = out[1] = out[2] = in[0];
      } else {
        out[0] = in[rgb ? 2 : 0];
        out[1] = in[1];
        out[2] = in[rgb ? 0 : 2];
      }
    }
  }
  return bgr;
}

GrayImage GrayImageOf(const cv::Mat& result) {
  GrayImage gray;
  gray.width = result.cols;
  gray.height = result.rows;
  large_pages::SizeForOverwrite(gray.pixels, static_cast<size_t>(result.cols) * static_cast<size_t>(result.rows));
  for (int32_t r = 0; r < result.rows; ++r) {
    std::memcpy(gray.pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(result.cols), result.ptr(r),
                static_cast<size_t>(result.cols));
  }
  return gray;
}

}  // namespace

const char* Version() { return DECOLORIZE_VERSION_STRING; }

GrayImage Decolorize(const ImageView& image, const Options& options, Report* report) {
  CheckView(image);
  if (options.threads < 0) {
    Invalid("options.threads must be 0 (one per hardware thread) or more, not " + std::to_string(options.threads));
  }
  try {
    const Conversion conversion = ConvertImage(SourceImageOf(image), ThreadSplitter(options.threads), options.stretch);
    if (report != nullptr) {
      report->superpixelCount = conversion.superpixelCount;
      report->chromaWeightA = conversion.chromaWeights.chromaWeightA;
      report->chromaWeightB = conversion.chromaWeights.chromaWeightB;
      report->errorTable = conversion.chromaWeights.errorTable;
    }
    return GrayImageOf(conversion.resultImage);
  } catch (const cv::Exception& error) {
    // OpenCV reports an allocation that failed as its own exception; callers get the
    // standard one.
    if (error.code == cv::Error::StsNoMem) throw std::bad_alloc();
    throw std::runtime_error("decolorize: " + error.msg);
  }
}

}  // namespace decolorize

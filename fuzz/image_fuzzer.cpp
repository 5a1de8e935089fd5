// libFuzzer harness: any bytes through the tool's own path, in memory. They are decoded as
// the files layer decodes an input, converted on one or two threads, and the grey is encoded
// as PNG and read back. A fault anywhere (a sanitizer report, an exception out of the
// conversion, a grey of the wrong size or not the one encoded) stops the run with the input.
//
// Images above kMaxPixels are passed over before they are allocated (by their stated size for
// JPEG and PNG, by OpenCV's limit for the other formats), so that no input takes minutes; the
// last byte of the input chooses the thread count and the tone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "decolorize/decolorize.h"
#include "files/image_files.h"
#include "files/image_header.h"

namespace {

// 256 × 256 pixels, or a strip of as many: the fuzzer is drawn to the largest images it can
// make, and with the sanitizers and coverage counters a quarter of a megapixel already takes
// seconds (the chroma sums cost a quarter of the pixels times the ~900 superpixels).
constexpr size_t kMaxPixels = size_t{1} << 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // OpenCV reads its size limit for decoding once, on first use.
  setenv("OPENCV_IO_MAX_IMAGE_PIXELS", std::to_string(kMaxPixels).c_str(), 1);
  // The decoders' own colour conversions on the calling thread only, for reproducible runs.
  cv::setNumThreads(0);
  // OpenCV reports every undecodable input on std::cerr and through its log; the sanitizers and
  // libFuzzer write to the descriptor itself, so their reports still show.
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  static std::ofstream nowhere;
  std::cerr.rdbuf(nowhere.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<unsigned char> bytes(data, data + size);
  const std::optional<decolorize::StatedSize> stated = decolorize::StatedImageSize(bytes);
  if (stated && uint64_t{stated->width} * stated->height > kMaxPixels) return 0;
  decolorize::Image image;
  try {
    image = decolorize::DecodeColorImage(bytes, "input");
  } catch (const decolorize::IoError&) {
    return 0;  // not an image: refused with a message, as it should be
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (image.total() > kMaxPixels) return 0;

  decolorize::Options options;
  options.threads = 1 + (data[size - 1] & 1);
  options.tone = static_cast<decolorize::Tone>(((data[size - 1] >> 1) & 3) % 3);
  if (image.channels() != 3 || image.samples() != decolorize::SampleType::kUint8) std::abort();
  const decolorize::ImageView view{image.data, image.cols, image.rows, image.step, 3, decolorize::ChannelOrder::kBgr};
  const decolorize::GrayImage gray = decolorize::Decolorize(view, options);
  if (gray.width != image.cols || gray.height != image.rows) std::abort();
  const cv::Mat grey(gray.height, gray.width, CV_8UC1, const_cast<uint8_t*>(gray.pixels.data()));

  const std::vector<unsigned char> png = decolorize::EncodeResult(
      "result.png", decolorize::FormatOfPath("result.png"),
      decolorize::Image::Borrowed(gray.pixels.data(), gray.height, gray.width, 1, static_cast<size_t>(gray.width)));
  const cv::Mat decoded = cv::imdecode(png, cv::IMREAD_UNCHANGED);
  if (decoded.type() != CV_8UC1 || decoded.size() != grey.size() || cv::norm(decoded, grey, cv::NORM_INF) != 0) {
    std::abort();
  }
  return 0;
}

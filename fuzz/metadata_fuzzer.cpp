// libFuzzer harness of the metadata path, in memory: any bytes are read as an input's
// metadata (the oversized blocks taken out first, then Exiv2) and written into a small grey
// result of the format that the last byte chooses, as the tool writes its results. A fault
// anywhere stops the run with the input: a sanitizer report, an exception other than running
// out of memory, a result that no longer decodes to its grey, an orientation in it that is
// not upright, a block walk that makes the bytes larger, or bytes that the walk calls free of
// metadata to carry (so that the tool does not open Exiv2 for them) in which Exiv2 finds some.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <exiv2/exiv2.hpp>
#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include "files/image_files.h"
#include "files/metadata.h"
#include "files/metadata_blocks.h"

namespace {

// The formats whose results carry metadata; the grey of the lossless ones must come back to
// the bit.
struct ResultKind {
  const char* extension;
  bool lossless;
};
constexpr ResultKind kResults[] = {{".png", true}, {".tif", true}, {".jpg", false}, {".webp", false}, {".jp2", false}};

const cv::Mat& Grey() {
  static const cv::Mat grey = [] {
    cv::Mat image(32, 40, CV_8UC1);
    for (int r = 0; r < image.rows; ++r) {
      for (int c = 0; c < image.cols; ++c) image.at<uint8_t>(r, c) = static_cast<uint8_t>(r * 7 + c * 3);
    }
    return image;
  }();
  return grey;
}

const std::vector<unsigned char>& Encoded(const ResultKind& kind) {
  static std::map<std::string, std::vector<unsigned char>> encoded;
  std::vector<unsigned char>& bytes = encoded[kind.extension];
  if (bytes.empty()) {
    bytes = decolorize::EncodeResult(std::string("result") + kind.extension,
                                     decolorize::FormatOfPath(std::string("result") + kind.extension),
                                     decolorize::Image::Borrowed(Grey().data, Grey().rows, Grey().cols, 1, Grey().step[0]));
  }
  return bytes;
}

// Every orientation that Exiv2 finds in the result says upright.
bool OrientationsUpright(const std::vector<unsigned char>& result) {
  try {
    const auto image = Exiv2::ImageFactory::open(result.data(), static_cast<long>(result.size()));
    image->readMetadata();
    for (const Exiv2::Exifdatum& datum : image->exifData()) {
      if (datum.tag() == 0x0112 && datum.groupName() == "Image" && datum.toLong() != 1) return false;
    }
  } catch (const Exiv2::AnyError&) {
    return false;
  }
  return true;
}

// Exiv2 finds no EXIF, XMP or comment in bytes that the walk calls free of them.
bool NoneWhereNoneIsSaid(const std::vector<unsigned char>& bytes) {
  if (decolorize::MayHoldCarriedMetadata(bytes)) return true;
  try {
    const auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    return image->exifData().empty() && image->xmpData().empty() && image->comment().empty();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cv::setNumThreads(0);
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
  Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  static std::ofstream nowhere;
  std::cerr.rdbuf(nowhere.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The walk with a small limit, so that every way a block is taken out is tried.
  std::vector<unsigned char> walked(data, data + size);
  decolorize::DropOversizedMetadata(walked, 64);
  if (walked.size() > size) std::abort();

  const ResultKind& kind = kResults[data[size - 1] % (sizeof kResults / sizeof kResults[0])];
  try {
    if (!NoneWhereNoneIsSaid(walked) || !NoneWhereNoneIsSaid(std::vector<unsigned char>(data, data + size))) {
      std::abort();
    }
    const decolorize::InputMetadata metadata =
        decolorize::InputMetadata::Read(std::vector<unsigned char>(data, data + size), "input");
    const std::vector<unsigned char> result = metadata.AddTo(Encoded(kind), "result");
    const cv::Mat decoded = cv::imdecode(result, cv::IMREAD_UNCHANGED);
    // (WebP holds the grey in three channels.)
    if (decoded.depth() != CV_8U || decoded.size() != Grey().size()) std::abort();
    if (kind.lossless && (decoded.channels() != 1 || cv::norm(decoded, Grey(), cv::NORM_INF) != 0)) std::abort();
    if (!OrientationsUpright(result)) std::abort();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 0;
}

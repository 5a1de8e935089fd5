// The plug-in of OpenCV's image codecs: every format other than JPEG and PNG is read and
// written through it. Exports one symbol, the table of its calls (see files/codec_plugin.h).
#include <cctype>

#include <opencv2/imgcodecs.hpp>

#include "files/codec_plugin.h"

namespace decolorize {
namespace {

PluginStatus Decode(const unsigned char* data, size_t size, cv::Mat& image, std::string& message) {
  try {
    const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
    // With the depth kept, floating-point samples are not cut to 0 and 1; 16-bit ones are
    // decoded again as plain colour, since each decoder brings them to 8 bits its own way.
    image = cv::imdecode(bytes, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (image.depth() == CV_16U || image.depth() == CV_16S) {
      image.release();
      image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return PluginStatus::kOutOfMemory;
    message = e.err;
    return PluginStatus::kFailed;
  }
  return image.empty() ? PluginStatus::kNoImage : PluginStatus::kDone;
}

bool HaveWriter(const std::string& extension) {
  try {
    return cv::haveImageWriter("x" + extension);
  } catch (const cv::Exception&) {
    return false;
  }
}

std::string Lowercase(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

std::vector<int> EncoderParameters(const std::string& extension, int quality, int dotsPerInchX, int dotsPerInchY) {
  const std::string lower = Lowercase(extension);
  if (quality > 0 && (lower == ".jpg" || lower == ".jpeg" || lower == ".jpe")) return {cv::IMWRITE_JPEG_QUALITY, quality};
  if (quality > 0 && lower == ".webp") return {cv::IMWRITE_WEBP_QUALITY, quality};
  if ((lower == ".tif" || lower == ".tiff") && dotsPerInchX > 0 && dotsPerInchY > 0) {
    constexpr int kInches = 2;
    return {cv::IMWRITE_TIFF_RESUNIT, kInches, cv::IMWRITE_TIFF_XDPI, dotsPerInchX, cv::IMWRITE_TIFF_YDPI, dotsPerInchY};
  }
  return {};
}

PluginStatus Encode(const std::string& extension, const cv::Mat& image, int quality, int dotsPerInchX,
                    int dotsPerInchY, std::vector<unsigned char>& bytes, std::string& message) {
  try {
    const std::vector<int> parameters = EncoderParameters(extension, quality, dotsPerInchX, dotsPerInchY);
    return cv::imencode(extension, image, bytes, parameters) ? PluginStatus::kDone : PluginStatus::kNoImage;
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return PluginStatus::kOutOfMemory;
    message = e.err;
    return PluginStatus::kFailed;
  }
}

const CodecPlugin kPlugin = {Decode, HaveWriter, Encode};

}  // namespace
}  // namespace decolorize

extern "C" __attribute__((visibility("default"))) const void* decolorize_opencv_codecs_v1() {
  return &decolorize::kPlugin;
}

// The plug-in of OpenCV's image codecs: every format other than JPEG and PNG is read and
// written through it, and the comparison picture's caption drawn. Exports one symbol, the
// table of its calls (see files/codec_plugin.h).
#include <cctype>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "files/codec_plugin.h"

namespace decolorize {
namespace {

int DepthOf(SampleType samples) {
  switch (samples) {
    case SampleType::kUint8: return CV_8U;
    case SampleType::kUint16: return CV_16U;
    case SampleType::kFloat32: return CV_32F;
  }
  return CV_8U;
}

// An OpenCV header over the image's pixels, which stay the image's.
cv::Mat MatOver(const Image& image) {
  return cv::Mat(image.rows, image.cols, CV_MAKETYPE(DepthOf(image.samples()), image.channels()),
                 const_cast<uint8_t*>(image.data), image.step);
}

PluginStatus Decode(const unsigned char* data, size_t size, Image& image, std::string& message) {
  try {
    const cv::Mat bytes(1, static_cast<int>(size), CV_8UC1, const_cast<unsigned char*>(data));
    // With the depth kept, floating-point samples are not cut to 0 and 1; 16-bit ones are
    // decoded again as plain colour, since each decoder brings them to 8 bits its own way.
    cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
    if (decoded.depth() == CV_16U || decoded.depth() == CV_16S) {
      decoded.release();
      decoded = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    if (decoded.empty()) return PluginStatus::kNoImage;
    // Samples of other depths as float, which is how OpenCV's conversion to 8 bits reads them
    // before it scales them.
    if (decoded.depth() != CV_8U && decoded.depth() != CV_32F) {
      cv::Mat values;
      decoded.convertTo(values, CV_32F);
      decoded = values;
    }
    const SampleType samples = decoded.depth() == CV_8U ? SampleType::kUint8 : SampleType::kFloat32;
    image = Image(decoded.rows, decoded.cols, 3, samples);
    const size_t rowBytes = static_cast<size_t>(decoded.cols) * image.pixelBytes();
    for (int r = 0; r < decoded.rows; ++r) std::memcpy(image.ptr(r), decoded.ptr(r), rowBytes);
  } catch (const cv::Exception& e) {
    image.release();
    if (e.code == cv::Error::StsNoMem) return PluginStatus::kOutOfMemory;
    message = e.err;
    return PluginStatus::kFailed;
  }
  return PluginStatus::kDone;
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

PluginStatus Encode(const std::string& extension, const Image& image, int quality, int dotsPerInchX,
                    int dotsPerInchY, std::vector<unsigned char>& bytes, std::string& message) {
  try {
    const std::vector<int> parameters = EncoderParameters(extension, quality, dotsPerInchX, dotsPerInchY);
    return cv::imencode(extension, MatOver(image), bytes, parameters) ? PluginStatus::kDone : PluginStatus::kNoImage;
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) return PluginStatus::kOutOfMemory;
    message = e.err;
    return PluginStatus::kFailed;
  }
}

int TextWidth(const std::string& text, double scale) {
  int baseline = 0;
  return cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline).width;
}

bool DrawText(Image& picture, const std::string& text, int x, int y, double scale, const Pixel3& colour,
              std::string& message) {
  try {
    cv::Mat mat = MatOver(picture);
    cv::putText(mat, text, cv::Point(x, y), cv::FONT_HERSHEY_SIMPLEX, scale, cv::Scalar(colour[0], colour[1], colour[2]),
                1, cv::LINE_AA);
  } catch (const cv::Exception& e) {
    message = e.err;
    return false;
  }
  return true;
}

const CodecPlugin kPlugin = {Decode, HaveWriter, Encode, TextWidth, DrawText};

}  // namespace
}  // namespace decolorize

extern "C" __attribute__((visibility("default"))) const void* decolorize_opencv_codecs_v2() {
  return &decolorize::kPlugin;
}

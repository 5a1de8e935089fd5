// The interface between the image-file layer and its plug-in of OpenCV codecs
// (plugin/opencv_codecs_plugin.cpp), which is opened only when a file in a format other than
// JPEG or PNG is read or written, so that other runs never load OpenCV's codec library and
// the hundred-odd libraries it links. Both sides are built from this tree with the same
// compiler and OpenCV, so the calls pass OpenCV and standard-library types as they are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace decolorize {

// The file name of the plug-in and the name of the one symbol it exports.
constexpr const char* kCodecPluginFile = "decolorize-opencv-codecs.so";
constexpr const char* kCodecPluginEntry = "decolorize_opencv_codecs_v1";

enum class PluginStatus { kDone, kNoImage, kFailed, kOutOfMemory };

struct CodecPlugin {
  // Decodes as cv::imdecode(IMREAD_COLOR | IMREAD_ANYDEPTH) does, 16-bit images again as
  // IMREAD_COLOR; the image keeps a floating-point depth where the file has one. kFailed
  // comes with OpenCV's message.
  PluginStatus (*decode)(const unsigned char* data, size_t size, cv::Mat& image, std::string& message);
  // Whether OpenCV has a writer for the extension (".tif").
  bool (*haveWriter)(const std::string& extension);
  // cv::imencode, for JPEG and WebP with the quality (1..100; 0: the encoder's default) and
  // for TIFF with the resolution in dots per inch (0: none); kNoImage when the encoder
  // refused the image without a message.
  PluginStatus (*encode)(const std::string& extension, const cv::Mat& image, int quality, int dotsPerInchX,
                         int dotsPerInchY, std::vector<unsigned char>& bytes, std::string& message);
};

// The plug-in, opened on the first call (from any thread); nullptr when it cannot be, with
// the reason in whyNot (every later call gives the same).
const CodecPlugin* LoadCodecPlugin(std::string& whyNot);

}  // namespace decolorize

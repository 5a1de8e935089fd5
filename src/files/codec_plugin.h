// The interface between the image-file layer and its plug-in of OpenCV codecs
// (plugin/opencv_codecs_plugin.cpp), which is opened only when a file in a format other than
// JPEG or PNG is read or written, or a caption is drawn, so that other runs never load OpenCV
// and the hundred-odd libraries its codecs link. Both sides are built from this tree with the
// same compiler, so the calls pass the tree's own image type and standard-library types as
// they are.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/image.h"

namespace decolorize {

// The file name of the plug-in and the name of the one symbol it exports.
constexpr const char* kCodecPluginFile = "decolorize-opencv-codecs.so";
constexpr const char* kCodecPluginEntry = "decolorize_opencv_codecs_v2";

enum class PluginStatus { kDone, kNoImage, kFailed, kOutOfMemory };

struct CodecPlugin {
  // Decodes as cv::imdecode(IMREAD_COLOR | IMREAD_ANYDEPTH) does, 16-bit images again as
  // IMREAD_COLOR, into three channels of blue-green-red: 8-bit samples, or 32-bit
  // floating-point ones where the file's samples are of another depth (brought to float as
  // OpenCV's conversions to 8 bits bring them). kFailed comes with OpenCV's message.
  PluginStatus (*decode)(const unsigned char* data, size_t size, Image& image, std::string& message);
  // Whether OpenCV has a writer for the extension (".tif").
  bool (*haveWriter)(const std::string& extension);
  // cv::imencode, for JPEG and WebP with the quality (1..100; 0: the encoder's default) and
  // for TIFF with the resolution in dots per inch (0: none); kNoImage when the encoder
  // refused the image without a message.
  PluginStatus (*encode)(const std::string& extension, const Image& image, int quality, int dotsPerInchX,
                         int dotsPerInchY, std::vector<unsigned char>& bytes, std::string& message);
  // The width in pixels of a line of text as drawText draws it at the scale (cv::getTextSize
  // of OpenCV's simplex Hershey font, one pixel thick).
  int (*textWidth)(const std::string& text, double scale);
  // Draws a line of text into an image of three 8-bit channels in that font, anti-aliased, in
  // the colour (blue, green, red), its baseline starting at (x, y) (cv::putText). False with
  // OpenCV's message when it fails.
  bool (*drawText)(Image& picture, const std::string& text, int x, int y, double scale, const Pixel3& colour,
                   std::string& message);
};

// The plug-in, opened on the first call (from any thread); nullptr when it cannot be, with
// the reason in whyNot (every later call gives the same).
const CodecPlugin* LoadCodecPlugin(std::string& whyNot);

}  // namespace decolorize

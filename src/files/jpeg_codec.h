// JPEG files through libjpeg-turbo's libjpeg interface: decoded to the 8-bit blue-green-red
// that OpenCV's JPEG reader gives, and encoded with the settings of OpenCV's JPEG writer, so
// that the pixels read and the bytes written are the ones OpenCV would give.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files/decoded_image.h"

namespace decolorize {

// Whether the bytes begin as a JPEG stream does (the start-of-image marker and another).
bool LooksLikeJpeg(const unsigned char* data, size_t size);

// Decodes as three 8-bit channels, blue-green-red (grey repeated, CMYK and YCCK through OpenCV's
// CMYK formula) with the EXIF orientation applied. Data that ends early decodes as a file
// read does: the rest of the image is what the decoder gives for missing data.
DecodedImage DecodeJpeg(const unsigned char* data, size_t size);

// Encodes an 8-bit image of one (grey) or three (blue-green-red) channels; quality 1..100, 0
// for OpenCV's default of 95. False with the reason in error when libjpeg refuses it.
bool EncodeJpeg(const Image& image, int quality, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace decolorize

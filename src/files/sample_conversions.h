// Images brought from one kind of sample or channel layout to another, as the image files
// need them: floating-point samples (0..1) to 8 bits and back, a grey repeated into three
// channels, red and blue swapped, one channel taken out of several. The values are those OpenCV's conversions give.
#pragma once

#include <cstdint>

#include "core/image.h"

namespace decolorize {

// A floating-point sample whose range is 0..1 as an 8-bit one: times 255 in float, rounded to
// the nearest (halves to even) and clamped to 0..255, as cv::Mat::convertTo(CV_8U, 255)
// gives it; NaN, and values too large for an int, give 0 as it gives them.
uint8_t EightBitOfUnitFloat(float value);

// Every sample of a floating-point image as 8 bits (EightBitOfUnitFloat); other images as
// they are.
Image EightBitOf(const Image& image);

// The 8-bit image's samples as float / 255 (times 1/255 in float, as cv::Mat::convertTo(CV_32F,
// 1.0 / 255.0) gives them).
Image UnitFloatsOf(const Image& eightBit);

// A one-channel image's samples repeated into three channels.
Image ThreeChannelsOf(const Image& grey);

// An 8-bit image of three or four channels with its first and third swapped: red-green-blue
// as blue-green-red, and back.
Image RedAndBlueSwapped(const Image& image);

// One channel (0-based) of an image of several, as an image of one.
Image ChannelOf(const Image& image, int32_t channel);

}  // namespace decolorize

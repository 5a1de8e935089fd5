// Base grey of the result: the VAC lightness of Nayatani's model of the Helmholtz–Kohlrausch
// effect, in which saturated colours look lighter than greys of the same luminance.
// The values are not on the 0..255 scale: white gives 103 and no 8-bit input gives more.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace decolorize {

// The model's luminance factor K_Br for the adapting luminance 20 (about 0.81474).
double LuminanceFactor();

// One pixel; red, green and blue are 0..255.
uint8_t RgbToVacLightness(int red, int green, int blue);

// Every pixel of source (CV_8UC3, blue-green-red) into destination (CV_8UC1, at least the
// size of source).
// Large images go through a table of their distinct colours; both ways below give the
// same bytes, and the choice is only one of speed.
void ComputeVacLightness(const cv::Mat& source, cv::Mat& destination);
void ComputeVacLightnessPerPixel(const cv::Mat& source, cv::Mat& destination);
void ComputeVacLightnessPerColour(const cv::Mat& source, cv::Mat& destination);

}  // namespace decolorize

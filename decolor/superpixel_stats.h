// The pieces of the superpixel statistics step: how many superpixels to ask the segmenter
// for, the packed pixel words it takes, and the reduction of a label map to one record of
// size, centre and mean colour per label.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "app/decolorizer.h"

namespace decolorize {

// Superpixels asked for from 3600 pixels upward; smaller images ask for one per 200 pixels.
constexpr int32_t kTargetSuperpixels = 900;
constexpr int32_t kPixelsPerSmallSuperpixel = 200;
// Trade-off between colour and spatial distance in the segmenter.
constexpr double kCompactness = 20.0;

// Number of superpixels to ask for in an image of pixelCount pixels (at least 1).
int32_t TargetSuperpixels(int32_t pixelCount);

// Pixels per superpixel for that target, rounded to the nearest integer.
int32_t SuperpixelSize(int32_t pixelCount, int32_t targetSuperpixels);

// One word per pixel of a CV_8UC3 blue-green-red image, row-major: red in bits 16-23,
// green in bits 8-15, blue in bits 0-7.
std::vector<uint32_t> PackRgb(const cv::Mat& bgrImage);

// Adds every pixel of the CV_8UC3 Lab8 image to the record of its label: the pixel count,
// the row and column sums and the sums of the L, a and b bytes.
void AccumulateSuperpixels(const cv::Mat& labImage, const std::vector<int32_t>& labels,
                           std::vector<SuperpixelStats>& superpixels);

// Turns the sums of the first superpixelCount records into centres and means.
void FinishSuperpixels(int32_t superpixelCount, std::vector<SuperpixelStats>& superpixels);

}  // namespace decolorize

// The grid of candidate chroma weights and the choice of the best pair from the table of
// their errors.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace decolorize {

constexpr int32_t kWeightGridSize = 7;
// Candidate weights for both chroma maps, ascending: -15 to 15 in steps of 5.
extern const std::array<int32_t, kWeightGridSize> kWeightGrid;

// Row (weight of the a map) by column (weight of the b map) of the squared contrast errors.
using ErrorTable = std::array<std::array<double, kWeightGridSize>, kWeightGridSize>;

// Position of a grid weight in kWeightGrid and in the rows and columns of an ErrorTable.
constexpr int32_t WeightGridIndex(int32_t weight) { return (weight + 15) / 5; }

// The pair of the smallest error, scanning rows then columns in ascending order and taking
// an entry only if it is strictly smaller, so the earliest pair wins ties and an undefined
// (not-a-number) error is never taken. (0, 0) when no entry is below the largest double.
void ChooseSmallestError(const ErrorTable& errorTable, int32_t& chromaWeightA,
                         int32_t& chromaWeightB);

class Decolorizer;

// The mean greys of every superpixel for the seven pairs (weightA, kWeightGrid[b]), b = 0..6,
// in one pass over the pixels: entry b is what MeanGrayPerSuperpixel gives for that pair.
// Each superpixel's sum adds whole grey levels, which double arithmetic adds exactly in any
// order, so the sums are gathered as integers.
void MeanGraysForWeightA(const Decolorizer& converter, const cv::Mat& image, int32_t weightA,
                         std::array<std::vector<double>, kWeightGridSize>& meanGrays);

}  // namespace decolorize

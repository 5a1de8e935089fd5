// The spatial weight table: each distinct value is computed once, for the upper triangle
// diagonal included, and mirrored.
#include "decolor/spatial_weights.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/schedule.h"

namespace decolorize {
namespace {

// Row i of the triangle: [i][j] and [j][i] for every j from i on. The squared distance is an
// exact integer; 64 bits keep it exact even for sides where a 32-bit sum would overflow.
void FillTriangleRow(std::vector<double>& table, size_t side, size_t i, double spatialScale) {
  for (size_t j = i; j < side; ++j) {
    const int64_t squaredDistance =
        static_cast<int64_t>(i) * static_cast<int64_t>(i) + static_cast<int64_t>(j) * static_cast<int64_t>(j);
    const double weight = std::exp(-(std::sqrt(static_cast<double>(squaredDistance)) / spatialScale));
    table[i * side + j] = weight;
    table[j * side + i] = weight;
  }
}

size_t SideOf(int32_t weightTableSize) {
  return weightTableSize > 0 ? static_cast<size_t>(weightTableSize) : 0;
}

}  // namespace

double SpatialScale(int32_t width, int32_t height) {
  // The pixel count is a 32-bit product in the original arithmetic; forming it in 64 bits
  // gives the same value wherever that product exists and avoids overflow beyond.
  return 0.4 * static_cast<double>(static_cast<int64_t>(width) * height);
}

int32_t WeightTableSize(int32_t width, int32_t height) { return height < width ? width : height; }

SpatialWeights BuildSpatialWeightsLiteral(int32_t weightTableSize, double spatialScale) {
  SpatialWeights weights;
  weights.weightTableSize = weightTableSize;
  const size_t side = SideOf(weightTableSize);
  weights.values.assign(side * side, 0.0);
  for (size_t i = 0; i < side; ++i) FillTriangleRow(weights.values, side, i, spatialScale);
  return weights;
}

SpatialWeights BuildSpatialWeights(int32_t weightTableSize, double spatialScale,
                                   const ThreadSplitter& threads) {
  SpatialWeights weights;
  weights.weightTableSize = weightTableSize;
  const size_t side = SideOf(weightTableSize);
  weights.values.resize(side * side);
  // Row i of the triangle writes only [i][j] and [j][i] for j >= i, so no entry has two
  // writers; rows are paired from both ends of the table so that every unit of work handed to
  // a thread is the same size.
  threads.For((side + 1) / 2, schedule::kWeightRowPairsPerBlock, [&](size_t begin, size_t end) {
    for (size_t pair = begin; pair < end; ++pair) {
      FillTriangleRow(weights.values, side, pair, spatialScale);
      if (side - 1 - pair != pair) FillTriangleRow(weights.values, side, side - 1 - pair, spatialScale);
    }
  });
  return weights;
}

}  // namespace decolorize

// The spatial weight table. The literal square computes each distinct value once, for the
// upper triangle diagonal included, and mirrors it; the rectangle of the fast form computes
// every entry from its own offsets, which gives the same value (i² + j² is an exact integer
// whichever way round).
#include "decolor/spatial_weights.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/large_pages.h"
#include "core/schedule.h"

namespace decolorize {
namespace {

// exp(−sqrt(i² + j²) / spatialScale). The squared distance is an exact integer; 64 bits keep
// it exact even for sides where a 32-bit sum would overflow.
double Weight(size_t i, size_t j, double spatialScale) {
  const int64_t squaredDistance =
      static_cast<int64_t>(i) * static_cast<int64_t>(i) + static_cast<int64_t>(j) * static_cast<int64_t>(j);
  return std::exp(-(std::sqrt(static_cast<double>(squaredDistance)) / spatialScale));
}

// Row i of the triangle: [i][j] and [j][i] for every j from i on.
void FillTriangleRow(SpatialWeights& table, size_t side, size_t i, double spatialScale) {
  for (size_t j = i; j < side; ++j) {
    const double weight = Weight(i, j, spatialScale);
    table.At(i, j) = weight;
    table.At(j, i) = weight;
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
  weights.rows = weightTableSize;
  weights.columns = weightTableSize;
  const size_t side = SideOf(weightTableSize);
  weights.values.assign(side * side, 0.0);
  for (size_t i = 0; i < side; ++i) FillTriangleRow(weights, side, i, spatialScale);
  return weights;
}

SpatialWeights BuildSpatialWeights(int32_t width, int32_t height, double spatialScale,
                                   const ThreadSplitter& threads) {
  SpatialWeights weights;
  weights.rows = height > 0 ? height : 0;
  weights.columns = width > 0 ? width : 0;
  const size_t columns = static_cast<size_t>(weights.columns);
  large_pages::SizeForOverwrite(weights.values, static_cast<size_t>(weights.rows) * columns);
  // The blocks of rows go to whichever thread is free: a thread that maps fresh memory for its
  // rows takes longer than one that is given memory the heap already holds, and a fixed half
  // each would leave the other waiting.
  threads.ForEachBlock(static_cast<size_t>(weights.rows), schedule::kWeightRowsPerBlock,
                       [&](size_t /*worker*/, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      double* even = weights.values.data() + i * columns;
      double* odd = even + weights.EvenColumnCount();
      for (size_t j = 0; j < columns; j += 2) even[j / 2] = Weight(i, j, spatialScale);
      for (size_t j = 1; j < columns; j += 2) odd[j / 2] = Weight(i, j, spatialScale);
    }
  });
  return weights;
}

}  // namespace decolorize

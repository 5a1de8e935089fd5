// The spatial weight table: how much a pair of places counts in every contrast, by their
// distance. The weight of a row offset i and a column offset j is
//   exp(−sqrt(i² + j²) / spatialScale),   spatialScale = 0.4 × width × height,
// computed once per integer offset so that the contrast loops only look a value up. Every
// entry lies in (0, 1]; entry [0][0] is 1 and the table is symmetric.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/thread_splitter.h"

namespace decolorize {

struct SpatialWeights {
  // Side of the square table: the larger of width and height, so that any row or column
  // distance between two positions of the image is a valid offset.
  int32_t weightTableSize = 0;
  // weightTableSize × weightTableSize, row-major: [rowOffset × weightTableSize + columnOffset].
  std::vector<double> values;

  // The row of the table for one row offset.
  const double* Row(size_t rowOffset) const {
    return values.data() + rowOffset * static_cast<size_t>(weightTableSize);
  }

  // The lookup rule for two positions: the entry at the truncated absolute row and column
  // differences.
  double Lookup(double rowDifference, double columnDifference) const {
    const auto row = static_cast<size_t>(static_cast<int32_t>(std::fabs(rowDifference)));
    const auto column = static_cast<size_t>(static_cast<int32_t>(std::fabs(columnDifference)));
    return Row(row)[column];
  }
};

// 0.4 × width × height (the pixel count, not its square root).
double SpatialScale(int32_t width, int32_t height);

// The larger of width and height.
int32_t WeightTableSize(int32_t width, int32_t height);

// The table, rows of its upper triangle shared out over threads.
SpatialWeights BuildSpatialWeights(int32_t weightTableSize, double spatialScale,
                                   const ThreadSplitter& threads);

// The same, row by row on one thread.
SpatialWeights BuildSpatialWeightsLiteral(int32_t weightTableSize, double spatialScale);

}  // namespace decolorize

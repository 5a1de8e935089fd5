// The spatial weight table: the weight of every integer (row, column) offset, computed once
// so that the contrast loops only look a value up.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/decolorizer.h"
#include "app/parallel_for.h"

namespace decolorize {
namespace {

// The squared distance is an exact integer; 64 bits keep it exact even for sides where a
// 32-bit sum would overflow.
void FillTriangleRow(std::vector<double>& table, size_t side, size_t i, double spatialScale) {
  for (size_t j = i; j < side; ++j) {
    const int64_t squaredDistance =
        static_cast<int64_t>(i) * static_cast<int64_t>(i) + static_cast<int64_t>(j) * static_cast<int64_t>(j);
    const double weight = std::exp(-(std::sqrt(static_cast<double>(squaredDistance)) / spatialScale));
    table[i * side + j] = weight;
    table[j * side + i] = weight;
  }
}

}  // namespace

void Decolorizer::BuildSpatialWeights() {
  const size_t side = weightTableSize > 0 ? static_cast<size_t>(weightTableSize) : 0;
  spatialWeights.assign(side * side, 0.0);
  // The table is symmetric: each value is computed once for the upper triangle (diagonal
  // included) and mirrored. Row i of the triangle writes only [i][j] and [j][i] for j >= i,
  // so no entry has two writers; rows are paired from both ends of the table so that every
  // unit of work handed to a thread is the same size.
  ParallelFor((side + 1) / 2, 64, [&](size_t begin, size_t end) {
    for (size_t pair = begin; pair < end; ++pair) {
      FillTriangleRow(spatialWeights, side, pair, spatialScale);
      if (side - 1 - pair != pair) FillTriangleRow(spatialWeights, side, side - 1 - pair, spatialScale);
    }
  });
}

}  // namespace decolorize

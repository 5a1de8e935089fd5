// The spatial weight table: the weight of every integer (row, column) offset, computed once
// so that the contrast loops only look a value up.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "app/decolorizer.h"

namespace decolorize {

void Decolorizer::BuildSpatialWeights() {
  const size_t side = weightTableSize > 0 ? static_cast<size_t>(weightTableSize) : 0;
  spatialWeights.assign(side * side, 0.0);
  // The table is symmetric: each value is computed once for the upper triangle (diagonal
  // included) and mirrored. The squared distance is an exact integer; 64 bits keep it exact
  // even for sides where a 32-bit sum would overflow.
  for (size_t i = 0; i < side; ++i) {
    for (size_t j = i; j < side; ++j) {
      const int64_t squaredDistance = static_cast<int64_t>(i) * static_cast<int64_t>(i) +
                                      static_cast<int64_t>(j) * static_cast<int64_t>(j);
      const double weight =
          std::exp(-(std::sqrt(static_cast<double>(squaredDistance)) / spatialScale));
      spatialWeights[i * side + j] = weight;
      spatialWeights[j * side + i] = weight;
    }
  }
}

}  // namespace decolorize

// Hand-made spatial weight tables for the tests: weight 2^-(i + j) for the offset (i, j), exact
// binary fractions, so that every sum over them is exact.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "decolor/spatial_weights.h"

namespace decolorize {

inline SpatialWeights HalvingWeights(int32_t rows, int32_t columns) {
  SpatialWeights weights;
  weights.rows = rows;
  weights.columns = columns;
  weights.values.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      weights.At(static_cast<size_t>(i), static_cast<size_t>(j)) = std::ldexp(1.0, -(i + j));
    }
  }
  return weights;
}

}  // namespace decolorize

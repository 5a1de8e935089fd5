// Superpixel colour contrast: how strongly each superpixel's mean colour differs from all
// others, nearer ones counting more, normalised to a largest value of 1. The weight search
// matches grey contrasts against these values.
#include "decolor/color_contrast.h"

#include <cmath>
#include <cstddef>

namespace decolorize {

namespace {

// Root mean square of the three channel differences, in CIELAB units. The squares are
// summed in a fixed order so that the result is the same to the last bit everywhere.
double ColorDistance(const SuperpixelStats& first, const SuperpixelStats& second) {
  const double deltaA = first.meanA - second.meanA;
  const double deltaL = first.meanL - second.meanL;
  const double deltaB = first.meanB - second.meanB;
  return std::sqrt((deltaA * deltaA + deltaL * deltaL + deltaB * deltaB) / 3.0);
}

}  // namespace

std::vector<double> ComputeColorContrast(const Superpixels& superpixels, const SpatialWeights& weights) {
  const size_t count = static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
  const std::vector<SuperpixelStats>& records = superpixels.records;
  std::vector<double> contrast(count, 0.0);
  for (size_t i = 0; i < count; ++i) {
    const SuperpixelStats& own = records[i];
    for (size_t j = 0; j < count; ++j) {
      const SuperpixelStats& other = records[j];
      const double weight =
          weights.Lookup(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
      contrast[i] += ColorDistance(own, other) * weight;
    }
  }

  double largest = 0.0;
  for (size_t k = 0; k < count; ++k) {
    if (contrast[k] > largest) {
      largest = contrast[k];
    }
  }
  // A largest contrast of 0 means that there is no colour contrast to preserve (a single
  // superpixel, or all means equal). The contrasts then stay 0 rather than becoming 0 / 0,
  // and the weight search, seeing no contrast, keeps the plain VAC grey (both weights 0).
  if (largest == 0.0) {
    return contrast;
  }
  for (size_t k = 0; k < count; ++k) {
    contrast[k] = contrast[k] / largest;
  }
  return contrast;
}

void SetColorContrast(const std::vector<double>& colorContrast, Superpixels& superpixels) {
  for (size_t k = 0; k < colorContrast.size(); ++k) superpixels.records[k].colorContrast = colorContrast[k];
}

}  // namespace decolorize

// Superpixel colour contrast: how strongly each superpixel's mean colour differs from all
// others, nearer ones counting more, normalised to a largest value of 1. The weight search
// matches grey contrasts against these values.
#include <cmath>
#include <cstddef>

#include "app/decolorizer.h"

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

void Decolorizer::ComputeColorContrast() {
  const size_t count = static_cast<size_t>(superpixelCount > 0 ? superpixelCount : 0);
  for (size_t i = 0; i < count; ++i) {
    SuperpixelStats& own = superpixels[i];
    own.colorContrast = 0.0;
    for (size_t j = 0; j < count; ++j) {
      const SuperpixelStats& other = superpixels[j];
      const double weight =
          SpatialWeight(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
      own.colorContrast += ColorDistance(own, other) * weight;
    }
  }

  double largest = 0.0;
  for (size_t k = 0; k < count; ++k) {
    if (superpixels[k].colorContrast > largest) {
      largest = superpixels[k].colorContrast;
    }
  }
  // A largest contrast of 0 means that there is no colour contrast to preserve (a single
  // superpixel, or all means equal). The contrasts then stay 0 rather than becoming 0 / 0,
  // and the weight search, seeing no contrast, keeps the plain VAC grey (both weights 0).
  if (largest == 0.0) {
    return;
  }
  for (size_t k = 0; k < count; ++k) {
    superpixels[k].colorContrast = superpixels[k].colorContrast / largest;
  }
}

}  // namespace decolorize

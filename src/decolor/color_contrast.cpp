// Superpixel colour contrast: how strongly each superpixel's mean colour differs from all
// others, nearer ones counting more, normalised to a largest value of 1. The weight search
// matches grey contrasts against these values.
#include "decolor/color_contrast.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "core/divide_by_largest.h"
#include "core/schedule.h"
#include "decolor/color_contrast_simd.h"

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

// The unnormalised contrast of superpixel i: its distances to all superpixels in ascending
// order, each weighted by the spatial weight between their centres.
double ContrastSum(const std::vector<SuperpixelStats>& records, size_t count, size_t i,
                   const SpatialWeights& weights) {
  const SuperpixelStats& own = records[i];
  double contrast = 0.0;
  for (size_t j = 0; j < count; ++j) {
    const SuperpixelStats& other = records[j];
    const double weight = weights.Lookup(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
    contrast += ColorDistance(own, other) * weight;
  }
  return contrast;
}

size_t CountOf(const Superpixels& superpixels) {
  return static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
}

// Divides every contrast by the largest. A largest contrast of 0 means that there is no
// colour contrast to preserve (a single superpixel, or all means equal): the contrasts then
// stay 0 rather than becoming 0 / 0, and the weight search, seeing no contrast, keeps the
// plain VAC grey (both weights 0).
std::vector<double> Normalised(std::vector<double> contrast) {
  DivideByLargest(contrast, ZeroLargest::kLeaveAsTheyAre);
  return contrast;
}

}  // namespace

std::vector<double> ComputeColorContrast(const Superpixels& superpixels, const SpatialWeights& weights) {
  const size_t count = CountOf(superpixels);
  std::vector<double> contrast(count, 0.0);
  for (size_t i = 0; i < count; ++i) contrast[i] = ContrastSum(superpixels.records, count, i, weights);
  return Normalised(std::move(contrast));
}

std::vector<double> ComputeColorContrastFromPairs(const Superpixels& superpixels, const std::vector<double>& pairWeights,
                                                  const ThreadSplitter& threads) {
  const size_t count = CountOf(superpixels);
  // The means side by side, so that neighbouring superpixels share a vector.
  std::vector<double> meanL(count), meanA(count), meanB(count);
  for (size_t k = 0; k < count; ++k) {
    meanL[k] = superpixels.records[k].meanL;
    meanA[k] = superpixels.records[k].meanA;
    meanB[k] = superpixels.records[k].meanB;
  }
  std::vector<double> contrast(count, 0.0);
  threads.For(count, schedule::kContrastSuperpixelsPerBlock, [&](size_t begin, size_t end) {
    AddColorContrastsOfSuperpixels(meanL.data(), meanA.data(), meanB.data(), pairWeights.data(), count, begin, end,
                                   contrast.data());
  });
  return Normalised(std::move(contrast));
}

void SetColorContrast(const std::vector<double>& colorContrast, Superpixels& superpixels) {
  for (size_t k = 0; k < colorContrast.size(); ++k) superpixels.records[k].colorContrast = colorContrast[k];
}

}  // namespace decolorize

// The colour contrasts of superpixels side by side with Highway vectors, compiled once per
// instruction set and chosen at run time.
//
// Why the bits are the literal ones: the one-by-one form forms, for superpixels i and j, the
// three differences of the means (i's minus j's), their squares, sums them a, then L, then b,
// divides by 3, takes the square root, multiplies by the weight and adds the product to i's
// sum, j ascending. Here one lane holds one i and does the same operations in the same order
// with separate Sub, Mul, Add, Div and Sqrt (never a fused multiply-add; the build turns
// contraction off as well); a vector division and square root round as the scalar ones do.
// Lanes never exchange values, and the superpixels past the last whole vector take the same
// steps one by one.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decolor/color_contrast_simd.cpp"
#include "core/simd_targets.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"
#include "decolor/color_contrast_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

}  // namespace

void AddColorContrastsOfSuperpixels(const double* HWY_RESTRICT meanL, const double* HWY_RESTRICT meanA,
                                    const double* HWY_RESTRICT meanB, const double* HWY_RESTRICT pairWeights,
                                    size_t count, size_t begin, size_t end, double* HWY_RESTRICT sums) {
  const D d;
  const size_t lanes = hn::Lanes(d);
  const V three = hn::Set(d, 3.0);
  size_t i = begin;
  for (; i + lanes <= end; i += lanes) {
    const V ownL = hn::LoadU(d, meanL + i);
    const V ownA = hn::LoadU(d, meanA + i);
    const V ownB = hn::LoadU(d, meanB + i);
    V total = hn::Zero(d);
    for (size_t j = 0; j < count; ++j) {
      const V deltaA = hn::Sub(ownA, hn::Set(d, meanA[j]));
      const V deltaL = hn::Sub(ownL, hn::Set(d, meanL[j]));
      const V deltaB = hn::Sub(ownB, hn::Set(d, meanB[j]));
      const V squares = hn::Add(hn::Add(hn::Mul(deltaA, deltaA), hn::Mul(deltaL, deltaL)), hn::Mul(deltaB, deltaB));
      const V distance = hn::Sqrt(hn::Div(squares, three));
      total = hn::Add(total, hn::Mul(distance, hn::LoadU(d, pairWeights + j * count + i)));
    }
    hn::StoreU(total, d, sums + i);
  }
  for (; i < end; ++i) {
    double total = 0.0;
    for (size_t j = 0; j < count; ++j) {
      const double deltaA = meanA[i] - meanA[j];
      const double deltaL = meanL[i] - meanL[j];
      const double deltaB = meanB[i] - meanB[j];
      total += std::sqrt((deltaA * deltaA + deltaL * deltaL + deltaB * deltaB) / 3.0) * pairWeights[j * count + i];
    }
    sums[i] = total;
  }
}

int64_t ColorContrastTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

DECOLORIZE_SIMD_EXPORT(AddColorContrastsOfSuperpixels);
DECOLORIZE_SIMD_EXPORT(ColorContrastTarget);

void AddColorContrastsOfSuperpixels(const double* meanL, const double* meanA, const double* meanB,
                                    const double* pairWeights, size_t count, size_t begin, size_t end, double* sums) {
  DECOLORIZE_SIMD_DISPATCH(AddColorContrastsOfSuperpixels)(meanL, meanA, meanB, pairWeights, count, begin, end, sums);
}

int64_t ColorContrastCompiledTargets() { return HWY_TARGETS; }

int64_t ColorContrastDispatchedTarget() { return DECOLORIZE_SIMD_DISPATCH(ColorContrastTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

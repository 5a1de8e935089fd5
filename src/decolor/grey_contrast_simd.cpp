// The grey contrasts of all weight pairs with Highway vectors, compiled once per instruction
// set and chosen at run time.
//
// Why the bits are the literal ones: the pair-by-pair form adds, for superpixel i, the terms
// fabs(grey_i - grey_j) × w(i, j) over j in ascending order to a sum that starts at 0. Here one
// lane holds one pair: it subtracts, takes the absolute value (clearing the sign bit, as fabs
// does), multiplies by the same weight and adds, in the same order, with separate Mul and Add
// (never a fused multiply-add; the build turns contraction off as well). Lanes never exchange
// values, so putting the pairs side by side changes no rounding.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decolor/grey_contrast_simd.cpp"
// The running sums are arrays of vectors (see core/simd_targets.h).
#include "core/simd_targets.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "decolor/grey_contrast_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
// At most eight lanes: the pairs fill seven such vectors with little padding.
using D = hn::CappedTag<double, 8>;
using V = hn::Vec<D>;
constexpr size_t kLanes = hn::MaxLanes(D());
constexpr size_t kVectors = kGreyContrastLanes / kLanes;
static_assert(kGreyContrastLanes % kLanes == 0, "whole vectors of pairs");

}  // namespace

void AddGreyContrastsOfSuperpixels(const double* HWY_RESTRICT greys, const double* HWY_RESTRICT pairWeights,
                                   size_t count, size_t begin, size_t end, double* HWY_RESTRICT sums) {
  const D d;
  for (size_t i = begin; i < end; ++i) {
    const double* const own = greys + i * kGreyContrastLanes;
    const double* const weights = pairWeights + i * count;
    V mine[kVectors];
    V total[kVectors];
    for (size_t v = 0; v < kVectors; ++v) {
      mine[v] = hn::LoadU(d, own + v * kLanes);
      total[v] = hn::Zero(d);
    }
    for (size_t j = 0; j < count; ++j) {
      const V w = hn::Set(d, weights[j]);
      const double* const other = greys + j * kGreyContrastLanes;
      for (size_t v = 0; v < kVectors; ++v) {
        total[v] = hn::Add(total[v], hn::Mul(hn::Abs(hn::Sub(mine[v], hn::LoadU(d, other + v * kLanes))), w));
      }
    }
    for (size_t v = 0; v < kVectors; ++v) hn::StoreU(total[v], d, sums + i * kGreyContrastLanes + v * kLanes);
  }
}

int64_t GreyContrastTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

HWY_EXPORT(AddGreyContrastsOfSuperpixels);
HWY_EXPORT(GreyContrastTarget);

void AddGreyContrastsOfSuperpixels(const double* greys, const double* pairWeights, size_t count, size_t begin,
                                   size_t end, double* sums) {
  HWY_DYNAMIC_DISPATCH(AddGreyContrastsOfSuperpixels)(greys, pairWeights, count, begin, end, sums);
}

int64_t GreyContrastCompiledTargets() { return HWY_TARGETS; }

int64_t GreyContrastDispatchedTarget() { return HWY_DYNAMIC_DISPATCH(GreyContrastTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

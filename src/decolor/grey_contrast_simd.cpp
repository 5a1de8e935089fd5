// The grey contrasts of all weight pairs with Highway vectors, compiled once per instruction
// set and chosen at run time.
//
// Why the bits are the literal ones: the pair-by-pair form adds, for superpixel i, the terms
// fabs(grey_i - grey_j) × w(i, j) over j in ascending order to a sum that starts at 0. Here one
// lane holds one pair: it subtracts, takes the absolute value (clearing the sign bit, as fabs
// does), multiplies by the same weight and adds, in the same order, with separate Mul and Add
// (never a fused multiply-add; the build turns contraction off as well). Lanes never exchange
// values, so putting the pairs side by side changes no rounding; nor does carrying several
// superpixels' sums at once, each in its own registers, or storing a sum between runs of
// partners and loading it again.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decolor/grey_contrast_simd.cpp"
// The running sums are arrays of vectors (see core/simd_targets.h).
#include "core/simd_targets.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"
#include "decolor/grey_contrast_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
// At most one slice of pairs per vector.
using D = hn::CappedTag<double, kGreyContrastSliceLanes>;
using V = hn::Vec<D>;
constexpr size_t kLanes = hn::MaxLanes(D());
constexpr size_t kVectorsPerSlice = kGreyContrastSliceLanes / kLanes;
static_assert(kGreyContrastSliceLanes % kLanes == 0, "whole vectors of pairs");
// Superpixels i whose sums of one slice are carried side by side: each grey of a superpixel j
// loaded serves all of them. Their own greys and sums take two registers each per vector of a
// slice, and with the grey of j and a weight six of them take fourteen of sixteen.
constexpr size_t kBlock = 6;
// Superpixels j taken at a time for all slices of a block: their weights for the block's
// superpixels (kBlock rows of this many doubles) and a slice of their greys stay in the
// first-level cache while the block goes through its slices. The sums of the block are stored
// and loaded again between such runs; a double comes back as the same double.
constexpr size_t kPartnersPerRun = 512;

// Adds the terms of partners [first, last) to the sums of superpixels [i, i + B), all slices.
template <size_t B>
HWY_INLINE void AddRun(const double* HWY_RESTRICT greys, const double* HWY_RESTRICT pairWeights, size_t count,
                       size_t i, size_t first, size_t last, double* HWY_RESTRICT sums) {
  const D d;
  for (size_t slice = 0; slice < kGreyContrastSlices; ++slice) {
    const double* const sliceGreys = greys + slice * count * kGreyContrastSliceLanes;
    double* const sliceSums = sums + slice * count * kGreyContrastSliceLanes;
    for (size_t v = 0; v < kVectorsPerSlice; ++v) {
      V mine[B];
      V total[B];
      for (size_t k = 0; k < B; ++k) {
        mine[k] = hn::LoadU(d, sliceGreys + (i + k) * kGreyContrastSliceLanes + v * kLanes);
        total[k] = hn::LoadU(d, sliceSums + (i + k) * kGreyContrastSliceLanes + v * kLanes);
      }
      for (size_t j = first; j < last; ++j) {
        const V other = hn::LoadU(d, sliceGreys + j * kGreyContrastSliceLanes + v * kLanes);
        for (size_t k = 0; k < B; ++k) {
          const V w = hn::Set(d, pairWeights[(i + k) * count + j]);
          total[k] = hn::Add(total[k], hn::Mul(hn::Abs(hn::Sub(mine[k], other)), w));
        }
      }
      for (size_t k = 0; k < B; ++k) {
        hn::StoreU(total[k], d, sliceSums + (i + k) * kGreyContrastSliceLanes + v * kLanes);
      }
    }
  }
}

template <size_t B>
HWY_INLINE void AddBlock(const double* HWY_RESTRICT greys, const double* HWY_RESTRICT pairWeights, size_t count,
                         size_t i, double* HWY_RESTRICT sums) {
  const D d;
  for (size_t slice = 0; slice < kGreyContrastSlices; ++slice) {
    for (size_t k = 0; k < B; ++k) {
      for (size_t v = 0; v < kVectorsPerSlice; ++v) {
        hn::StoreU(hn::Zero(d), d, sums + GreyContrastPlace(count, i + k, slice * kGreyContrastSliceLanes) + v * kLanes);
      }
    }
  }
  for (size_t first = 0; first < count; first += kPartnersPerRun) {
    AddRun<B>(greys, pairWeights, count, i, first, first + kPartnersPerRun < count ? first + kPartnersPerRun : count,
              sums);
  }
}

}  // namespace

void AddGreyContrastsOfSuperpixels(const double* HWY_RESTRICT greys, const double* HWY_RESTRICT pairWeights,
                                   size_t count, size_t begin, size_t end, double* HWY_RESTRICT sums) {
  size_t i = begin;
  for (; i + kBlock <= end; i += kBlock) AddBlock<kBlock>(greys, pairWeights, count, i, sums);
  for (; i < end; ++i) AddBlock<1>(greys, pairWeights, count, i, sums);
}

int64_t GreyContrastTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

DECOLORIZE_SIMD_EXPORT(AddGreyContrastsOfSuperpixels);
DECOLORIZE_SIMD_EXPORT(GreyContrastTarget);

void AddGreyContrastsOfSuperpixels(const double* greys, const double* pairWeights, size_t count, size_t begin,
                                   size_t end, double* sums) {
  DECOLORIZE_SIMD_DISPATCH(AddGreyContrastsOfSuperpixels)(greys, pairWeights, count, begin, end, sums);
}

int64_t GreyContrastCompiledTargets() { return HWY_TARGETS; }

int64_t GreyContrastDispatchedTarget() { return DECOLORIZE_SIMD_DISPATCH(GreyContrastTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

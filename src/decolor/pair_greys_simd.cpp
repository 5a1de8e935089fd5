// The candidate greys of one image row for all weight pairs with Highway vectors, compiled
// once per instruction set and chosen at run time.
//
// Why the bits are the literal ones: the composition forms x = base + chromaA × wA, then
// x + chromaB × wB, clamps it to 0..255 and truncates. Here the first sum is formed once per
// pixel and a weight, in scalar double arithmetic, and the product chromaB × wB once per
// pixel and b weight, one lane each; the lane then adds them, clamps with Min and Max (the
// same value as the two comparisons for every finite x, and truncation maps -0 and 0 alike)
// and truncates toward zero to a 32-bit integer. Separate Mul and Add only, without fused
// multiply-adds (the build turns contraction off). The greys are whole numbers and their sums
// integers, exact in any order, so a run of pixels of one superpixel is summed in 32-bit
// registers and added to the superpixel's 64-bit sums when the run ends.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decolor/pair_greys_simd.cpp"
// The running sums are arrays of vectors (see core/simd_targets.h).
#include "core/simd_targets.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"
#include "decolor/pair_greys_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
// At most one row of sums per vector: wider vectors would only carry padding.
using D = hn::CappedTag<double, kPairSumsRow>;
using V = hn::Vec<D>;
// A grey truncated to a 32-bit integer lane (one instruction, where a 64-bit one takes a dozen
// on AVX2), the sums of a run in such lanes, and the superpixel's 64-bit sums.
using D32 = hn::Rebind<int32_t, D>;
using V32 = hn::Vec<D32>;
using D64 = hn::Rebind<int64_t, D>;

constexpr size_t kMaxVectorsPerRow = kPairSumsRow;  // one lane per vector, at the least
// A run's 32-bit sums add at most 255 a pixel: they are handed on to the 64-bit ones at least
// every this many pixels, long before they could overflow.
constexpr size_t kRunPixels = size_t{1} << 22;

}  // namespace

void AddPairGreysOfRow(const double* grid, const uint8_t* base, const double* chromaA, const double* chromaB,
                       const int32_t* labels, size_t columns, int64_t* sums) {
  const D d;
  const D32 d32;
  const D64 d64;
  const size_t lanes = hn::Lanes(d);
  const size_t perRow = kPairSumsRow / lanes;
  HWY_ALIGN double paddedB[kPairSumsRow] = {};
  for (size_t b = 0; b < kPairGridSize; ++b) paddedB[b] = grid[b];
  V weightB[kMaxVectorsPerRow];
  for (size_t v = 0; v < perRow; ++v) weightB[v] = hn::Load(d, paddedB + v * lanes);
  const V top = hn::Set(d, 255.0);
  const V bottom = hn::Zero(d);

  size_t c = 0;
  while (c < columns) {
    const int32_t label = labels[c];
    int64_t* const own = sums + static_cast<size_t>(label) * kPairSumsPerSuperpixel;
    V32 total[kPairGridSize * kMaxVectorsPerRow];
    for (size_t v = 0; v < kPairGridSize * perRow; ++v) total[v] = hn::Zero(d32);
    const size_t runEnd = columns - c > kRunPixels ? c + kRunPixels : columns;
    for (; c < runEnd && labels[c] == label; ++c) {
      const double pixelBase = static_cast<double>(base[c]);
      const double pixelA = chromaA[c];
      const V pixelB = hn::Set(d, chromaB[c]);
      V termB[kMaxVectorsPerRow];
      for (size_t v = 0; v < perRow; ++v) termB[v] = hn::Mul(pixelB, weightB[v]);
      for (size_t a = 0; a < kPairGridSize; ++a) {
        const V partial = hn::Set(d, pixelBase + pixelA * grid[a]);
        for (size_t v = 0; v < perRow; ++v) {
          const V x = hn::Max(hn::Min(hn::Add(partial, termB[v]), top), bottom);
          total[a * perRow + v] = hn::Add(total[a * perRow + v], hn::DemoteTo(d32, x));
        }
      }
    }
    for (size_t v = 0; v < kPairGridSize * perRow; ++v) {
      hn::StoreU(hn::Add(hn::LoadU(d64, own + v * lanes), hn::PromoteTo(d64, total[v])), d64, own + v * lanes);
    }
  }
}

int64_t PairGreysTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

DECOLORIZE_SIMD_EXPORT(AddPairGreysOfRow);
DECOLORIZE_SIMD_EXPORT(PairGreysTarget);

void AddPairGreysOfRow(const double* grid, const uint8_t* base, const double* chromaA, const double* chromaB,
                       const int32_t* labels, size_t columns, int64_t* sums) {
  DECOLORIZE_SIMD_DISPATCH(AddPairGreysOfRow)(grid, base, chromaA, chromaB, labels, columns, sums);
}

int64_t PairGreysCompiledTargets() { return HWY_TARGETS; }

int64_t PairGreysDispatchedTarget() { return DECOLORIZE_SIMD_DISPATCH(PairGreysTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

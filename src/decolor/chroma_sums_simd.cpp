// The chroma sums of one even row with Highway vectors, compiled once per instruction set
// and chosen at run time.
//
// Why the bits are the literal ones: the literal form runs, for each pixel, over the
// superpixels in ascending order and adds (meanA - a) × w, (meanB - b) × w and w to three
// running sums. Here one lane holds one pixel. Its three sums are loaded, carried in registers
// through the given superpixels in their given order, and stored back: a double stored and
// loaded again is the same double, so a caller that hands the superpixels over in ascending
// runs gets the literal order. The lane does the same subtraction, multiplication and addition
// in double precision, without fused multiply-adds (the build turns contraction off and only
// separate Mul and Add are used). Pixels never exchange values, so putting several in one
// vector changes no rounding. What differs is only how each lane finds its weight w: read lane
// by lane as the lookup rule says, or loaded from a run of the table row that holds, entry for
// entry, the same values (see SumVectors). The table keeps each row's entries of even and of
// odd column offset apart, so such a run is consecutive doubles.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "decolor/chroma_sums_simd.cpp"
// The running sums are arrays of vectors (see core/simd_targets.h).
#include "core/simd_targets.h"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "core/schedule.h"
#include "core/simd_dispatch.h"
#include "decolor/chroma_sums_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;
using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(double);

// The lanes of v in reverse order. A vector of four takes two fixed shuffles, where the
// general reverse of AVX2 takes a lane permutation and an index vector that the loop, short of
// registers, would form again for every term.
HWY_INLINE V ReverseLanes(D d, V v) {
#if HWY_TARGET == HWY_AVX2
  return hn::Reverse4(d, v);
#else
  return hn::Reverse(d, v);
#endif
}

// The weights of U consecutive vectors of even columns, the first of them at image column
// firstColumn, by the lookup rule itself, lane by lane: the offset trunc(|j - c|), its place in
// the row (offset / 2 among the even offsets, evenCount + offset / 2 among the odd ones) and a
// gather. Lanes past lastColumn take the weight of lastColumn. Kept out of line: it serves few
// blocks, and its constants would otherwise take registers from the running sums.
template <size_t U>
HWY_NOINLINE void LookUpWeights(const ChromaTerm& term, int64_t firstColumn, double lastColumn,
                                double* HWY_RESTRICT weights) {
  const D d;
  const hn::RebindToSigned<D> di;
  const size_t lanes = hn::Lanes(d);
  const V twiceLane = hn::Mul(hn::Iota(d, 0.0), hn::Set(d, 2.0));
  const V center = hn::Set(d, term.centerColumn);
  const auto one = hn::Set(di, 1);
  const auto evenCount = hn::Set(di, term.evenCount);
  for (size_t u = 0; u < U; ++u) {
    const V column = hn::Min(hn::Add(hn::Set(d, static_cast<double>(firstColumn + static_cast<int64_t>(2 * u * lanes))),
                                     twiceLane),
                             hn::Set(d, lastColumn));
    const auto offset = hn::ConvertTo(di, hn::Abs(hn::Sub(column, center)));
    const auto oddMask = hn::Sub(hn::Zero(di), hn::And(offset, one));  // all ones for an odd offset
    const auto place = hn::Add(hn::ShiftRight<1>(offset), hn::And(oddMask, evenCount));
    hn::Store(hn::GatherIndex(d, term.weights, place), d, weights + u * lanes);
  }
}

// Asks for the cache lines of a run of U vectors of weights from run[first] on, which the next
// block of the row will load for the same term. A term's weights for consecutive blocks are
// consecutive runs of its table row, but a group's terms take turns within each block, more
// streams than the processor's own prefetchers follow, so without this most of them come from
// the shared cache when the next block needs them (at 12 MP on the 2-core Xeon, one thread,
// the chroma maps took a fifth less time with it; into L2 only, or two blocks ahead, less
// gain). The addresses are only formed as integers and never read: after the row's last block
// they may lie past the table, which a prefetch does not mind.
template <size_t U>
HWY_INLINE void PrefetchRun(const double* run, int64_t first, size_t lanes) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(run) + static_cast<uintptr_t>(first) * sizeof(double);
  // U vectors touch at most U + 1 cache lines of a vector's size.
  for (size_t u = 0; u <= U; ++u) {
    __builtin_prefetch(reinterpret_cast<const void*>(start + u * lanes * sizeof(double)), 0, 3);
  }
}

// Adds all terms to the sums of U consecutive vectors of even columns, the first of them at
// image column firstColumn; pixelA, pixelB and the three sums point at the block's first lane.
// With closedForm false every weight is looked up lane by lane, and lanes past lastColumn look
// up the weight of lastColumn (the caller discards them).
//
// How a lane finds its weight. The lookup rule reads the entry of offset trunc(|j - c|) of the
// term's row, with j - c rounded to double. Columns are whole numbers below 2^31, and a term
// that holds floor and ceil has a centre in [0, 2^30) that is a whole number or lies at least
// 1e-6 from every whole number (TermOfSuperpixel marks all others for the lookup rule). For a
// whole centre j - c is exact. Otherwise the rounding of j - c is at most half an ulp of a
// number below 2^31, 2^-23, far below that distance, so it never carries j - c onto or across a
// whole number. Either way trunc(|j - c|) is floor(c) - j for j <= floor(c) and j - ceil(c) for
// j >= ceil(c). Across a block wholly on one side the offsets then run in steps of 2, all of one
// parity: rising from ceil on the right, falling towards 0 on the left. Offsets o of one parity
// sit at consecutive places o / 2 of that parity's entries, so a vector's weights are one
// contiguous load (reversed on the left). The conditions below keep every load within the
// entries the lookup rule itself reads for the block. A block that straddles the centre, or
// lies too close to it for that, looks its weights up lane by lane.
template <size_t U, bool closedForm>
HWY_INLINE void SumVectors(const ChromaTerm* HWY_RESTRICT terms, size_t termCount, int64_t firstColumn,
                           double lastColumn, const double* HWY_RESTRICT pixelA,
                           const double* HWY_RESTRICT pixelB, double* HWY_RESTRICT sumA,
                           double* HWY_RESTRICT sumB, double* HWY_RESTRICT weightSum) {
  const D d;
  const size_t lanes = hn::Lanes(d);
  const auto step = static_cast<int64_t>(2 * lanes);
  const int64_t lastBlockColumn = firstColumn + static_cast<int64_t>(U) * step - 2;

  V a[U], b[U], totalA[U], totalB[U], totalW[U];
  for (size_t u = 0; u < U; ++u) {
    a[u] = hn::LoadU(d, pixelA + u * lanes);
    b[u] = hn::LoadU(d, pixelB + u * lanes);
    totalA[u] = hn::LoadU(d, sumA + u * lanes);
    totalB[u] = hn::LoadU(d, sumB + u * lanes);
    totalW[u] = hn::LoadU(d, weightSum + u * lanes);
  }
  for (size_t k = 0; k < termCount; ++k) {
    const ChromaTerm& term = terms[k];
    V w[U];
    if (closedForm && lastBlockColumn < term.floorColumn) {
      // Left of the centre: lane t of vector u reads offset top - u step - 2 t, top = floor -
      // firstColumn, at place top / 2 - u lanes - t of top's parity (a step is even, so every
      // vector's offsets have top's parity). The lowest offset, of the last lane of the last
      // vector, is floor - lastBlockColumn > 0.
      const int64_t top = term.floorColumn - firstColumn;
      const double* run = (top & 1) == 0 ? term.weights : term.weights + term.evenCount;
      const double* highest = run + (top >> 1) - static_cast<int64_t>(lanes - 1);
      for (size_t u = 0; u < U; ++u) w[u] = ReverseLanes(d, hn::LoadU(d, highest - static_cast<int64_t>(u * lanes)));
      // The next block's run lies U vectors lower.
      PrefetchRun<U>(run, (top >> 1) - static_cast<int64_t>(lanes - 1) - static_cast<int64_t>((2 * U - 1) * lanes),
                     lanes);
    } else if (closedForm && firstColumn > term.ceilColumn) {
      // Right of it: lane t of vector u reads offset bottom + 2 t, bottom = firstColumn + u
      // step - ceil > 0, at place bottom / 2 + t of bottom's parity.
      const int64_t bottom = firstColumn - term.ceilColumn;
      const double* run = (bottom & 1) == 0 ? term.weights : term.weights + term.evenCount;
      for (size_t u = 0; u < U; ++u) w[u] = hn::LoadU(d, run + (bottom >> 1) + static_cast<int64_t>(u * lanes));
      // The next block's run follows this one.
      PrefetchRun<U>(run, (bottom >> 1) + static_cast<int64_t>(U * lanes), lanes);
    } else {
      HWY_ALIGN double looked[U * kMaxLanes];
      LookUpWeights<U>(term, firstColumn, lastColumn, looked);
      for (size_t u = 0; u < U; ++u) w[u] = hn::Load(d, looked + u * lanes);
    }
    const V meanA = hn::Set(d, term.meanA);
    const V meanB = hn::Set(d, term.meanB);
    for (size_t u = 0; u < U; ++u) {
      totalA[u] = hn::Add(totalA[u], hn::Mul(hn::Sub(meanA, a[u]), w[u]));
      totalB[u] = hn::Add(totalB[u], hn::Mul(hn::Sub(meanB, b[u]), w[u]));
      totalW[u] = hn::Add(totalW[u], w[u]);
    }
  }
  for (size_t u = 0; u < U; ++u) {
    hn::StoreU(totalA[u], d, sumA + u * lanes);
    hn::StoreU(totalB[u], d, sumB + u * lanes);
    hn::StoreU(totalW[u], d, weightSum + u * lanes);
  }
}

}  // namespace

void AddChromaTerms(const ChromaTerm* terms, size_t termCount, const double* pixelA, const double* pixelB,
                    size_t evenColumns, double* sumA, double* sumB, double* weightSum) {
  if (evenColumns == 0) return;
  const D d;
  const size_t lanes = hn::Lanes(d);
#if (HWY_ARCH_X86 && HWY_TARGET <= HWY_AVX3) || HWY_ARCH_ARM_A64
  constexpr size_t kVectors = schedule::kChromaVectorsPerBlock32Registers;
#else
  constexpr size_t kVectors = schedule::kChromaVectorsPerBlock16Registers;
#endif
  const double lastColumn = static_cast<double>(2 * (evenColumns - 1));
  const auto column = [](size_t jj) { return static_cast<int64_t>(2 * jj); };
  size_t jj = 0;
  for (; jj + kVectors * lanes <= evenColumns; jj += kVectors * lanes) {
    SumVectors<kVectors, true>(terms, termCount, column(jj), lastColumn, pixelA + jj, pixelB + jj, sumA + jj,
                               sumB + jj, weightSum + jj);
  }
  for (; jj + lanes <= evenColumns; jj += lanes) {
    SumVectors<1, true>(terms, termCount, column(jj), lastColumn, pixelA + jj, pixelB + jj, sumA + jj, sumB + jj,
                        weightSum + jj);
  }
  if (jj < evenColumns) {
    // The last columns fill part of a vector: they go through lane-sized copies, and every
    // weight is looked up lane by lane (the runs assume whole vectors of real columns).
    HWY_ALIGN double restA[kMaxLanes] = {}, restB[kMaxLanes] = {};
    HWY_ALIGN double outA[kMaxLanes] = {}, outB[kMaxLanes] = {}, outW[kMaxLanes] = {};
    const size_t rest = evenColumns - jj;
    for (size_t t = 0; t < rest; ++t) {
      restA[t] = pixelA[jj + t];
      restB[t] = pixelB[jj + t];
      outA[t] = sumA[jj + t];
      outB[t] = sumB[jj + t];
      outW[t] = weightSum[jj + t];
    }
    SumVectors<1, false>(terms, termCount, column(jj), lastColumn, restA, restB, outA, outB, outW);
    for (size_t t = 0; t < rest; ++t) {
      sumA[jj + t] = outA[t];
      sumB[jj + t] = outB[t];
      weightSum[jj + t] = outW[t];
    }
  }
}

int64_t DispatchedTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

DECOLORIZE_SIMD_EXPORT(AddChromaTerms);
DECOLORIZE_SIMD_EXPORT(DispatchedTarget);

void AddChromaTerms(const ChromaTerm* terms, size_t termCount, const double* pixelA, const double* pixelB,
                    size_t evenColumns, double* sumA, double* sumB, double* weightSum) {
  DECOLORIZE_SIMD_DISPATCH(AddChromaTerms)(terms, termCount, pixelA, pixelB, evenColumns, sumA, sumB, weightSum);
}

int64_t ChromaSumsCompiledTargets() { return HWY_TARGETS; }

int64_t ChromaSumsDispatchedTarget() { return DECOLORIZE_SIMD_DISPATCH(DispatchedTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

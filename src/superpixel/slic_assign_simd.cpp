// The assignment of one image row with Highway vectors, compiled once per instruction set and
// chosen at run time.
//
// Why the labels are the literal ones: the literal form offers each pixel to the seeds whose
// window holds it in ascending seed number and computes
//   D = ((dL² + dA²) + dB²) + (dX² + dY²) × positionWeight
// in double precision, moving the pixel only when D is strictly smaller than its best so far.
// Here one lane holds one pixel of a window: it does the same subtractions, products and sums
// in the same order with separate Mul and Add (never a fused multiply-add; the build turns
// contraction off as well), so every lane rounds exactly as the scalar code does, and pixels
// never exchange values, so putting several in one vector changes no rounding. The column of a
// lane is a whole number below 2^31, exact in a double however it is formed. The comparison is
// the same strict one (false for NaN, like the scalar <), and seeds still come one after the
// other in the caller's ascending order, so ties keep the lower seed number. dY² is the
// literal dY × dY, computed once per row and seed instead of once per pixel: the same operands
// give the same product. The pixels of a window left over after its last whole vector take
// the scalar code.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "superpixel/slic_assign_simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <cstddef>
#include <cstdint>

#include "core/simd_dispatch.h"
#include "superpixel/slic_assign_simd.h"

HWY_BEFORE_NAMESPACE();
namespace decolorize {
namespace HWY_NAMESPACE {
namespace {

namespace hn = hwy::HWY_NAMESPACE;

// The literal comparison for one pixel x of the row.
HWY_INLINE void OfferPixel(const AssignmentRow& row, const SeedWindow& seed, int32_t seedNumber,
                           double dYSquared, double positionWeight, int32_t x) {
  const double dL = row.l[x] - seed.l;
  const double dA = row.a[x] - seed.a;
  const double dB = row.b[x] - seed.b;
  const double dX = x - seed.x;
  const double distance = ((dL * dL + dA * dA) + dB * dB) + (dX * dX + dYSquared) * positionWeight;
  if (distance < row.best[x]) {
    row.best[x] = distance;
    row.labels[x] = seedNumber;
  }
}

// The whole vectors of the window [seed.x1, seed.x2); returns the first column left over.
HWY_INLINE int32_t OfferVectors(const AssignmentRow& row, const SeedWindow& seed, int32_t seedNumber,
                                double dYSquared, double positionWeight) {
  const hn::ScalableTag<double> d;
  // Labels are held in 64-bit lanes, one per distance lane: the mask of a distance lane is the
  // mask of its label lane.
  const hn::Rebind<int64_t, decltype(d)> di;
  const auto lanes = static_cast<int32_t>(hn::Lanes(d));
  const auto seedL = hn::Set(d, seed.l);
  const auto seedA = hn::Set(d, seed.a);
  const auto seedB = hn::Set(d, seed.b);
  const auto seedX = hn::Set(d, seed.x);
  const auto rowTerm = hn::Set(d, dYSquared);
  const auto weight = hn::Set(d, positionWeight);
  const auto number = hn::Set(di, static_cast<int64_t>(seedNumber));
  const auto advance = hn::Set(d, static_cast<double>(lanes));
  // The row's arrays do not overlap; held here, they need not be read again after each store.
  const double* HWY_RESTRICT const rowL = row.l;
  const double* HWY_RESTRICT const rowA = row.a;
  const double* HWY_RESTRICT const rowB = row.b;
  double* HWY_RESTRICT const best = row.best;
  int64_t* HWY_RESTRICT const rowLabels = row.labels;
  const int32_t end = seed.x2;
  int32_t x = seed.x1;
  auto column = hn::Iota(d, static_cast<double>(x));
  for (; end - x >= lanes; x += lanes, column = hn::Add(column, advance)) {
    const auto dL = hn::Sub(hn::LoadU(d, rowL + x), seedL);
    const auto dA = hn::Sub(hn::LoadU(d, rowA + x), seedA);
    const auto dB = hn::Sub(hn::LoadU(d, rowB + x), seedB);
    const auto dX = hn::Sub(column, seedX);
    const auto colour = hn::Add(hn::Add(hn::Mul(dL, dL), hn::Mul(dA, dA)), hn::Mul(dB, dB));
    const auto position = hn::Mul(hn::Add(hn::Mul(dX, dX), rowTerm), weight);
    const auto distance = hn::Add(colour, position);
    const auto current = hn::LoadU(d, best + x);
    const auto closer = hn::Lt(distance, current);
    hn::StoreU(hn::IfThenElse(closer, distance, current), d, best + x);
    const auto previous = hn::LoadU(di, rowLabels + x);
    hn::StoreU(hn::IfThenElse(hn::RebindMask(di, closer), number, previous), di, rowLabels + x);
  }
  return x;
}

}  // namespace

void AssignRowToSeeds(const AssignmentRow& row, const SeedWindow* windows, const int32_t* seeds,
                      size_t seedCount, double positionWeight, bool vectors) {
  for (size_t s = 0; s < seedCount; ++s) {
    const int32_t seedNumber = seeds[s];
    // Copied out, so that the stores below cannot be taken to change it.
    const SeedWindow seed = windows[static_cast<size_t>(seedNumber)];
    const double dY = row.y - seed.y;
    const double dYSquared = dY * dY;
    int32_t x = seed.x1;
    if (vectors) x = OfferVectors(row, seed, seedNumber, dYSquared, positionWeight);
    for (; x < seed.x2; ++x) OfferPixel(row, seed, seedNumber, dYSquared, positionWeight, x);
  }
}

int64_t AssignmentTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace decolorize
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace decolorize {

DECOLORIZE_SIMD_EXPORT(AssignRowToSeeds);
DECOLORIZE_SIMD_EXPORT(AssignmentTarget);

void AssignRowToSeeds(const AssignmentRow& row, const SeedWindow* windows, const int32_t* seeds,
                      size_t seedCount, double positionWeight, bool vectors) {
  DECOLORIZE_SIMD_DISPATCH(AssignRowToSeeds)(row, windows, seeds, seedCount, positionWeight, vectors);
}

int64_t SegmenterCompiledTargets() { return HWY_TARGETS; }

int64_t SegmenterDispatchedTarget() { return DECOLORIZE_SIMD_DISPATCH(AssignmentTarget)(); }

}  // namespace decolorize
#endif  // HWY_ONCE

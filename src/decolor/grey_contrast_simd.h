// The vector kernel of the weight search's grey contrasts: for a superpixel i, the sums over
// every superpixel j of |grey_i - grey_j| x w(i, j), for all 49 weight pairs at once, one pair
// per vector lane, with the instruction set chosen at run time (Highway's dynamic dispatch).
// Each lane adds its terms in ascending j with the same double operations as the pair-by-pair
// sum, so every pair's sums are the literal ones on every target; the pair weights are read
// once for all pairs instead of once per pair, and each grey read serves several superpixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// The pairs are held in slices of kGreyContrastSliceLanes, a slice of all superpixels after
// another: the grey of superpixel k for pair p is at
//   GreyContrastPlace(count, k, p) = ((p / kGreyContrastSliceLanes) × count + k) × kGreyContrastSliceLanes
//                                    + p % kGreyContrastSliceLanes,
// kGreyContrastSlices slices in all, the lanes past the last pair padding that holds 0 and is
// never read back.
constexpr size_t kGreyContrastSliceLanes = 4;
constexpr size_t kGreyContrastSlices = 13;
constexpr size_t kGreyContrastLanes = kGreyContrastSlices * kGreyContrastSliceLanes;

constexpr size_t GreyContrastPlace(size_t count, size_t k, size_t p) {
  return ((p / kGreyContrastSliceLanes) * count + k) * kGreyContrastSliceLanes + p % kGreyContrastSliceLanes;
}

// For i in [begin, end) and p < kGreyContrastLanes, with the greys and sums laid out as above
// (count × kGreyContrastLanes entries each):
//   sums[GreyContrastPlace(count, i, p)] = Σ over j = 0 .. count - 1, in that order, from 0, of
//   |greys[GreyContrastPlace(count, i, p)] - greys[GreyContrastPlace(count, j, p)]| × pairWeights[i × count + j].
void AddGreyContrastsOfSuperpixels(const double* greys, const double* pairWeights, size_t count, size_t begin,
                                   size_t end, double* sums);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AddGreyContrastsOfSuperpixels dispatches to now. For the tests, which run it under every target.
int64_t GreyContrastCompiledTargets();
int64_t GreyContrastDispatchedTarget();

}  // namespace decolorize

// The vector kernel of the weight search's grey contrasts: for a superpixel i, the sums over
// every superpixel j of |grey_i - grey_j| x w(i, j), for all 49 weight pairs at once, one pair
// per vector lane, with the instruction set chosen at run time (Highway's dynamic dispatch).
// Each lane adds its terms in ascending j with the same double operations as the pair-by-pair
// sum, so every pair's sums are the literal ones on every target; the pair weights are read
// once for all pairs instead of once per pair.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// Greys and sums of one superpixel: one entry per pair, padded to whole vectors of up to eight
// doubles (the padding lanes hold 0 and are never read back).
constexpr size_t kGreyContrastLanes = 56;

// For i in [begin, end) and p < kGreyContrastLanes:
//   sums[i × kGreyContrastLanes + p] = Σ over j = 0 .. count - 1, in that order, from 0, of
//   |greys[i × kGreyContrastLanes + p] - greys[j × kGreyContrastLanes + p]| × pairWeights[i × count + j].
void AddGreyContrastsOfSuperpixels(const double* greys, const double* pairWeights, size_t count, size_t begin,
                                   size_t end, double* sums);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AddGreyContrastsOfSuperpixels dispatches to now. For the tests, which run it under every target.
int64_t GreyContrastCompiledTargets();
int64_t GreyContrastDispatchedTarget();

}  // namespace decolorize

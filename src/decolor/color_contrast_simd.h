// The vector kernel of the colour contrast: for superpixels i side by side, one per vector
// lane, the sums over every superpixel j of the colour distance of i and j times their spatial
// weight, with the instruction set chosen at run time (Highway's dynamic dispatch). Each lane
// adds its terms in ascending j with the same double operations as the one-by-one sum (the
// square root and the division are correctly rounded in a vector as well), so the sums are
// the literal ones on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// For i in [begin, end):
//   sums[i] = Σ over j = 0 .. count - 1, in that order, from 0, of
//     sqrt((ΔA² + ΔL² + ΔB²) / 3) × pairWeights[j × count + i],
//   ΔA = meanA[i] - meanA[j] (and so for L and B), the squares summed in that order.
// pairWeights is the symmetric count × count matrix of the weights between superpixel
// centres, so entry [j × count + i] is the weight of i and j: row j holds the weights of
// neighbouring superpixels i side by side.
void AddColorContrastsOfSuperpixels(const double* meanL, const double* meanA, const double* meanB,
                                    const double* pairWeights, size_t count, size_t begin, size_t end, double* sums);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AddColorContrastsOfSuperpixels dispatches to now. For the tests, which run it under every target.
int64_t ColorContrastCompiledTargets();
int64_t ColorContrastDispatchedTarget();

}  // namespace decolorize

// The vector kernel of the weight search's one pass over the pixels: every pixel's candidate
// greys for all 49 weight pairs, added to its superpixel's integer sums, with the instruction
// set chosen at run time (Highway's dynamic dispatch). One vector lane is one pair; each lane
// forms its grey with the same double operations as the composition, so the greys, and the
// integer sums of them, are the literal ones on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// The weights of the grid, for both maps.
constexpr size_t kPairGridSize = 7;
// Sums of one superpixel: kPairGridSize rows (weight of the a map) of kPairSumsRow entries
// (weight of the b map), the last entry of each row a padding lane whose b weight is 0.
constexpr size_t kPairSumsRow = 8;
constexpr size_t kPairSumsPerSuperpixel = kPairGridSize * kPairSumsRow;

// For c < columns: adds to sums[labels[c] × kPairSumsPerSuperpixel + a × kPairSumsRow + b],
// a, b < kPairGridSize, the grey trunc(clamp(base[c] + chromaA[c] × grid[a] + chromaB[c] ×
// grid[b], 0, 255)), the sum formed left to right, as the composition forms it.
void AddPairGreysOfRow(const double* grid, const uint8_t* base, const double* chromaA, const double* chromaB,
                       const int32_t* labels, size_t columns, int64_t* sums);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AddPairGreysOfRow dispatches to now. For the tests, which run it under every target.
int64_t PairGreysCompiledTargets();
int64_t PairGreysDispatchedTarget();

}  // namespace decolorize

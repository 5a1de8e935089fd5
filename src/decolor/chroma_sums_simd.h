// The vector kernel of the chroma sums: the terms of a run of superpixels added to the running
// sums of one even image row, one vector lane per even column, with the instruction set chosen
// at run time (Highway's dynamic dispatch). Every lane adds its terms in the given order with
// the literal form's operations, so the sums are the literal ones to the bit on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// One superpixel as seen from one even image row.
struct ChromaTerm {
  // The weight table row at the truncated distance of the image row from the centre row: its
  // entries of even column offset 0, 2, 4, ... in consecutive places from `weights`, those of
  // odd offset 1, 3, 5, ... from weights + evenCount.
  const double* weights = nullptr;
  int64_t evenCount = 0;
  double centerColumn = 0.0;
  double meanA = 0.0;
  double meanB = 0.0;
  // floor and ceil of the centre column. A column j up to the floor reads the entry of offset
  // floor - j, one from the ceil on the entry of offset j - ceil, exactly the truncated
  // |j - centerColumn|.
  // A centre for which that cannot be vouched for holds INT64_MIN and INT64_MAX here, and
  // every column of it takes the lookup rule lane by lane.
  int64_t floorColumn = INT64_MIN;
  int64_t ceilColumn = INT64_MAX;
};

// Adds to sumA[jj], sumB[jj] and weightSum[jj], for the even columns 2 jj, jj < evenColumns,
// of one even row, the terms of terms[0], terms[1], ... terms[termCount - 1] in this order:
// (meanA - pixelA[jj]) × w, (meanB - pixelB[jj]) × w and w, w = the entry of offset
// trunc |2 jj - centerColumn|.
void AddChromaTerms(const ChromaTerm* terms, size_t termCount, const double* pixelA, const double* pixelB,
                    size_t evenColumns, double* sumA, double* sumB, double* weightSum);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AddChromaTerms dispatches to now. For the tests, which run it under every target.
int64_t ChromaSumsCompiledTargets();
int64_t ChromaSumsDispatchedTarget();

}  // namespace decolorize

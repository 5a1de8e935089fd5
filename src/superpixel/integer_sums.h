// Sums of whole numbers in doubles, a run of them at once: the seeds' sums of their pixels'
// columns and rows and their member counts grow by a whole run of pixels of one row, where
// adding the values one by one would cost an addition each.
//
// While every partial sum is a whole number of at most 2^53, each addition of the one-by-one
// form is exact, so their result is the exact total, which one addition of the run's exact
// total gives as well. Beyond that the one-by-one additions round, and they are done as such.
#pragma once

#include <cstdint>

namespace decolorize {

// Adds first, first + step, …, first + (count − 1) × step to sum, one after the other; sum is a
// whole number of at least 0 (as every sum that starts at 0 and adds such values is), first is
// 0 to 2^31, step 0 or 1 and count 0 to 2^31. The bits are those of the additions one by one.
inline double AddIntegerRun(double sum, int64_t first, int64_t step, int64_t count) {
  constexpr int64_t kExactLimit = int64_t{1} << 53;
  const int64_t total = count * first + step * (count * (count - 1) / 2);
  if (sum <= static_cast<double>(kExactLimit) && total <= kExactLimit - static_cast<int64_t>(sum)) {
    return sum + static_cast<double>(total);
  }
  for (int64_t i = 0; i < count; ++i) sum += static_cast<double>(first + i * step);
  return sum;
}

}  // namespace decolorize

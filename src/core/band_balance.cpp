// Each band's time is taken as a constant cost per row; the new cuts fall where the summed
// cost reaches each equal share, then are moved apart until every band has its least rows.
#include "core/band_balance.h"

#include <cassert>
#include <cmath>

namespace decolorize {

std::vector<size_t> BalanceBands(const std::vector<size_t>& bounds, const std::vector<double>& seconds,
                                 size_t leastRows) {
  assert(bounds.size() == seconds.size() + 1);
  const size_t bandCount = seconds.size();
  if (bandCount < 2) return bounds;
  double total = 0.0;
  for (size_t b = 0; b < bandCount; ++b) {
    if (!(seconds[b] > 0.0) || !std::isfinite(seconds[b]) || bounds[b + 1] <= bounds[b]) return bounds;
    total += seconds[b];
  }
  const size_t first = bounds.front();
  const size_t rows = bounds.back() - first;
  const size_t least = leastRows * bandCount <= rows ? leastRows : rows / bandCount;

  std::vector<size_t> balanced(bounds.size());
  balanced.front() = first;
  balanced.back() = bounds.back();
  size_t band = 0;
  double costBefore = 0.0;  // of the bands before `band`
  for (size_t cut = 1; cut < bandCount; ++cut) {
    const double share = total * static_cast<double>(cut) / static_cast<double>(bandCount);
    while (band + 1 < bandCount && costBefore + seconds[band] < share) costBefore += seconds[band++];
    const double perRow = seconds[band] / static_cast<double>(bounds[band + 1] - bounds[band]);
    const double row = static_cast<double>(bounds[band]) + (share - costBefore) / perRow;
    auto at = static_cast<size_t>(std::lround(row));
    if (at < bounds[band]) at = bounds[band];
    if (at > bounds[band + 1]) at = bounds[band + 1];
    balanced[cut] = at;
  }
  // Every band its least rows: forwards against the band before, backwards against the end.
  for (size_t cut = 1; cut < bandCount; ++cut) {
    if (balanced[cut] < balanced[cut - 1] + least) balanced[cut] = balanced[cut - 1] + least;
  }
  for (size_t cut = bandCount - 1; cut >= 1; --cut) {
    if (balanced[cut] + least > balanced[cut + 1]) balanced[cut] = balanced[cut + 1] - least;
  }
  return balanced;
}

}  // namespace decolorize

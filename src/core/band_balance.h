// Bands of rows whose sizes follow what they cost. Work that is cut into one band of rows per
// thread and done over and over (the segmenter's rounds) costs more in some rows than in
// others, and on a shared machine some threads run slower than others, so bands of equal
// height finish at different times and each round waits for the slowest (on the 12 MP photo
// of the speed table, 8 bands took 7.6 to 10.7 ms, 2 bands 31 and 40 ms; recut, 9.2 to 9.6 ms
// and 36 to 37 ms). The bands of the next round are sized from the last round's times instead.
// Only which thread takes which rows changes; callers whose results do not depend on where the
// bands are cut may use it freely.
#pragma once

#include <cstddef>
#include <vector>

namespace decolorize {

// New boundaries for bands that took `seconds` over the rows [bounds[b], bounds[b + 1]):
// taking each band's time as spread evenly over its rows, the new bands share the total time
// equally, each at least `leastRows` rows high where the rows allow it. bounds starts at the
// first row and ends past the last, one entry more than seconds; the first and last entries are
// kept. Bounds are returned unchanged when a time is not positive and finite.
std::vector<size_t> BalanceBands(const std::vector<size_t>& bounds, const std::vector<double>& seconds,
                                 size_t leastRows);

}  // namespace decolorize

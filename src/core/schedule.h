// How the work is scheduled: grain sizes, the thresholds between ways of computing the same
// values, and the vector instructions used. None of these choices changes a result bit; each
// only decides how fast the same values arrive. They live here, apart from the kernels, so
// that tuning never touches what is computed.
#pragma once

#include <cstddef>

namespace decolorize {
namespace schedule {

// Colour models: from this many pixels on, each distinct colour is converted once and the
// pixels look it up (photos hold far fewer colours than pixels); below, pixel by pixel.
constexpr size_t kColourTableMinimumPixels = size_t{1} << 20;
// Distinct colours per thread when filling a colour table.
constexpr size_t kColoursPerBlock = 4096;
// Image rows per thread for per-pixel work (colour models, table lookups).
constexpr size_t kRowsPerBlock = 16;

// Segmenter: work below this many pixels stays on the calling thread. The update of a
// clustering round reads the whole label map on every thread, so it is split over seeds
// only from twice this size on.
constexpr size_t kSegmenterPixelsPerBlock = size_t{1} << 15;

// Spatial weight table: rows per thread, when filling it and when copying it into the
// parity-split layout of the chroma sums.
constexpr size_t kWeightRowsPerBlock = 64;

// Chroma maps: even image rows per thread, and even columns whose running sums are carried
// together through all superpixels (they stay in the first-level cache).
constexpr size_t kChromaEvenRowsPerBlock = 1;
constexpr size_t kChromaColumnBlock = 512;

// Weight search: image rows per thread for the mean greys, and candidate pairs per thread for
// their contrasts.
constexpr size_t kSearchRowsPerBlock = 64;
constexpr size_t kSearchPairsPerBlock = 1;

// Segmenter distances two pixels at a time with SSE2, where the target has it.
#if defined(__SSE2__)
constexpr bool kPairedSegmenterDistances = true;
#else
constexpr bool kPairedSegmenterDistances = false;
#endif

}  // namespace schedule
}  // namespace decolorize

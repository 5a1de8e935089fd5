// How the work is scheduled: grain sizes, the thresholds between ways of computing the same
// values, and the vector instructions used. None of these choices changes a result bit; each
// only decides how fast the same values arrive. They live here, apart from the kernels, so
// that tuning never touches what is computed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {
namespace schedule {

// Whether image-sized buffers ask the system for large pages (transparent huge pages) before
// they are first written. Which is faster depends on how the virtual machine backs memory.
// On the 8-core AMD EPYC build machine every fresh ordinary page is dear: a process touching
// 256 MiB took 690-890 ms with ordinary pages and 16-370 ms with large ones, and whole 12 MP
// runs with large pages (and the command line's heap advised ahead) took 0.81x the time on 8
// threads and 0.86x on 2, 1 MP runs 0.85x on 2, with runs back to back or 4 s apart, at lower
// user time too (fewer TLB misses). On the 2-core Intel Xeon build machine it was the other
// way round: 256 MiB took 420-600 ms with large pages and about 105 ms with ordinary ones
// whenever the memory had been free for a few seconds (each large page had to be backed by the
// host again), and whole runs were 10-12 % faster without. Only how the memory is backed
// changes, never a value.
constexpr bool kAdviseLargePages = true;

// Colour models: from this many pixels on, each distinct colour is converted once and the
// pixels look it up (photos hold far fewer colours than pixels); below, pixel by pixel.
constexpr size_t kColourTableMinimumPixels = size_t{1} << 20;
// The VAC lightness takes about a dozen transcendental functions a colour, so its table
// (a byte a colour) pays off from smaller images on.
constexpr size_t kVacColourTableMinimumPixels = size_t{1} << 18;
// Distinct colours per thread when filling a colour table.
constexpr size_t kColoursPerBlock = 4096;
// The colour index (one rank per pixel, each distinct colour once) is made from this many
// pixels on, provided the image holds at most one distinct colour per kPixelsPerIndexColour
// pixels: with 2, a table by rank spares at least half of the conversions, and the segmenter's
// table of three doubles a colour with the ranks takes at most half the memory of its planes.
// Pixels per thread when ranking them.
constexpr size_t kColourIndexMinimumPixels = size_t{1} << 18;
constexpr size_t kPixelsPerIndexColour = 2;
constexpr size_t kColourIndexPixelsPerBlock = size_t{1} << 15;
// Image rows per thread for per-pixel work (colour models, table lookups).
constexpr size_t kRowsPerBlock = 16;
// Image rows per thread when finding the distinct colours (each thread marks them in a set of
// 2 MiB of its own first).
constexpr size_t kColourDiscoveryRowsPerBlock = 512;

// Segmenter: work below this many pixels stays on the calling thread. A clustering round
// cuts the image into bands of rows, one per thread, each of at least this many pixels.
constexpr size_t kSegmenterPixelsPerBlock = size_t{1} << 15;
// Filling a row in from the colour index: how many pixels ahead the entry of a pixel is asked
// into the cache (the table of a photo is several megabytes; 16 to 48 all beat none).
constexpr int32_t kSegmenterIndexPrefetchPixels = 48;
// Segmenter connectivity pass: pieces are found from the runs of equal value along the rows
// while the map holds at most one run per this many pixels (20 bytes a run then stay under
// 5 a pixel); a map broken up further is walked pixel by pixel.
constexpr size_t kSegmenterPixelsPerConnectivityRun = 4;

// Spatial weight table: rows per block when filling it (64 rows of a 4000-column table are
// 2 MiB, one large page).
constexpr size_t kWeightRowsPerBlock = 64;

// Chroma sums: the even rows of a thread are taken in bands; each band runs through the
// superpixels in groups, every row of the band adding one group's terms before the next group
// starts. The three running sums of a band (24 bytes an even pixel) stay in the caches between
// groups, and the few weight table rows a group reads for one row are read again for the next
// rows, by the group's other superpixels, a few rows later: in the caches too, where the table
// itself is far larger. The threads take the bands one at a time. Even rows per band,
// superpixels per group. A group of 32, about one row of the superpixel grid, stores and
// reloads the running sums a quarter as often as a group of 8 while its table rows, which
// neighbouring superpixels of a grid row largely share, still stay in the caches: at 12 MP on
// a 2-core Xeon with 2 MiB of L2 a core, 17 % less time than 8 on one thread and on two; 64
// is slower again.
constexpr size_t kChromaEvenRowsPerBand = 64;
constexpr size_t kChromaSuperpixelsPerGroup = 32;
// Vectors of even columns (one column per lane, the lane count is the instruction set's)
// whose three running sums stay in registers while a group's terms are added: with 32 vector
// registers (AVX-512, Arm) and with 16 (SSE, AVX2). Each vector takes five registers (three
// sums, the a and b of its pixels) and a sixth for its weights; more than fit spill the sums
// to memory on every term.
constexpr size_t kChromaVectorsPerBlock32Registers = 4;
constexpr size_t kChromaVectorsPerBlock16Registers = 2;

// Superpixel records: image rows per thread when their pixels are added up.
constexpr size_t kDescribeRowsPerBlock = 128;

// Colour contrast: superpixels per thread (each one sums over all the others).
constexpr size_t kContrastSuperpixelsPerBlock = 64;

// Composition: image rows per thread for the composed grey and for its stretch.
constexpr size_t kComposeRowsPerBlock = 64;
constexpr size_t kStretchRowsPerBlock = 256;

// Chroma map rows derived per thread when their largest magnitudes are found.
constexpr size_t kChromaRowsPerBlock = 64;

// Superpixel pairs: the side of the square tiles of the pair weights, each pair looked up once
// and written with its mirror image (32 × 32 doubles of a tile and of its mirror, 16 KiB).
constexpr size_t kPairWeightsTile = 32;

// Weight search: image rows per thread for the mean greys.
constexpr size_t kSearchRowsPerBlock = 64;
// Superpixels whose grey contrast sums are added side by side, pair by pair.
constexpr size_t kGrayContrastChains = 8;
// Superpixels per thread for the grey contrasts of all pairs at once.
constexpr size_t kGrayContrastSuperpixelsPerBlock = 32;

// Segmenter distances several pixels at a time with Highway vectors, on the widest
// instruction set the machine runs; false computes them one by one.
constexpr bool kVectorSegmenterDistances = true;

}  // namespace schedule
}  // namespace decolorize

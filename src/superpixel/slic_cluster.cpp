// The clustering rounds: every pixel goes to the nearest seed whose window holds it, then every
// seed moves to the mean colour and position of its pixels, kClusterIterations times.
//
// Distance between pixel i and seed n, compared squared and never square-rooted:
//   D = ((dL² + dA²) + dB²) + (dX² + dY²) × positionWeight,
//   positionWeight = 1 / (step / compactness)².
// Ties keep the lower-numbered seed (strict comparison, seeds visited in order).
//
// Both halves of a round run on threads without changing a bit. The assignment goes row by
// row, each row offered its covering seeds in ascending number, so every pixel meets the same
// seeds in the same order as in a seed-by-seed walk; rows are split over threads. The update
// splits the seeds instead: each seed's sums are built by one thread in row-major pixel order,
// never combined from partial sums, because floating-point sums in another order differ.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/schedule.h"
#include "superpixel/slic.h"

namespace decolorize {
namespace {

// Starting distance of every pixel in a round: any real distance beats it.
constexpr double kFarthest = std::numeric_limits<double>::max();

// Running sums of one update, one entry per seed; allocated once per ClusterPixels call.
struct SeedSums {
  explicit SeedSums(size_t seedCount)
      : sumL(seedCount), sumA(seedCount), sumB(seedCount), sumX(seedCount), sumY(seedCount),
        memberCount(seedCount), inverseCount(seedCount) {}

  void Clear() {
    std::fill(sumL.begin(), sumL.end(), 0.0);
    std::fill(sumA.begin(), sumA.end(), 0.0);
    std::fill(sumB.begin(), sumB.end(), 0.0);
    std::fill(sumX.begin(), sumX.end(), 0.0);
    std::fill(sumY.begin(), sumY.end(), 0.0);
    std::fill(memberCount.begin(), memberCount.end(), 0.0);
  }

  std::vector<double> sumL, sumA, sumB, sumX, sumY;
  std::vector<double> memberCount;
  std::vector<double> inverseCount;
};

// Where a seed looks this round: its colour and position, and its window [x1, x2) × [y1, y2).
struct SeedWindow {
  double l;
  double a;
  double b;
  double x;
  double y;
  int32_t x1;
  int32_t x2;
  int32_t y1;
  int32_t y2;
};

// For every row, the seeds whose window covers it, in ascending seed number: the seeds of row y
// are seeds[first[y]] .. seeds[first[y + 1] - 1]. A pixel is offered exactly the seeds whose
// window holds it, in the same order as when the seeds are walked one by one, so the image can
// be assigned row by row (and rows on different threads) with the same outcome.
struct RowSeeds {
  std::vector<size_t> first;
  std::vector<int32_t> seeds;
};

void FindWindows(const SLIC& slic, const std::vector<double>& seedL,
                 const std::vector<double>& seedA, const std::vector<double>& seedB,
                 const std::vector<double>& seedX, const std::vector<double>& seedY,
                 const int32_t& step, std::vector<SeedWindow>& windows, RowSeeds& rows) {
  const size_t seedCount = windows.size();
  const auto rowCount = static_cast<size_t>(slic.height);
  rows.first.assign(rowCount + 1, 0);
  for (size_t n = 0; n < seedCount; ++n) {
    SeedWindow& w = windows[n];
    w.l = seedL[n];
    w.a = seedA[n];
    w.b = seedB[n];
    w.x = seedX[n];
    w.y = seedY[n];
    SLIC::SearchWindow(w.y, step, slic.height, w.y1, w.y2);
    SLIC::SearchWindow(w.x, step, slic.width, w.x1, w.x2);
    // An empty range on either axis offers nothing; it is left out of every row.
    if (w.x1 >= w.x2 || w.y1 >= w.y2) {
      w.y2 = w.y1;
    }
    for (int32_t y = w.y1; y < w.y2; ++y) {
      ++rows.first[static_cast<size_t>(y) + 1];
    }
  }
  for (size_t y = 0; y < rowCount; ++y) {
    rows.first[y + 1] += rows.first[y];
  }
  rows.seeds.resize(rows.first[rowCount]);
  std::vector<size_t> next(rows.first.begin(), rows.first.end() - 1);
  for (size_t n = 0; n < seedCount; ++n) {
    for (int32_t y = windows[n].y1; y < windows[n].y2; ++y) {
      rows.seeds[next[static_cast<size_t>(y)]++] = static_cast<int32_t>(n);
    }
  }
}

#if defined(__SSE2__)
// Offers the pixels of [seed.x1, seed.x2) to the seed two at a time and returns the first
// column left for the scalar loop. Each lane performs the scalar loop's operations in the
// scalar loop's order, and every SSE2 double operation rounds like its scalar counterpart,
// so the distances, and with them the labels, agree to the bit.
int32_t AssignPixelPairs(const SeedWindow& seed, int32_t seedNumber, double dYSquared, double positionWeight,
                         const double* rowL, const double* rowA, const double* rowB, double* best,
                         int32_t* rowLabels) {
  int32_t x = seed.x1;
  const __m128d seedL = _mm_set1_pd(seed.l);
  const __m128d seedA = _mm_set1_pd(seed.a);
  const __m128d seedB = _mm_set1_pd(seed.b);
  const __m128d seedX = _mm_set1_pd(seed.x);
  const __m128d rowTerm = _mm_set1_pd(dYSquared);
  const __m128d weight = _mm_set1_pd(positionWeight);
  const __m128i number = _mm_set1_epi32(seedNumber);
  for (; x + 2 <= seed.x2; x += 2) {
    const __m128d dL = _mm_sub_pd(_mm_loadu_pd(rowL + x), seedL);
    const __m128d dA = _mm_sub_pd(_mm_loadu_pd(rowA + x), seedA);
    const __m128d dB = _mm_sub_pd(_mm_loadu_pd(rowB + x), seedB);
    const __m128d dX = _mm_sub_pd(_mm_cvtepi32_pd(_mm_set_epi32(0, 0, x + 1, x)), seedX);
    const __m128d colour =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(dL, dL), _mm_mul_pd(dA, dA)), _mm_mul_pd(dB, dB));
    const __m128d position = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(dX, dX), rowTerm), weight);
    const __m128d distance = _mm_add_pd(colour, position);
    const __m128d current = _mm_loadu_pd(best + x);
    // All ones where strictly closer; false for NaN, like the scalar comparison.
    const __m128d closer = _mm_cmplt_pd(distance, current);
    _mm_storeu_pd(best + x,
                  _mm_or_pd(_mm_and_pd(closer, distance), _mm_andnot_pd(closer, current)));
    // The two 64-bit masks narrowed to the two 32-bit label lanes.
    const __m128i labelMask =
        _mm_shuffle_epi32(_mm_castpd_si128(closer), _MM_SHUFFLE(2, 0, 2, 0));
    auto* const labelPair = reinterpret_cast<__m128i*>(rowLabels + x);
    const __m128i oldLabels = _mm_loadl_epi64(labelPair);
    _mm_storel_epi64(labelPair, _mm_or_si128(_mm_and_si128(labelMask, number),
                                             _mm_andnot_si128(labelMask, oldLabels)));
  }
  return x;
}
#endif

// Offers row y of the image to every seed whose window covers it, in ascending seed number;
// a pixel moves only if strictly closer. rowDistance holds the row's best distances: a pixel's
// distance is only compared within the round, and all its comparisons happen here.
void AssignRow(const SLIC& slic, int32_t y, const std::vector<SeedWindow>& windows,
               const RowSeeds& rows, double positionWeight, std::vector<int32_t>& labels,
               std::vector<double>& rowDistance) {
  std::fill(rowDistance.begin(), rowDistance.end(), kFarthest);
  const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(slic.width);
  const double* const rowL = slic.planeL.data() + rowStart;
  const double* const rowA = slic.planeA.data() + rowStart;
  const double* const rowB = slic.planeB.data() + rowStart;
  int32_t* const rowLabels = labels.data() + rowStart;
  double* const best = rowDistance.data();
  const size_t end = rows.first[static_cast<size_t>(y) + 1];
  for (size_t s = rows.first[static_cast<size_t>(y)]; s < end; ++s) {
    const int32_t seedNumber = rows.seeds[s];
    // Copied out, so that the stores below cannot be taken to change them.
    const SeedWindow seed = windows[static_cast<size_t>(seedNumber)];
    const double dY = y - seed.y;
    const double dYSquared = dY * dY;
    int32_t x = seed.x1;
#if defined(__SSE2__)
    if (schedule::kPairedSegmenterDistances) {
      x = AssignPixelPairs(seed, seedNumber, dYSquared, positionWeight, rowL, rowA, rowB, best, rowLabels);
    }
#endif
    for (; x < seed.x2; ++x) {
      const double dL = rowL[x] - seed.l;
      const double dA = rowA[x] - seed.a;
      const double dB = rowB[x] - seed.b;
      const double dX = x - seed.x;
      const double distance = dL * dL + dA * dA + dB * dB + (dX * dX + dYSquared) * positionWeight;
      if (distance < best[x]) {
        best[x] = distance;
        rowLabels[x] = seedNumber;
      }
    }
  }
}

// Adds every pixel whose seed lies in [firstSeed, endSeed) to that seed's sums, in row-major
// order. A pixel that no window has reached yet (label −1) belongs to none and is left out.
// Each seed's sums see exactly the additions, in exactly the order, of one pass over the whole
// image, so seed ranges can be summed on different threads. While consecutive pixels share a
// seed the running sums stay in registers; that changes where a value is kept, not its bits.
void AccumulateMembers(const SLIC& slic, const std::vector<int32_t>& labels, size_t firstSeed,
                       size_t endSeed, SeedSums& sums) {
  const auto seedRange = endSeed - firstSeed;
  size_t current = 0;
  bool open = false;
  double l = 0.0;
  double a = 0.0;
  double b = 0.0;
  double x = 0.0;
  double y = 0.0;
  double members = 0.0;
  const auto flush = [&]() {
    if (open) {
      sums.sumL[current] = l;
      sums.sumA[current] = a;
      sums.sumB[current] = b;
      sums.sumX[current] = x;
      sums.sumY[current] = y;
      sums.memberCount[current] = members;
    }
  };
  size_t i = 0;
  for (int32_t r = 0; r < slic.height; ++r) {
    for (int32_t c = 0; c < slic.width; ++c, ++i) {
      const auto k = static_cast<size_t>(labels[i]);
      // Unsigned: −1 wraps to the top and falls outside every range.
      if (k - firstSeed >= seedRange) {
        continue;
      }
      if (!open || k != current) {
        flush();
        current = k;
        open = true;
        l = sums.sumL[k];
        a = sums.sumA[k];
        b = sums.sumB[k];
        x = sums.sumX[k];
        y = sums.sumY[k];
        members = sums.memberCount[k];
      }
      l += slic.planeL[i];
      a += slic.planeA[i];
      b += slic.planeB[i];
      x += c;
      y += r;
      members += 1.0;
    }
  }
  flush();
}

// Means as products with the reciprocal count. A seed without pixels divides by 1 and so moves
// to (0, 0) with colour (0, 0, 0); it stays in the table and competes in the next round.
void MoveSeedsToMeans(SeedSums& sums, std::vector<double>& seedL, std::vector<double>& seedA,
                      std::vector<double>& seedB, std::vector<double>& seedX,
                      std::vector<double>& seedY) {
  const size_t seedCount = sums.memberCount.size();
  for (size_t k = 0; k < seedCount; ++k) {
    if (sums.memberCount[k] <= 0.0) {
      sums.memberCount[k] = 1.0;
    }
    sums.inverseCount[k] = 1.0 / sums.memberCount[k];
  }
  for (size_t k = 0; k < seedCount; ++k) {
    seedL[k] = sums.sumL[k] * sums.inverseCount[k];
    seedA[k] = sums.sumA[k] * sums.inverseCount[k];
    seedB[k] = sums.sumB[k] * sums.inverseCount[k];
    seedX[k] = sums.sumX[k] * sums.inverseCount[k];
    seedY[k] = sums.sumY[k] * sums.inverseCount[k];
  }
}

}  // namespace

double SLIC::PositionWeight(const int32_t& step, const double& compactness) {
  const double ratio = static_cast<double>(step) / compactness;
  return 1.0 / (ratio * ratio);
}

void SLIC::SearchWindow(const double& centre, const int32_t& step, int32_t limit, int32_t& low,
                        int32_t& high) {
  const double s = step;
  const double lower = centre - s;
  const double upper = centre + s;
  low = static_cast<int32_t>(lower > 0.0 ? lower : 0.0);
  high = static_cast<int32_t>(upper < limit ? upper : static_cast<double>(limit));
}

void SLIC::ClusterPixels(std::vector<double>& seedL, std::vector<double>& seedA,
                         std::vector<double>& seedB, std::vector<double>& seedX,
                         std::vector<double>& seedY, std::vector<int32_t>& labels,
                         const int32_t& step, const double& compactness) {
  const size_t seedCount = seedL.size();
  assert(seedA.size() == seedCount && seedB.size() == seedCount && seedX.size() == seedCount &&
         seedY.size() == seedCount);
  assert(labels.size() == planeL.size());
  const double positionWeight = PositionWeight(step, compactness);
  SeedSums sums(seedCount);
  std::vector<SeedWindow> windows(seedCount);
  RowSeeds rows;
  // Blocks small enough to share the work, large enough that a small image stays on one
  // thread. Every thread of the update reads the whole label map, so it needs a large image.
  const auto rowCount = static_cast<size_t>(height);
  const size_t pixelCount = labels.size();
  const size_t rowsPerBlock =
      width > 0 ? std::max<size_t>(1, schedule::kSegmenterPixelsPerBlock / static_cast<size_t>(width)) : 1;
  const size_t seedsPerBlock = pixelCount >= 2 * schedule::kSegmenterPixelsPerBlock ? 1 : seedCount;

  for (int32_t iteration = 0; iteration < kClusterIterations; ++iteration) {
    FindWindows(*this, seedL, seedA, seedB, seedX, seedY, step, windows, rows);
    // Rows are independent of each other. Labels are not reset: a pixel outside every window
    // keeps its previous seed.
    threads_.For(rowCount, rowsPerBlock, [&](size_t firstRow, size_t endRow) {
      std::vector<double> rowDistance(static_cast<size_t>(width));
      for (size_t y = firstRow; y < endRow; ++y) {
        AssignRow(*this, static_cast<int32_t>(y), windows, rows, positionWeight, labels,
                  rowDistance);
      }
    });
    sums.Clear();
    threads_.For(seedCount, seedsPerBlock, [&](size_t firstSeed, size_t endSeed) {
      AccumulateMembers(*this, labels, firstSeed, endSeed, sums);
    });
    MoveSeedsToMeans(sums, seedL, seedA, seedB, seedX, seedY);
  }
}

}  // namespace decolorize

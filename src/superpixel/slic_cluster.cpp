// The clustering rounds: every pixel goes to the nearest seed whose window holds it, then every
// seed moves to the mean colour and position of its pixels, kClusterIterations times.
//
// Distance between pixel i and seed n, compared squared and never square-rooted:
//   D = ((dL² + dA²) + dB²) + (dX² + dY²) × positionWeight,
//   positionWeight = 1 / (step / compactness)².
// Ties keep the lower-numbered seed (strict comparison, seeds visited in order).
//
// ClusterPixelsLiteral (slic_cluster_literal.cpp) walks seed by seed for the assignment and
// pixel by pixel for the update. This form reorders that work without changing a bit:
// - The assignment goes row by row, each row offered its covering seeds in ascending number,
//   so every pixel meets the same seeds in the same order as in a seed-by-seed walk, and the
//   distances of a row are computed several pixels per vector (slic_assign_simd.cpp says why
//   the lanes round as the scalar code does).
// - When a row has met all its seeds its labels are final for the round, so its pixels are
//   added to the seeds' sums at once, while the row is still in the cache.
// - Each seed's sums are built in row-major pixel order from 0, never combined from partial
//   sums, because floating-point sums in another order differ. The image is cut into bands of
//   rows, one per thread; a band's thread sums the band's pixels, each seed from 0. For a seed
//   whose pixels all lie in one band, or that first occurs in band b, those are exactly the
//   first additions of the row-major order: the sums of its first band are its sums so far.
//   Afterwards the later bands' pixels of seeds that occurred in an earlier band are added to
//   those sums, row after row and, for a seed in several later bands, band after band: the
//   remaining additions in the same order. Only the rows of a band that hold such a pixel are
//   read again, typically the first seed step or two of the band. Where the bands are cut
//   therefore changes no sum, and each round cuts them anew where the last round's times say
//   that the threads will finish together (core/band_balance.h).
// Each thread thus reads a band of the label map and the planes once per round, not the whole
// image, and the bands' summing overlaps with their assignment. Where the colour index stands
// in for the planes, each row's values are filled in from it once for the row's assignment and
// its sums (and once more for a row that the joining of the bands reads again).
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/band_balance.h"
#include "core/schedule.h"
#include "superpixel/integer_sums.h"
#include "superpixel/slic.h"
#include "superpixel/slic_assign_simd.h"

namespace decolorize {
namespace {

// Starting distance of every pixel in a round: any real distance beats it.
constexpr double kFarthest = std::numeric_limits<double>::max();

// The rounds work on a 32-bit label map (−1 for a pixel no window has reached yet) or, where
// every seed number fits, on a 16-bit one (SLIC::kNoCompactLabel for such a pixel), which
// halves the map at the segmenter's peak. Both hold the same labels.
int32_t LabelOf(int32_t label) { return label; }
int32_t LabelOf(uint16_t label) { return label == SLIC::kNoCompactLabel ? -1 : static_cast<int32_t>(label); }

// Running sums of one update, one entry per seed.
struct SeedSums {
  explicit SeedSums(size_t seedCount)
      : sumL(seedCount), sumA(seedCount), sumB(seedCount), sumX(seedCount), sumY(seedCount),
        memberCount(seedCount) {}

  void Clear() {
    std::fill(sumL.begin(), sumL.end(), 0.0);
    std::fill(sumA.begin(), sumA.end(), 0.0);
    std::fill(sumB.begin(), sumB.end(), 0.0);
    std::fill(sumX.begin(), sumX.end(), 0.0);
    std::fill(sumY.begin(), sumY.end(), 0.0);
    std::fill(memberCount.begin(), memberCount.end(), 0.0);
  }

  void CopyEntry(const SeedSums& from, size_t k) {
    sumL[k] = from.sumL[k];
    sumA[k] = from.sumA[k];
    sumB[k] = from.sumB[k];
    sumX[k] = from.sumX[k];
    sumY[k] = from.sumY[k];
    memberCount[k] = from.memberCount[k];
  }

  std::vector<double> sumL, sumA, sumB, sumX, sumY;
  std::vector<double> memberCount;
};

// For every row, the seeds whose window covers it, in ascending seed number: the seeds of row y
// are seeds[first[y]] .. seeds[first[y + 1] - 1]. A pixel is offered exactly the seeds whose
// window holds it, in the same order as when the seeds are walked one by one, so the image can
// be assigned row by row (and rows on different threads) with the same outcome.
struct RowSeeds {
  std::vector<size_t> first;
  std::vector<int32_t> seeds;
  std::vector<size_t> next;  // filling position per row, kept between rounds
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
  rows.next.assign(rows.first.begin(), rows.first.end() - 1);
  for (size_t n = 0; n < seedCount; ++n) {
    for (int32_t y = windows[n].y1; y < windows[n].y2; ++y) {
      rows.seeds[rows.next[static_cast<size_t>(y)]++] = static_cast<int32_t>(n);
    }
  }
}

// Offers row y of the image to every seed whose window covers it, in ascending seed number;
// a pixel moves only if strictly closer. rowDistance holds the row's best distances: a pixel's
// distance is only compared within the round, and all its comparisons happen here.
void OfferRowToSeeds(const SLIC::LabRow& lab, int32_t y, const std::vector<SeedWindow>& windows,
                     const RowSeeds& rows, double positionWeight, int64_t* rowLabels,
                     std::vector<double>& rowDistance) {
  std::fill(rowDistance.begin(), rowDistance.end(), kFarthest);
  AssignmentRow row;
  row.y = y;
  row.l = lab.l;
  row.a = lab.a;
  row.b = lab.b;
  row.best = rowDistance.data();
  row.labels = rowLabels;
  const size_t first = rows.first[static_cast<size_t>(y)];
  const size_t end = rows.first[static_cast<size_t>(y) + 1];
  AssignRowToSeeds(row, windows.data(), rows.seeds.data() + first, end - first, positionWeight,
                   schedule::kVectorSegmenterDistances);
}

// A label of the assignment's 64-bit row as either map holds it.
void StoreLabel(int64_t label, int32_t& stored) { stored = static_cast<int32_t>(label); }
// −1 truncates to kNoCompactLabel and every seed number below it to itself, so the row is
// narrowed without a branch.
static_assert(SLIC::kNoCompactLabel == 0xFFFFu, "-1 must truncate to the 16-bit map's mark");
void StoreLabel(int64_t label, uint16_t& stored) { stored = static_cast<uint16_t>(label); }

// The assignment of row y of a label map; returns the map's row. The distances work on a row
// of 64-bit labels, one lane per distance lane: the map's row is widened into rowLabels for
// them and narrowed back.
template <typename Label>
const Label* AssignRow(const SLIC& slic, const SLIC::LabRow& lab, int32_t y, const std::vector<SeedWindow>& windows,
                       const RowSeeds& rows, double positionWeight, Label* labels, std::vector<double>& rowDistance,
                       std::vector<int64_t>& rowLabels) {
  Label* const mapRow = labels + static_cast<size_t>(y) * static_cast<size_t>(slic.width);
  for (size_t c = 0; c < rowLabels.size(); ++c) rowLabels[c] = LabelOf(mapRow[c]);
  OfferRowToSeeds(lab, y, windows, rows, positionWeight, rowLabels.data(), rowDistance);
  for (size_t c = 0; c < rowLabels.size(); ++c) StoreLabel(rowLabels[c], mapRow[c]);
  return mapRow;
}

// A run of consecutive pixels of one row that belong to one seed: columns [begin, end).
struct MemberRun {
  int32_t begin;
  int32_t end;
  size_t seed;
};

// The first column from begin + 1 on whose label differs from that of begin, or width. Eight
// bytes of labels are compared at a time with the label repeated: a run is most often a seed's
// whole window, tens to hundreds of pixels.
template <typename Label>
int32_t RunEnd(const Label* rowLabels, int32_t begin, int32_t width) {
  using Bits = std::make_unsigned_t<Label>;
  constexpr int32_t kPerWord = static_cast<int32_t>(sizeof(uint64_t) / sizeof(Label));
  const Label value = rowLabels[begin];
  uint64_t repeated = 0;
  for (int32_t k = 0; k < kPerWord; ++k) {
    repeated |= static_cast<uint64_t>(static_cast<Bits>(value)) << (k * 8 * static_cast<int32_t>(sizeof(Label)));
  }
  int32_t end = begin + 1;
  while (width - end >= kPerWord) {
    uint64_t word = 0;
    std::memcpy(&word, rowLabels + end, sizeof(word));
    if (word != repeated) break;
    end += kPerWord;
  }
  while (end < width && rowLabels[end] == value) ++end;
  return end;
}

// The runs of row y whose seed is accepted, in column order, into runs. A pixel that no window
// has reached yet (label −1) belongs to none and is left out. accept(k) is asked at least once
// for every run of seed k, and may be asked again.
template <typename Label, typename Accept>
void FindMemberRuns(int32_t width, const Label* rowLabels, const Accept& accept, std::vector<MemberRun>& runs) {
  runs.clear();
  int32_t c = 0;
  while (c < width) {
    const int32_t label = LabelOf(rowLabels[c]);
    const int32_t end = RunEnd(rowLabels, c, width);
    if (label >= 0 && accept(static_cast<size_t>(label))) {
      runs.push_back(MemberRun{c, end, static_cast<size_t>(label)});
    }
    c = end;
  }
}

// The L*, a* and b* sums of one seed while a run of its pixels is added, held in registers.
struct ColourSums {
  ColourSums(const SeedSums& sums, size_t k) : l(sums.sumL[k]), a(sums.sumA[k]), b(sums.sumB[k]) {}
  void Add(const SLIC::LabRow& lab, int32_t c) {
    l += lab.l[c];
    a += lab.a[c];
    b += lab.b[c];
  }
  void AddColumns(const SLIC::LabRow& lab, int32_t begin, int32_t end) {
    for (int32_t c = begin; c < end; ++c) Add(lab, c);
  }
  void Store(SeedSums& sums, size_t k) const {
    sums.sumL[k] = l;
    sums.sumA[k] = a;
    sums.sumB[k] = b;
  }
  double l, a, b;
};

// The columns, the row and the count of a run's pixels, added to its seed's sums.
void AddRunPositions(const MemberRun& run, int32_t y, SeedSums& sums) {
  const int64_t length = run.end - run.begin;
  sums.sumX[run.seed] = AddIntegerRun(sums.sumX[run.seed], run.begin, 1, length);
  sums.sumY[run.seed] = AddIntegerRun(sums.sumY[run.seed], y, 0, length);
  sums.memberCount[run.seed] = AddIntegerRun(sums.memberCount[run.seed], 1, 0, length);
}

// Adds the pixels of row y whose seed is accepted to that seed's sums, in column order (see
// FindMemberRuns). Each seed's additions keep their order; those of different seeds are
// independent of each other, so two neighbouring runs of different seeds are added side by
// side, pixel for pixel, which lets the two seeds' additions overlap in time. The positions
// and counts are whole numbers and are added a run at a time (superpixel/integer_sums.h).
template <typename Label, typename Accept>
void AddRowMembers(const SLIC& slic, const SLIC::LabRow& lab, const Label* rowLabels, int32_t y, SeedSums& sums,
                   const Accept& accept, std::vector<MemberRun>& runs) {
  FindMemberRuns(slic.width, rowLabels, accept, runs);
  size_t r = 0;
  while (r < runs.size()) {
    const MemberRun& first = runs[r];
    if (r + 1 == runs.size() || runs[r + 1].seed == first.seed) {
      ColourSums one(sums, first.seed);
      one.AddColumns(lab, first.begin, first.end);
      one.Store(sums, first.seed);
      AddRunPositions(first, y, sums);
      r += 1;
      continue;
    }
    const MemberRun& second = runs[r + 1];
    ColourSums one(sums, first.seed);
    ColourSums two(sums, second.seed);
    const int32_t together = std::min(first.end - first.begin, second.end - second.begin);
    for (int32_t t = 0; t < together; ++t) {
      one.Add(lab, first.begin + t);
      two.Add(lab, second.begin + t);
    }
    one.AddColumns(lab, first.begin + together, first.end);
    two.AddColumns(lab, second.begin + together, second.end);
    one.Store(sums, first.seed);
    two.Store(sums, second.seed);
    AddRunPositions(first, y, sums);
    AddRunPositions(second, y, sums);
    r += 2;
  }
}

// One row's values filled in from the colour index, where the segmenter holds one.
struct LabScratch {
  explicit LabScratch(const SLIC& slic)
      : l(RowLength(slic)), a(RowLength(slic)), b(RowLength(slic)) {}
  static size_t RowLength(const SLIC& slic) { return slic.colourIndex.Empty() ? 0 : static_cast<size_t>(slic.width); }
  SLIC::LabRow Row(const SLIC& slic, int32_t y) { return slic.RowOfLab(y, l.data(), a.data(), b.data()); }
  std::vector<double> l, a, b;
};

// Rows [firstRow, endRow), assigned and summed by one thread in a round.
struct Band {
  Band(const SLIC& slic, size_t seedCount, int32_t firstRowOfBand, int32_t endRowOfBand)
      : firstRow(firstRowOfBand), endRow(endRowOfBand), sums(seedCount), seedFirstRow(seedCount),
        seedLastRow(seedCount), rowDistance(static_cast<size_t>(slic.width)),
        rowLabels(static_cast<size_t>(slic.width)), lab(slic) {}

  int32_t firstRow;
  int32_t endRow;
  double seconds = 0.0;  // that the band's assignment and sums took in the last round
  SeedSums sums;  // of the band's pixels alone, every seed's from 0
  // First and last row of the band that holds a pixel of the seed; −1 for none.
  std::vector<int32_t> seedFirstRow;
  std::vector<int32_t> seedLastRow;
  std::vector<double> rowDistance;
  std::vector<int64_t> rowLabels;  // the map's row, widened for the assignment
  std::vector<MemberRun> runs;     // the row's runs of pixels of one seed
  LabScratch lab;
};

// One round's assignment of a band and the sums of its pixels.
template <typename Label>
void AssignAndSumBand(const SLIC& slic, const std::vector<SeedWindow>& windows, const RowSeeds& rows,
                      double positionWeight, Label* labels, Band& band) {
  band.sums.Clear();
  std::fill(band.seedFirstRow.begin(), band.seedFirstRow.end(), -1);
  for (int32_t y = band.firstRow; y < band.endRow; ++y) {
    const SLIC::LabRow lab = band.lab.Row(slic, y);
    const Label* rowLabels = AssignRow(slic, lab, y, windows, rows, positionWeight, labels, band.rowDistance,
                                       band.rowLabels);
    AddRowMembers(slic, lab, rowLabels, y, band.sums, [&](size_t k) {
      if (band.seedFirstRow[k] < 0) band.seedFirstRow[k] = y;
      band.seedLastRow[k] = y;
      return true;
    }, band.runs);
  }
}

// The row-major sums of every seed from the bands' own sums: each seed's sums so far are those
// of the first band it occurs in, and the later bands' pixels of such seeds are added to them
// band after band, row after row. A seed that occurs nowhere keeps sums of 0.
//
// The later bands add to different seeds as long as no seed occurs in more than two bands
// (then each seed has at most one band to add), and they go to threads; otherwise the bands
// are taken one after the other, so that a seed's additions keep the bands' order.
template <typename Label>
void JoinBands(const SLIC& slic, const Label* labels, const ThreadSplitter& threads, const std::vector<Band>& bands,
               std::vector<int32_t>& firstBand, SeedSums& sums) {
  constexpr int32_t kNoBand = std::numeric_limits<int32_t>::max();
  const size_t seedCount = firstBand.size();
  sums.Clear();
  size_t mostBands = 0;
  for (size_t k = 0; k < seedCount; ++k) {
    firstBand[k] = kNoBand;
    size_t bandsOfSeed = 0;
    for (size_t b = 0; b < bands.size(); ++b) {
      if (bands[b].seedFirstRow[k] < 0) continue;
      if (bandsOfSeed++ == 0) {
        firstBand[k] = static_cast<int32_t>(b);
        sums.CopyEntry(bands[b].sums, k);
      }
    }
    mostBands = std::max(mostBands, bandsOfSeed);
  }
  const auto addBand = [&](size_t b) {
    const auto band = static_cast<int32_t>(b);
    // The rows of the band that can hold a pixel of a seed met in an earlier band.
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = -1;
    for (size_t k = 0; k < seedCount; ++k) {
      if (bands[b].seedFirstRow[k] >= 0 && firstBand[k] < band) {
        lowest = std::min(lowest, bands[b].seedFirstRow[k]);
        highest = std::max(highest, bands[b].seedLastRow[k]);
      }
    }
    LabScratch lab(slic);
    std::vector<MemberRun> runs;
    for (int32_t y = lowest; y <= highest; ++y) {
      AddRowMembers(slic, lab.Row(slic, y), labels + static_cast<size_t>(y) * static_cast<size_t>(slic.width), y,
                    sums, [&](size_t k) { return firstBand[k] < band; }, runs);
    }
  };
  if (bands.size() < 2) return;
  if (mostBands <= 2) {
    threads.For(bands.size() - 1, 1, [&](size_t begin, size_t end) {
      for (size_t b = begin; b < end; ++b) addBand(b + 1);
    });
  } else {
    for (size_t b = 1; b < bands.size(); ++b) addBand(b);
  }
}

// Means as products with the reciprocal count. A seed without pixels divides by 1 and so moves
// to (0, 0) with colour (0, 0, 0); it stays in the table and competes in the next round.
void MoveSeedsToMeans(SeedSums& sums, std::vector<double>& inverseCount, std::vector<double>& seedL,
                      std::vector<double>& seedA, std::vector<double>& seedB, std::vector<double>& seedX,
                      std::vector<double>& seedY) {
  const size_t seedCount = sums.memberCount.size();
  for (size_t k = 0; k < seedCount; ++k) {
    if (sums.memberCount[k] <= 0.0) {
      sums.memberCount[k] = 1.0;
    }
    inverseCount[k] = 1.0 / sums.memberCount[k];
  }
  for (size_t k = 0; k < seedCount; ++k) {
    seedL[k] = sums.sumL[k] * inverseCount[k];
    seedA[k] = sums.sumA[k] * inverseCount[k];
    seedB[k] = sums.sumB[k] * inverseCount[k];
    seedX[k] = sums.sumX[k] * inverseCount[k];
    seedY[k] = sums.sumY[k] * inverseCount[k];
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

namespace {

// Moves the cuts between the bands to where the last round's times share the rows' cost
// equally. No band gets fewer rows than a seed's window spans (2 step + 1), nor than half the
// bands' equal height (but never more than that height): a seed whose pixels lie in its window
// then still meets at most two bands, the case in which JoinBands can join them on threads.
void RecutBands(size_t rowsPerBand, int32_t step, std::vector<Band>& bands) {
  if (bands.size() < 2) return;
  std::vector<size_t> bounds;
  std::vector<double> seconds;
  for (const Band& band : bands) {
    bounds.push_back(static_cast<size_t>(band.firstRow));
    seconds.push_back(band.seconds);
  }
  bounds.push_back(static_cast<size_t>(bands.back().endRow));
  const size_t window = step > 0 ? 2 * static_cast<size_t>(step) + 1 : 1;
  const size_t least = std::min(rowsPerBand, std::max(window, rowsPerBand / 2));
  const std::vector<size_t> balanced = BalanceBands(bounds, seconds, least);
  for (size_t b = 0; b < bands.size(); ++b) {
    bands[b].firstRow = static_cast<int32_t>(balanced[b]);
    bands[b].endRow = static_cast<int32_t>(balanced[b + 1]);
  }
}

// kClusterIterations rounds on either label map, told to roundDone when set.
template <typename Label>
void ClusterRounds(const SLIC& slic, const ThreadSplitter& threads, const SLIC::RoundDone& roundDone,
                   std::vector<double>& seedL, std::vector<double>& seedA, std::vector<double>& seedB,
                   std::vector<double>& seedX, std::vector<double>& seedY, Label* labels, const int32_t& step,
                   const double& compactness) {
  const size_t seedCount = seedL.size();
  assert(seedA.size() == seedCount && seedB.size() == seedCount && seedX.size() == seedCount &&
         seedY.size() == seedCount);
  const double positionWeight = SLIC::PositionWeight(step, compactness);
  const int32_t width = slic.width;
  const int32_t height = slic.height;

  // Bands large enough that a small image stays on one thread, at most one per thread, of
  // equal heights (the work of a row is about the same everywhere). An empty image has none.
  const size_t rowCount = width > 0 && height > 0 ? static_cast<size_t>(height) : 0;
  const size_t rowsPerBlock =
      width > 0 ? std::max<size_t>(1, schedule::kSegmenterPixelsPerBlock / static_cast<size_t>(width)) : 1;
  const size_t bandLimit =
      std::min(static_cast<size_t>(threads.Threads()), (rowCount + rowsPerBlock - 1) / rowsPerBlock);
  const size_t rowsPerBand = bandLimit > 0 ? (rowCount + bandLimit - 1) / bandLimit : 1;
  const size_t bandCount = (rowCount + rowsPerBand - 1) / rowsPerBand;
  std::vector<Band> bands;
  bands.reserve(bandCount);
  for (size_t b = 0; b < bandCount; ++b) {
    bands.emplace_back(slic, seedCount, static_cast<int32_t>(b * rowsPerBand),
                       static_cast<int32_t>(std::min(rowCount, (b + 1) * rowsPerBand)));
  }
  SeedSums sums(seedCount);
  std::vector<double> inverseCount(seedCount);
  std::vector<int32_t> firstBand(seedCount);
  std::vector<SeedWindow> windows(seedCount);
  RowSeeds rows;

  if (roundDone) roundDone(0);
  for (int32_t iteration = 0; iteration < SLIC::kClusterIterations; ++iteration) {
    FindWindows(slic, seedL, seedA, seedB, seedX, seedY, step, windows, rows);
    // Rows are independent of each other in the assignment. Labels are not reset: a pixel
    // outside every window keeps its previous seed.
    threads.For(bandCount, 1, [&](size_t firstBandIndex, size_t endBandIndex) {
      for (size_t b = firstBandIndex; b < endBandIndex; ++b) {
        const auto start = std::chrono::steady_clock::now();
        AssignAndSumBand(slic, windows, rows, positionWeight, labels, bands[b]);
        bands[b].seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
    });
    JoinBands(slic, labels, threads, bands, firstBand, sums);
    MoveSeedsToMeans(sums, inverseCount, seedL, seedA, seedB, seedX, seedY);
    RecutBands(rowsPerBand, step, bands);
    if (roundDone) roundDone(iteration + 1);
  }
}

}  // namespace

void SLIC::ClusterPixels(std::vector<double>& seedL, std::vector<double>& seedA,
                         std::vector<double>& seedB, std::vector<double>& seedX,
                         std::vector<double>& seedY, std::vector<int32_t>& labels,
                         const int32_t& step, const double& compactness) {
  assert(labels.size() == (colourIndex.Empty() ? planeL.size() : colourIndex.ranks.size()));
  ClusterRounds(*this, threads_, roundDone_, seedL, seedA, seedB, seedX, seedY, labels.data(), step, compactness);
}

void SLIC::ClusterPixelsCompact(std::vector<double>& seedL, std::vector<double>& seedA,
                                std::vector<double>& seedB, std::vector<double>& seedX,
                                std::vector<double>& seedY, large_pages::UninitialisedVector<uint16_t>& labels,
                                const int32_t& step, const double& compactness) {
  assert(labels.size() == (colourIndex.Empty() ? planeL.size() : colourIndex.ranks.size()));
  assert(seedL.size() <= kNoCompactLabel);
  ClusterRounds(*this, threads_, roundDone_, seedL, seedA, seedB, seedX, seedY, labels.data(), step, compactness);
}

}  // namespace decolorize

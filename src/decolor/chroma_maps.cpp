// The fast form of the chroma maps. The sums are the literal form's to the bit: only where
// the values are kept and which thread computes them differ.
#include "decolor/chroma_maps.h"

#include <cmath>
#include <cstddef>
#include <algorithm>
#include <limits>
#include <vector>

#include "core/schedule.h"

namespace decolorize {

namespace {

// A centre column whose fractional part lies this close to 0 or 1 (but is not 0) takes the
// literal lookup. Centres are ratios of integer sums to pixel counts, so in practice this
// never happens; the guard only keeps the closed form exact by construction.
constexpr double kIndexMargin = 1e-6;

// Per even column of one even row: the pixel's a and b, and its three running sums.
struct FullSums {
  explicit FullSums(size_t evenColumns)
      : pixelA(evenColumns), pixelB(evenColumns), a(evenColumns), b(evenColumns), weight(evenColumns) {}
  std::vector<double> pixelA, pixelB, a, b, weight;
};

// The weight table with every row split by parity: its even-indexed entries first, then
// its odd-indexed ones, the same values in another place.
class ParityWeights {
 public:
  ParityWeights(const SpatialWeights& weights, const ThreadSplitter& threads)
      : rows_(static_cast<size_t>(weights.rows)), side_(static_cast<size_t>(weights.columns)),
        evenHalf_((side_ + 1) / 2), split_(rows_ * side_) {
    threads.For(rows_, schedule::kWeightRowsPerBlock, [&](size_t begin, size_t end) {
      for (size_t r = begin; r < end; ++r) {
        const double* row = weights.Row(r);
        double* out = split_.data() + r * side_;
        for (size_t idx = 0; idx < side_; ++idx) out[(idx & 1) ? evenHalf_ + idx / 2 : idx / 2] = row[idx];
      }
    });
  }
  // Where entry [row][index] of the table lies; the entries [row][index - 2], [row][index - 4], ...
  // lie just before it, and [row][index + 2], ... just after it.
  const double* Run(size_t row, size_t index) const {
    return split_.data() + row * side_ + ((index & 1) ? evenHalf_ : 0) + index / 2;
  }

 private:
  size_t rows_;
  size_t side_;
  size_t evenHalf_;
  std::vector<double> split_;
};

// Where one superpixel reads its weights along an even row: the table row for the row
// distance, and either the two parity runs left and right of its centre column or, for a
// centre too close to a whole column, the literal lookup.
struct SuperpixelRun {
  const double* tableRow;
  const double* leftRun;   // entry for the even column 2 jj is leftRun[-jj]
  const double* rightRun;  // entry for 2 jj is rightRun[jj - leftCount]
  size_t leftCount;        // even columns left of the centre
  bool literal;
  double centerColumn;
  double meanA;
  double meanB;
};

SuperpixelRun RunOfSuperpixel(const SpatialWeights& weights, const ParityWeights& parity, size_t i,
                              const SuperpixelStats& superpixel, size_t evenColumns) {
  SuperpixelRun run{};
  const auto tableRow = static_cast<size_t>(
      static_cast<int32_t>(std::fabs(static_cast<double>(i) - superpixel.centerRow)));
  run.tableRow = weights.Row(tableRow);
  run.centerColumn = superpixel.centerColumn;
  run.meanA = superpixel.meanA;
  run.meanB = superpixel.meanB;
  const double floorColumn = std::floor(superpixel.centerColumn);
  const double fraction = superpixel.centerColumn - floorColumn;
  // trunc(|j - c|) without a conversion per pixel: floor(c) - j left of the centre and
  // j - ceil(c) from it on. The rounding of j - c is far below kIndexMargin, so it cannot
  // carry the difference across a whole number and both forms agree with the lookup. A
  // centre closer than that to a whole column takes the literal lookup instead.
  run.literal = fraction != 0.0 && (fraction < kIndexMargin || fraction > 1.0 - kIndexMargin);
  const auto low = static_cast<size_t>(floorColumn);
  const size_t high = fraction == 0.0 ? low : low + 1;
  // Even columns step the index by 2, so each side of the centre reads one parity of the
  // table row, which the parity copy holds contiguously.
  run.leftCount = std::min(evenColumns, (high + 1) / 2);
  run.leftRun = parity.Run(tableRow, low);
  run.rightRun = parity.Run(tableRow, high & 1);
  return run;
}

// Adds one superpixel's terms to the even columns [begin, end) of a row.
void AddSuperpixel(const SuperpixelRun& run, size_t begin, size_t end, FullSums& sums) {
  double* __restrict sumA = sums.a.data();
  double* __restrict sumB = sums.b.data();
  double* __restrict sumW = sums.weight.data();
  const double* __restrict pixelA = sums.pixelA.data();
  const double* __restrict pixelB = sums.pixelB.data();
  const double meanA = run.meanA;
  const double meanB = run.meanB;
  auto add = [&](size_t jj, double w) {
    sumA[jj] += (meanA - pixelA[jj]) * w;
    sumB[jj] += (meanB - pixelB[jj]) * w;
    sumW[jj] += w;
  };
  if (run.literal) {
    for (size_t jj = begin; jj < end; ++jj) {
      const double j = static_cast<double>(2 * jj);
      add(jj, run.tableRow[static_cast<int32_t>(std::fabs(j - run.centerColumn))]);
    }
    return;
  }
  const size_t leftEnd = std::min(end, run.leftCount);
  const double* const leftRun = run.leftRun;
  for (size_t jj = begin; jj < leftEnd; ++jj) add(jj, *(leftRun - jj));
  const double* const rightRun = run.rightRun;
  for (size_t jj = std::max(begin, run.leftCount); jj < end; ++jj) add(jj, rightRun[jj - run.leftCount]);
}

// The full sums of one even row: for every even column j, the weighted differences of all
// superpixel means from the pixel's a and b, and the sum of the weights used. Within a
// block of columns the superpixels are the outer loop, so that each one reads a contiguous
// run of its weight table row; every pixel still adds its terms in ascending superpixel
// order, exactly as a pixel-by-pixel loop would, so the sums are the same to the last bit.
void FullSumsOfRow(const Superpixels& superpixels, const SpatialWeights& weights, const ParityWeights& parity,
                   size_t i, const cv::Vec3b* labRow, FullSums& sums, std::vector<SuperpixelRun>& runs) {
  const size_t evenColumns = sums.a.size();
  for (size_t jj = 0; jj < evenColumns; ++jj) {
    sums.pixelA[jj] = static_cast<double>(labRow[2 * jj][1]);
    sums.pixelB[jj] = static_cast<double>(labRow[2 * jj][2]);
  }
  std::fill(sums.a.begin(), sums.a.end(), 0.0);
  std::fill(sums.b.begin(), sums.b.end(), 0.0);
  std::fill(sums.weight.begin(), sums.weight.end(), 0.0);
  const size_t count = static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
  runs.resize(count);
  for (size_t k = 0; k < count; ++k) {
    runs[k] = RunOfSuperpixel(weights, parity, i, superpixels.records[k], evenColumns);
  }
  for (size_t begin = 0; begin < evenColumns; begin += schedule::kChromaColumnBlock) {
    const size_t end = std::min(evenColumns, begin + schedule::kChromaColumnBlock);
    for (size_t k = 0; k < count; ++k) AddSuperpixel(runs[k], begin, end, sums);
  }
}

// Fills the 2 x 2 blocks of one even row i from its full sums. The other three pixels of
// each block are derived to first order: they keep the weights of (i, j), so only their
// own chroma changes the sum. Each derived pixel, the diagonal one included, is taken from
// (i, j) directly.
void FillBlocksOfRow(const cv::Mat& labImage, size_t i, const FullSums& sums, ChromaMaps& maps) {
  const size_t rows = static_cast<size_t>(labImage.rows);
  const size_t columns = static_cast<size_t>(labImage.cols);
  const cv::Vec3b* labRow = labImage.ptr<cv::Vec3b>(static_cast<int>(i));
  const cv::Vec3b* labRowBelow = i + 1 < rows ? labImage.ptr<cv::Vec3b>(static_cast<int>(i + 1)) : nullptr;
  for (size_t jj = 0; jj < sums.a.size(); ++jj) {
    const size_t j = 2 * jj;
    const double a = sums.pixelA[jj];
    const double b = sums.pixelB[jj];
    const double sumA = sums.a[jj];
    const double sumB = sums.b[jj];
    const double weightSum = sums.weight[jj];
    const size_t index = i * columns + j;
    maps.chromaMapA[index] = sumA;
    maps.chromaMapB[index] = sumB;
    if (labRowBelow != nullptr) {
      const size_t below = index + columns;
      maps.chromaMapA[below] = sumA - (static_cast<double>(labRowBelow[j][1]) - a) * weightSum;
      maps.chromaMapB[below] = sumB - (static_cast<double>(labRowBelow[j][2]) - b) * weightSum;
    }
    if (j + 1 < columns) {
      const size_t right = index + 1;
      maps.chromaMapA[right] = sumA - (static_cast<double>(labRow[j + 1][1]) - a) * weightSum;
      maps.chromaMapB[right] = sumB - (static_cast<double>(labRow[j + 1][2]) - b) * weightSum;
    }
    if (labRowBelow != nullptr && j + 1 < columns) {
      const size_t diagonal = index + columns + 1;
      maps.chromaMapA[diagonal] = sumA - (static_cast<double>(labRowBelow[j + 1][1]) - a) * weightSum;
      maps.chromaMapB[diagonal] = sumB - (static_cast<double>(labRowBelow[j + 1][2]) - b) * weightSum;
    }
  }
}

}  // namespace

ChromaMaps BuildChromaMaps(const cv::Mat& labImage, const Superpixels& superpixels,
                           const SpatialWeights& weights, const ThreadSplitter& threads) {
  const size_t rows = static_cast<size_t>(labImage.rows);
  const size_t columns = static_cast<size_t>(labImage.cols);
  ChromaMaps maps;
  maps.chromaMapA.assign(rows * columns, 0.0);
  maps.chromaMapB.assign(rows * columns, 0.0);

  // The sum over all superpixels runs only at even rows and even columns; the even rows
  // are independent of each other and are shared out over threads.
  const size_t evenRows = (rows + 1) / 2;
  const size_t evenColumns = (columns + 1) / 2;
  const ParityWeights parity(weights, threads);
  threads.For(evenRows, schedule::kChromaEvenRowsPerBlock, [&](size_t begin, size_t end) {
    FullSums sums(evenColumns);
    std::vector<SuperpixelRun> runs;
    for (size_t ii = begin; ii < end; ++ii) {
      const size_t i = 2 * ii;
      FullSumsOfRow(superpixels, weights, parity, i, labImage.ptr<cv::Vec3b>(static_cast<int>(i)), sums, runs);
      FillBlocksOfRow(labImage, i, sums, maps);
    }
  });

  NormaliseByLargestMagnitude(maps.chromaMapA);
  NormaliseByLargestMagnitude(maps.chromaMapB);
  return maps;
}

}  // namespace decolorize

// Chroma offset maps: per pixel, the spatially weighted sum of the differences between the
// superpixels' mean chroma and the pixel's own, for the a and the b channel, each map scaled
// to a largest magnitude of 1. The final grey adds integer multiples of them.
#include <cmath>
#include <cstddef>
#include <algorithm>
#include <limits>
#include <vector>

#include "app/decolorizer.h"
#include "app/parallel_for.h"

namespace decolorize {

namespace {

// The normalisation starts above zero so that a map that is zero everywhere stays zero
// instead of being divided by zero.
constexpr double kSmallestNormal = std::numeric_limits<double>::min();

// Divides every entry by the largest magnitude, found in index order.
void NormaliseByLargestMagnitude(std::vector<double>& map) {
  double largest = kSmallestNormal;
  for (const double value : map) {
    if (std::fabs(value) > largest) {
      largest = std::fabs(value);
    }
  }
  for (double& value : map) {
    value = value / largest;
  }
}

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

// The full sums of one even row: for every even column j, the weighted differences of all
// superpixel means from the pixel's a and b, and the sum of the weights used. The
// superpixels are the outer loop, so that each one reads a contiguous run of its weight
// table row; every pixel still adds its terms in ascending superpixel order, exactly as a
// pixel-by-pixel loop would, so the sums are the same to the last bit.
void FullSumsOfRow(const Decolorizer& d, size_t i, const cv::Vec3b* labRow, FullSums& sums) {
  const size_t evenColumns = sums.a.size();
  for (size_t jj = 0; jj < evenColumns; ++jj) {
    sums.pixelA[jj] = static_cast<double>(labRow[2 * jj][1]);
    sums.pixelB[jj] = static_cast<double>(labRow[2 * jj][2]);
  }
  std::fill(sums.a.begin(), sums.a.end(), 0.0);
  std::fill(sums.b.begin(), sums.b.end(), 0.0);
  std::fill(sums.weight.begin(), sums.weight.end(), 0.0);
  const size_t side = static_cast<size_t>(d.weightTableSize);
  const size_t count = static_cast<size_t>(d.superpixelCount > 0 ? d.superpixelCount : 0);
  for (size_t k = 0; k < count; ++k) {
    const SuperpixelStats& superpixel = d.superpixels[k];
    const auto tableRow = static_cast<size_t>(
        static_cast<int32_t>(std::fabs(static_cast<double>(i) - superpixel.centerRow)));
    const double* weights = d.spatialWeights.data() + tableRow * side;
    const double centerColumn = superpixel.centerColumn;
    const double meanA = superpixel.meanA;
    const double meanB = superpixel.meanB;
    double* __restrict sumA = sums.a.data();
    double* __restrict sumB = sums.b.data();
    double* __restrict sumW = sums.weight.data();
    const double* __restrict pixelA = sums.pixelA.data();
    const double* __restrict pixelB = sums.pixelB.data();
    auto add = [&](size_t jj, double w) {
      sumA[jj] += (meanA - pixelA[jj]) * w;
      sumB[jj] += (meanB - pixelB[jj]) * w;
      sumW[jj] += w;
    };
    const double floorColumn = std::floor(centerColumn);
    const double fraction = centerColumn - floorColumn;
    if (fraction != 0.0 && (fraction < kIndexMargin || fraction > 1.0 - kIndexMargin)) {
      // Too close to a whole column for the closed form below: the literal lookup.
      for (size_t jj = 0; jj < evenColumns; ++jj) {
        const double j = static_cast<double>(2 * jj);
        add(jj, weights[static_cast<int32_t>(std::fabs(j - centerColumn))]);
      }
      continue;
    }
    // trunc(|j - c|) without a conversion per pixel: floor(c) - j left of the centre and
    // j - ceil(c) from it on. The rounding of j - c is far below kIndexMargin, so it cannot
    // carry the difference across a whole number and both forms agree with the lookup.
    const auto low = static_cast<size_t>(floorColumn);
    const size_t high = fraction == 0.0 ? low : low + 1;
    // Even columns left of the centre: 0, 2, ..., up to ceil(c) - 1.
    const size_t leftCount = std::min(evenColumns, (high + 1) / 2);
    for (size_t jj = 0; jj < leftCount; ++jj) add(jj, weights[low - 2 * jj]);
    for (size_t jj = leftCount; jj < evenColumns; ++jj) add(jj, weights[2 * jj - high]);
  }
}

// Fills the 2 x 2 blocks of one even row i from its full sums. The other three pixels of
// each block are derived to first order: they keep the weights of (i, j), so only their
// own chroma changes the sum. Each derived pixel, the diagonal one included, is taken from
// (i, j) directly.
void FillBlocksOfRow(Decolorizer& d, size_t i, const FullSums& sums) {
  const size_t rows = static_cast<size_t>(d.height);
  const size_t columns = static_cast<size_t>(d.width);
  const cv::Vec3b* labRow = d.labImage.ptr<cv::Vec3b>(static_cast<int>(i));
  const cv::Vec3b* labRowBelow = i + 1 < rows ? d.labImage.ptr<cv::Vec3b>(static_cast<int>(i + 1)) : nullptr;
  for (size_t jj = 0; jj < sums.a.size(); ++jj) {
    const size_t j = 2 * jj;
    const double a = sums.pixelA[jj];
    const double b = sums.pixelB[jj];
    const double sumA = sums.a[jj];
    const double sumB = sums.b[jj];
    const double weightSum = sums.weight[jj];
    const size_t index = i * columns + j;
    d.chromaMapA[index] = sumA;
    d.chromaMapB[index] = sumB;
    if (labRowBelow != nullptr) {
      const size_t below = index + columns;
      d.chromaMapA[below] = sumA - (static_cast<double>(labRowBelow[j][1]) - a) * weightSum;
      d.chromaMapB[below] = sumB - (static_cast<double>(labRowBelow[j][2]) - b) * weightSum;
    }
    if (j + 1 < columns) {
      const size_t right = index + 1;
      d.chromaMapA[right] = sumA - (static_cast<double>(labRow[j + 1][1]) - a) * weightSum;
      d.chromaMapB[right] = sumB - (static_cast<double>(labRow[j + 1][2]) - b) * weightSum;
    }
    if (labRowBelow != nullptr && j + 1 < columns) {
      const size_t diagonal = index + columns + 1;
      d.chromaMapA[diagonal] = sumA - (static_cast<double>(labRowBelow[j + 1][1]) - a) * weightSum;
      d.chromaMapB[diagonal] = sumB - (static_cast<double>(labRowBelow[j + 1][2]) - b) * weightSum;
    }
  }
}

}  // namespace

void Decolorizer::BuildChromaMaps() {
  const size_t rows = static_cast<size_t>(height > 0 ? height : 0);
  const size_t columns = static_cast<size_t>(width > 0 ? width : 0);
  chromaMapA.assign(rows * columns, 0.0);
  chromaMapB.assign(rows * columns, 0.0);

  // The sum over all superpixels runs only at even rows and even columns; the even rows
  // are independent of each other and are shared out over threads.
  const size_t evenRows = (rows + 1) / 2;
  const size_t evenColumns = (columns + 1) / 2;
  ParallelFor(evenRows, 1, [&](size_t begin, size_t end) {
    FullSums sums(evenColumns);
    for (size_t ii = begin; ii < end; ++ii) {
      const size_t i = 2 * ii;
      FullSumsOfRow(*this, i, labImage.ptr<cv::Vec3b>(static_cast<int>(i)), sums);
      FillBlocksOfRow(*this, i, sums);
    }
  });

  NormaliseByLargestMagnitude(chromaMapA);
  NormaliseByLargestMagnitude(chromaMapB);
}

}  // namespace decolorize

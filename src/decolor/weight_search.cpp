// The fast form of the weight search. Its errors are the literal form's to the bit: the mean
// greys of all pairs come from one pass over the pixels, as exact integer sums; the weights of
// superpixel pairs are read from the big table once instead of once per pair; and the grey
// contrasts of all pairs come from one pass over those weights, a pair per vector lane, the
// superpixels shared out over threads.
#include "decolor/weight_search.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>

#include "core/divide_by_largest.h"
#include "core/schedule.h"
#include "decolor/composed_gray.h"
#include "decolor/grey_contrast_simd.h"
#include "decolor/pair_greys_simd.h"

namespace decolorize {

// The rules the fast and the literal search share: the error of a pair, whether there is any
// colour contrast to match, and the choice of the smallest error.
double ContrastError(const Superpixels& superpixels, const std::vector<double>& grayContrast) {
  double error = 0.0;
  for (size_t k = 0; k < static_cast<size_t>(std::max(superpixels.superpixelCount, 0)); ++k) {
    const double difference = superpixels.records[k].colorContrast - grayContrast[k];
    error += difference * difference;
  }
  return error;
}

bool HasColorContrast(const Superpixels& superpixels) {
  double largest = 0.0;
  for (size_t k = 0; k < static_cast<size_t>(std::max(superpixels.superpixelCount, 0)); ++k) {
    if (superpixels.records[k].colorContrast > largest) {
      largest = superpixels.records[k].colorContrast;
    }
  }
  return largest != 0.0;
}

void ChooseSmallestError(const ErrorTable& errorTable, int32_t& chromaWeightA, int32_t& chromaWeightB) {
  // With no error below the start (every pair undefined) the weights stay 0 and the result
  // is the plain VAC grey.
  chromaWeightA = 0;
  chromaWeightB = 0;
  double smallest = std::numeric_limits<double>::max();
  for (size_t a = 0; a < kWeightGrid.size(); ++a) {
    for (size_t b = 0; b < kWeightGrid.size(); ++b) {
      if (errorTable[a][b] < smallest) {
        smallest = errorTable[a][b];
        chromaWeightA = kWeightGrid[a];
        chromaWeightB = kWeightGrid[b];
      }
    }
  }
}

namespace {

constexpr size_t kPairCount = static_cast<size_t>(kWeightGridSize) * kWeightGridSize;

static_assert(kPairGridSize == static_cast<size_t>(kWeightGridSize), "one grid for the search and its kernel");
static_assert(kPairCount <= kGreyContrastLanes, "a lane for every pair in the contrasts' kernel");

// Adds the 49 candidate greys of every pixel of rows [begin, end) to its superpixel's sums,
// kPairSumsPerSuperpixel of them per superpixel as the kernel lays them out.
void AddGreysOfRows(const Image& image, const ChromaRows& maps, const Superpixels& superpixels, size_t begin,
                    size_t end, std::vector<int64_t>& sums) {
  const size_t columns = static_cast<size_t>(image.cols);
  double grid[kPairGridSize];
  for (size_t w = 0; w < kPairGridSize; ++w) grid[w] = static_cast<double>(kWeightGrid[w]);
  std::vector<double> rowA(columns), rowB(columns);
  std::vector<int32_t> rowLabels(superpixels.labels.empty() ? columns : 0);
  for (size_t r = begin; r < end; ++r) {
    maps.Row(static_cast<int32_t>(r), rowA.data(), rowB.data());
    AddPairGreysOfRow(grid, image.ptr<uint8_t>(static_cast<int>(r)), rowA.data(), rowB.data(),
                      LabelsOfRow(superpixels, static_cast<int32_t>(r), columns, rowLabels.data()), columns,
                      sums.data());
  }
}

}  // namespace

PairExtremes ExtremeGraysOfAllPairs(const Image& vacImage, const ChromaRows& maps, const ThreadSplitter& threads) {
  PairExtremes extremes;
  for (auto& row : extremes.darkest) row.fill(255);
  for (auto& row : extremes.lightest) row.fill(0);
  std::mutex merging;
  threads.For(static_cast<size_t>(vacImage.rows), schedule::kComposeRowsPerBlock, [&](size_t begin, size_t end) {
    PairExtremes own = extremes;
    std::vector<double> rowA(static_cast<size_t>(vacImage.cols)), rowB(static_cast<size_t>(vacImage.cols));
    for (size_t row = begin; row < end; ++row) {
      const auto r = static_cast<int32_t>(row);
      const uint8_t* base = vacImage.ptr<uint8_t>(r);
      maps.Row(r, rowA.data(), rowB.data());
      for (size_t c = 0; c < static_cast<size_t>(vacImage.cols); ++c) {
        for (size_t a = 0; a < kWeightGrid.size(); ++a) {
          for (size_t b = 0; b < kWeightGrid.size(); ++b) {
            const uint8_t gray = ComposedGray(base[c], rowA[c], kWeightGrid[a], rowB[c], kWeightGrid[b]);
            own.darkest[a][b] = std::min(own.darkest[a][b], gray);
            own.lightest[a][b] = std::max(own.lightest[a][b], gray);
          }
        }
      }
    }
    const std::lock_guard<std::mutex> hold(merging);
    for (size_t a = 0; a < kWeightGrid.size(); ++a) {
      for (size_t b = 0; b < kWeightGrid.size(); ++b) {
        extremes.darkest[a][b] = std::min(extremes.darkest[a][b], own.darkest[a][b]);
        extremes.lightest[a][b] = std::max(extremes.lightest[a][b], own.lightest[a][b]);
      }
    }
  });
  return extremes;
}

ChromaWeights ForcedChromaWeights(int32_t chromaWeightA, int32_t chromaWeightB) {
  ChromaWeights forced;
  for (auto& row : forced.errorTable) row.fill(std::numeric_limits<double>::quiet_NaN());
  forced.chromaWeightA = chromaWeightA;
  forced.chromaWeightB = chromaWeightB;
  return forced;
}

std::vector<std::vector<double>> MeanGraysForAllPairs(const Image& image, const ChromaRows& maps,
                                                      const Superpixels& superpixels, const ThreadSplitter& threads) {
  const size_t count = static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
  // A superpixel's grey sum adds whole grey levels, which is exact in any order (at most 255
  // per pixel over fewer than 2^31 pixels fits in 64 bits), so each thread sums its rows on its
  // own and the partial sums are added afterwards; the doubles of one division are then those
  // of the pixel-by-pixel sum.
  std::mutex mergeLock;
  std::vector<int64_t> total(count * kPairSumsPerSuperpixel, 0);
  threads.For(static_cast<size_t>(image.rows), schedule::kSearchRowsPerBlock, [&](size_t begin, size_t end) {
    std::vector<int64_t> partial(count * kPairSumsPerSuperpixel, 0);
    AddGreysOfRows(image, maps, superpixels, begin, end, partial);
    const std::lock_guard<std::mutex> hold(mergeLock);
    for (size_t n = 0; n < total.size(); ++n) total[n] += partial[n];
  });
  std::vector<std::vector<double>> meanGrays(kPairCount, std::vector<double>(count));
  for (size_t p = 0; p < kPairCount; ++p) {
    for (size_t k = 0; k < count; ++k) {
      const int64_t sum = total[k * kPairSumsPerSuperpixel + (p / kWeightGridSize) * kPairSumsRow + p % kWeightGridSize];
      meanGrays[p][k] = static_cast<double>(sum) / static_cast<double>(superpixels.records[k].pixelCount);
    }
  }
  return meanGrays;
}

std::vector<double> BuildPairWeights(const Superpixels& superpixels, const SpatialWeights& weights) {
  return BuildPairWeights(superpixels, weights, ThreadSplitter(1));
}

std::vector<double> BuildPairWeights(const Superpixels& superpixels, const SpatialWeights& weights,
                                     const ThreadSplitter& threads) {
  const size_t count = static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
  std::vector<double> pairWeights(count * count);
  // The lookups for centres i, j and for j, i read one entry (the absolute differences of the
  // centres are the same doubles), so each pair is looked up once and written to both places.
  // Square tiles of the upper triangle: the mirrored writes of a tile fall on a few rows. A row
  // of tiles is written by one thread, its entries and their mirror images by no other; the
  // rows of tiles shrink towards the bottom, so threads take them one at a time.
  constexpr size_t kTile = schedule::kPairWeightsTile;
  const size_t tileRows = (count + kTile - 1) / kTile;
  threads.ForEachBlock(tileRows, 1, [&](size_t, size_t begin, size_t end) {
    for (size_t tileRow = begin; tileRow < end; ++tileRow) {
      const size_t rowsBegin = tileRow * kTile;
      const size_t rowsEnd = std::min(count, rowsBegin + kTile);
      for (size_t columnsBegin = rowsBegin; columnsBegin < count; columnsBegin += kTile) {
        const size_t columnsEnd = std::min(count, columnsBegin + kTile);
        for (size_t i = rowsBegin; i < rowsEnd; ++i) {
          const SuperpixelStats& own = superpixels.records[i];
          for (size_t j = std::max(i, columnsBegin); j < columnsEnd; ++j) {
            const SuperpixelStats& other = superpixels.records[j];
            const double weight = weights.Lookup(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
            pairWeights[i * count + j] = weight;
            pairWeights[j * count + i] = weight;
          }
        }
      }
    }
  });
  return pairWeights;
}

std::vector<double> ComputeGrayContrastFromPairs(const std::vector<double>& meanGray,
                                                 const std::vector<double>& pairWeights) {
  const size_t count = meanGray.size();
  std::vector<double> grayContrast(count, 0.0);
  // Each superpixel's sum runs over j in ascending order, one addition waiting for the one
  // before: a chain as long as the addition takes. Several superpixels' chains are taken side by
  // side, so that their additions overlap instead of waiting; each chain is the same additions
  // in the same order as on its own.
  constexpr size_t kChains = schedule::kGrayContrastChains;
  size_t i = 0;
  for (; i + kChains <= count; i += kChains) {
    double sums[kChains] = {};
    const double* own = meanGray.data() + i;
    const double* weightRows = pairWeights.data() + i * count;
    for (size_t j = 0; j < count; ++j) {
      const double other = meanGray[j];
      for (size_t k = 0; k < kChains; ++k) sums[k] += std::fabs(own[k] - other) * weightRows[k * count + j];
    }
    for (size_t k = 0; k < kChains; ++k) grayContrast[i + k] = sums[k];
  }
  for (; i < count; ++i) {
    const double* weightRow = pairWeights.data() + i * count;
    for (size_t j = 0; j < count; ++j) {
      grayContrast[i] += std::fabs(meanGray[i] - meanGray[j]) * weightRow[j];
    }
  }
  DivideByLargest(grayContrast, ZeroLargest::kNotANumber);
  return grayContrast;
}

std::vector<std::vector<double>> GrayContrastsOfAllPairs(const std::vector<std::vector<double>>& meanGrays,
                                                         const std::vector<double>& pairWeights,
                                                         const ThreadSplitter& threads) {
  assert(meanGrays.size() <= kGreyContrastLanes);
  const size_t count = meanGrays.empty() ? 0 : meanGrays[0].size();
  assert(pairWeights.size() == count * count);
  // Every pair's grey side by side, in the kernel's slices.
  std::vector<double> greys(count * kGreyContrastLanes, 0.0);
  for (size_t p = 0; p < meanGrays.size(); ++p) {
    for (size_t k = 0; k < count; ++k) greys[GreyContrastPlace(count, k, p)] = meanGrays[p][k];
  }
  std::vector<double> sums(count * kGreyContrastLanes);
  threads.For(count, schedule::kGrayContrastSuperpixelsPerBlock, [&](size_t begin, size_t end) {
    AddGreyContrastsOfSuperpixels(greys.data(), pairWeights.data(), count, begin, end, sums.data());
  });
  std::vector<std::vector<double>> contrasts(meanGrays.size(), std::vector<double>(count));
  for (size_t p = 0; p < meanGrays.size(); ++p) {
    for (size_t k = 0; k < count; ++k) contrasts[p][k] = sums[GreyContrastPlace(count, k, p)];
    DivideByLargest(contrasts[p], ZeroLargest::kNotANumber);
  }
  return contrasts;
}

ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaMaps& maps, const Superpixels& superpixels,
                                  const SpatialWeights& weights, const ThreadSplitter& threads) {
  return SearchChromaWeights(vacImage, ChromaRows(maps, vacImage.cols, vacImage.rows), superpixels, weights, threads);
}

ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaRows& maps, const Superpixels& superpixels,
                                  const SpatialWeights& weights, const ThreadSplitter& threads) {
  // Without colour contrast the pairs are never looked at, nor their weights.
  if (!HasColorContrast(superpixels)) return SearchChromaWeights(vacImage, maps, superpixels, std::vector<double>(), threads);
  return SearchChromaWeights(vacImage, maps, superpixels, BuildPairWeights(superpixels, weights, threads), threads);
}

ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaRows& maps, const Superpixels& superpixels,
                                  const std::vector<double>& pairWeights, const ThreadSplitter& threads) {
  ChromaWeights found;
  for (auto& row : found.errorTable) row.fill(std::numeric_limits<double>::quiet_NaN());
  if (!HasColorContrast(superpixels)) {
    return found;
  }
  const std::vector<std::vector<double>> meanGrays = MeanGraysForAllPairs(vacImage, maps, superpixels, threads);
  // Every pair's contrasts and error are computed exactly as a pair-by-pair search computes
  // them: the contrasts of all pairs in one pass over the pair weights, superpixels over threads.
  const std::vector<std::vector<double>> contrasts = GrayContrastsOfAllPairs(meanGrays, pairWeights, threads);
  for (size_t p = 0; p < kPairCount; ++p) {
    found.errorTable[p / kWeightGridSize][p % kWeightGridSize] = ContrastError(superpixels, contrasts[p]);
  }
  ChooseSmallestError(found.errorTable, found.chromaWeightA, found.chromaWeightB);
  return found;
}

}  // namespace decolorize

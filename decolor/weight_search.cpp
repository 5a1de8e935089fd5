// The chroma weight search: tries every pair of grid weights for the two chroma maps and
// keeps the pair whose superpixel grey contrasts come closest, by least squares, to the
// superpixel colour contrasts.
#include "decolor/weight_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "app/decolorizer.h"
#include "app/parallel_for.h"
#include "decolor/composed_gray.h"

namespace decolorize {

const std::array<int32_t, kWeightGridSize> kWeightGrid = {-15, -10, -5, 0, 5, 10, 15};

namespace {

constexpr double kLargestDouble = std::numeric_limits<double>::max();

size_t CountOf(int32_t superpixelCount) {
  return static_cast<size_t>(superpixelCount > 0 ? superpixelCount : 0);
}

}  // namespace

void Decolorizer::MeanGrayPerSuperpixel(const cv::Mat& image, int32_t weightA, int32_t weightB,
                                        std::vector<double>& meanGray) const {
  const size_t count = CountOf(superpixelCount);
  if (meanGray.size() < count) {
    meanGray.resize(count);
  }
  std::fill(meanGray.begin(), meanGray.begin() + static_cast<std::ptrdiff_t>(count), 0.0);

  // Each pixel contributes the truncated grey that the composition would write for these
  // weights, so the means are those of the actual result.
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* row = image.ptr<uint8_t>(r);
    const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(width);
    for (int32_t c = 0; c < width; ++c) {
      const size_t index = rowStart + static_cast<size_t>(c);
      const uint8_t gray =
          ComposedGray(row[c], chromaMapA[index], weightA, chromaMapB[index], weightB);
      meanGray[static_cast<size_t>(labels[index])] += static_cast<double>(gray);
    }
  }
  for (size_t k = 0; k < count; ++k) {
    meanGray[k] = meanGray[k] / static_cast<double>(superpixels[k].pixelCount);
  }
}

void Decolorizer::ComputeGrayContrast(std::vector<double>& grayContrast,
                                      const std::vector<double>& meanGray) const {
  const size_t count = CountOf(superpixelCount);
  if (grayContrast.size() < count) {
    grayContrast.resize(count);
  }
  for (size_t i = 0; i < count; ++i) {
    const SuperpixelStats& own = superpixels[i];
    double sum = 0.0;
    for (size_t j = 0; j < count; ++j) {
      const SuperpixelStats& other = superpixels[j];
      const double weight =
          SpatialWeight(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
      sum += std::fabs(meanGray[i] - meanGray[j]) * weight;
    }
    grayContrast[i] = sum;
  }

  double largest = 0.0;
  for (size_t k = 0; k < count; ++k) {
    if (grayContrast[k] > largest) {
      largest = grayContrast[k];
    }
  }
  // Deliberately unguarded: when every mean grey is equal this is 0 / 0, the pair's error
  // becomes not-a-number and the strict comparison of the search never chooses it. A pair
  // that leaves no grey contrast at all is never the answer.
  for (size_t k = 0; k < count; ++k) {
    grayContrast[k] = grayContrast[k] / largest;
  }
}

void ChooseSmallestError(const ErrorTable& errorTable, int32_t& chromaWeightA,
                         int32_t& chromaWeightB) {
  // With no error below the start (every pair undefined) the weights stay 0 and the result
  // is the plain VAC grey.
  chromaWeightA = 0;
  chromaWeightB = 0;
  double smallest = kLargestDouble;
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

void MeanGraysForWeightA(const Decolorizer& converter, const cv::Mat& image, int32_t weightA,
                         std::array<std::vector<double>, kWeightGridSize>& meanGrays) {
  const size_t count = CountOf(converter.superpixelCount);
  // Sums of at most 255 per pixel over fewer than 2^31 pixels fit in 64 bits exactly.
  std::vector<std::array<int64_t, kWeightGridSize>> sums(count);
  for (int32_t r = 0; r < converter.height; ++r) {
    const uint8_t* row = image.ptr<uint8_t>(r);
    const size_t rowStart = static_cast<size_t>(r) * static_cast<size_t>(converter.width);
    for (int32_t c = 0; c < converter.width; ++c) {
      const size_t index = rowStart + static_cast<size_t>(c);
      const double chromaA = converter.chromaMapA[index];
      const double chromaB = converter.chromaMapB[index];
      std::array<int64_t, kWeightGridSize>& sum = sums[static_cast<size_t>(converter.labels[index])];
      for (size_t b = 0; b < kWeightGridSize; ++b) {
        sum[b] += ComposedGray(row[c], chromaA, weightA, chromaB, kWeightGrid[b]);
      }
    }
  }
  for (size_t b = 0; b < kWeightGridSize; ++b) {
    std::vector<double>& meanGray = meanGrays[b];
    if (meanGray.size() < count) meanGray.resize(count);
    for (size_t k = 0; k < count; ++k) {
      meanGray[k] = static_cast<double>(sums[k][b]) / static_cast<double>(converter.superpixels[k].pixelCount);
    }
  }
}

void Decolorizer::SearchChromaWeights(int32_t& chromaWeightA, int32_t& chromaWeightB) const {
  const size_t count = CountOf(superpixelCount);

  double largestColorContrast = 0.0;
  for (size_t k = 0; k < count; ++k) {
    if (superpixels[k].colorContrast > largestColorContrast) {
      largestColorContrast = superpixels[k].colorContrast;
    }
  }
  // No colour contrast to preserve (one superpixel, or all means equal): both weights 0,
  // so the result is the plain VAC grey. Matching grey contrasts against all-zero colour
  // contrasts would otherwise favour an arbitrary pair.
  if (largestColorContrast == 0.0) {
    chromaWeightA = 0;
    chromaWeightB = 0;
    return;
  }

  // Each weight of the a map is one task: a pass over the pixels for its seven pairs, then
  // their contrasts and errors. Every error is computed exactly as a pair-by-pair search
  // computes it, so the tasks may run on any thread in any order.
  const size_t arraySize = superpixels.size() > count ? superpixels.size() : count;
  ErrorTable errorTable{};
  ParallelFor(kWeightGridSize, 1, [&](size_t begin, size_t end) {
    std::array<std::vector<double>, kWeightGridSize> meanGrays;
    std::vector<double> grayContrast(arraySize, 0.0);
    for (size_t a = begin; a < end; ++a) {
      MeanGraysForWeightA(*this, vacImage, kWeightGrid[a], meanGrays);
      for (size_t b = 0; b < kWeightGridSize; ++b) {
        ComputeGrayContrast(grayContrast, meanGrays[b]);
        double error = 0.0;
        for (size_t k = 0; k < count; ++k) {
          const double difference = superpixels[k].colorContrast - grayContrast[k];
          error += difference * difference;
        }
        errorTable[a][b] = error;
      }
    }
  });
  ChooseSmallestError(errorTable, chromaWeightA, chromaWeightB);
}

}  // namespace decolorize

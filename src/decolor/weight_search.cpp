// The fast form of the weight search. Its errors are the literal form's to the bit: the mean
// greys of seven pairs come from one pass over the pixels, as exact integer sums, and the
// weights of the a map are shared out over threads.
#include "decolor/weight_search.h"

#include <cstddef>
#include <limits>

#include "core/schedule.h"
#include "decolor/composed_gray.h"

namespace decolorize {

std::array<std::vector<double>, kWeightGridSize> MeanGraysForWeightA(
    const cv::Mat& image, int32_t weightA, const ChromaMaps& maps, const Superpixels& superpixels) {
  const size_t count = static_cast<size_t>(superpixels.superpixelCount > 0 ? superpixels.superpixelCount : 0);
  // Each superpixel's sum adds whole grey levels, which double arithmetic adds exactly in any
  // order; sums of at most 255 per pixel over fewer than 2^31 pixels fit in 64 bits exactly.
  std::vector<std::array<int64_t, kWeightGridSize>> sums(count);
  const size_t columns = static_cast<size_t>(image.cols);
  for (int32_t r = 0; r < image.rows; ++r) {
    const uint8_t* row = image.ptr<uint8_t>(r);
    const size_t rowStart = static_cast<size_t>(r) * columns;
    for (int32_t c = 0; c < image.cols; ++c) {
      const size_t index = rowStart + static_cast<size_t>(c);
      const double chromaA = maps.chromaMapA[index];
      const double chromaB = maps.chromaMapB[index];
      std::array<int64_t, kWeightGridSize>& sum = sums[static_cast<size_t>(superpixels.labels[index])];
      for (size_t b = 0; b < kWeightGridSize; ++b) {
        sum[b] += ComposedGray(row[c], chromaA, weightA, chromaB, kWeightGrid[b]);
      }
    }
  }
  std::array<std::vector<double>, kWeightGridSize> meanGrays;
  for (size_t b = 0; b < kWeightGridSize; ++b) {
    meanGrays[b].resize(count);
    for (size_t k = 0; k < count; ++k) {
      meanGrays[b][k] = static_cast<double>(sums[k][b]) / static_cast<double>(superpixels.records[k].pixelCount);
    }
  }
  return meanGrays;
}

ChromaWeights SearchChromaWeights(const cv::Mat& vacImage, const ChromaMaps& maps, const Superpixels& superpixels,
                                  const SpatialWeights& weights, const ThreadSplitter& threads) {
  ChromaWeights found;
  for (auto& row : found.errorTable) row.fill(std::numeric_limits<double>::quiet_NaN());
  if (!HasColorContrast(superpixels)) {
    return found;
  }
  // Each weight of the a map is one task: a pass over the pixels for its seven pairs, then
  // their contrasts and errors. Every error is computed exactly as a pair-by-pair search
  // computes it, so the tasks may run on any thread in any order.
  threads.For(kWeightGridSize, schedule::kSearchWeightsPerBlock, [&](size_t begin, size_t end) {
    for (size_t a = begin; a < end; ++a) {
      const auto meanGrays = MeanGraysForWeightA(vacImage, kWeightGrid[a], maps, superpixels);
      for (size_t b = 0; b < kWeightGridSize; ++b) {
        found.errorTable[a][b] = ContrastError(superpixels, ComputeGrayContrast(meanGrays[b], superpixels, weights));
      }
    }
  });
  ChooseSmallestError(found.errorTable, found.chromaWeightA, found.chromaWeightB);
  return found;
}

}  // namespace decolorize

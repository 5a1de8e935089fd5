// The chroma weight search: every pair of weights from a 7 × 7 grid is tried for the two
// chroma maps, and the pair whose superpixel grey contrasts come closest, by least squares,
// to the superpixel colour contrasts is kept.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/image.h"

#include "core/thread_splitter.h"
#include "decolor/chroma_maps.h"
#include "decolor/chroma_rows.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"

namespace decolorize {

constexpr int32_t kWeightGridSize = 7;
// Candidate weights for both chroma maps, ascending: -15 to 15 in steps of 5.
inline constexpr std::array<int32_t, kWeightGridSize> kWeightGrid = {-15, -10, -5, 0, 5, 10, 15};

// Row (weight of the a map) by column (weight of the b map) of the squared contrast errors.
using ErrorTable = std::array<std::array<double, kWeightGridSize>, kWeightGridSize>;

// Position of a grid weight in kWeightGrid and in the rows and columns of an ErrorTable.
constexpr int32_t WeightGridIndex(int32_t weight) { return (weight + 15) / 5; }

// What the search found: the chosen pair and the error of every pair. A pair whose greys are
// all equal has no grey contrast and an undefined (not-a-number) error. When there is no
// colour contrast to preserve, no pair is tried: the weights are 0 and every error is
// not-a-number.
struct ChromaWeights {
  int32_t chromaWeightA = 0;  // multiplies chromaMapA
  int32_t chromaWeightB = 0;  // multiplies chromaMapB
  ErrorTable errorTable{};
};

// For every pair of the grid, [a][b] as in an ErrorTable: the darkest and the lightest grey of
// the image composed with those weights (before any stretch); 0 and 255 until found.
struct PairExtremes {
  PairExtremes() {
    for (auto& row : darkest) row.fill(0);
    for (auto& row : lightest) row.fill(255);
  }
  std::array<std::array<uint8_t, kWeightGridSize>, kWeightGridSize> darkest;
  std::array<std::array<uint8_t, kWeightGridSize>, kWeightGridSize> lightest;
};

// The extremes of the greys the composition writes for every pair, from one pass over the
// rows, rows over threads (extremes do not depend on the order).
PairExtremes ExtremeGraysOfAllPairs(const Image& vacImage, const ChromaRows& maps, const ThreadSplitter& threads);

// Weights given instead of searched for: the pair, and every error not-a-number, since no
// pair was tried.
ChromaWeights ForcedChromaWeights(int32_t chromaWeightA, int32_t chromaWeightB);

// The pair of the smallest error, scanning rows then columns in ascending order and taking
// an entry only if it is strictly smaller, so the earliest pair wins ties and an undefined
// error is never taken. (0, 0) when no entry is below the largest double.
void ChooseSmallestError(const ErrorTable& errorTable, int32_t& chromaWeightA,
                         int32_t& chromaWeightB);

// The mean result grey of each of the superpixelCount superpixels for one pair of weights:
// base grey (one channel) plus the weighted maps, clamped and truncated as the composition writes
// it, summed per label and divided by the pixel count.
std::vector<double> MeanGrayPerSuperpixel(const Image& image, int32_t weightA, int32_t weightB,
                                          const ChromaMaps& maps, const Superpixels& superpixels);

// Grey contrasts of the mean greys, weighted by distance like the colour contrast and divided
// by their largest value (deliberately unguarded: all greys equal gives not-a-number).
std::vector<double> ComputeGrayContrast(const std::vector<double>& meanGray, const Superpixels& superpixels,
                                        const SpatialWeights& weights);

// Mean greys of every superpixel for all 49 pairs in one pass over the pixels, rows over
// threads: entry [a × 7 + b] is what MeanGrayPerSuperpixel gives for the pair
// (kWeightGrid[a], kWeightGrid[b]).
std::vector<std::vector<double>> MeanGraysForAllPairs(const Image& image, const ChromaRows& maps,
                                                      const Superpixels& superpixels, const ThreadSplitter& threads);

// The spatial weight of every pair of superpixels, row-major superpixelCount × superpixelCount:
// entry [i × N + j] is the lookup the contrasts make for centres i and j.
std::vector<double> BuildPairWeights(const Superpixels& superpixels, const SpatialWeights& weights);
// The same with the rows of its tiles over threads.
std::vector<double> BuildPairWeights(const Superpixels& superpixels, const SpatialWeights& weights,
                                     const ThreadSplitter& threads);

// ComputeGrayContrast with the pair weights read from that matrix instead of the table.
std::vector<double> ComputeGrayContrastFromPairs(const std::vector<double>& meanGray, const std::vector<double>& pairWeights);
// ComputeGrayContrastFromPairs of every pair's mean greys (meanGrays[p], at most 56 pairs, all
// of one length), in one pass over the pair matrix, superpixels over threads.
std::vector<std::vector<double>> GrayContrastsOfAllPairs(const std::vector<std::vector<double>>& meanGrays,
                                                         const std::vector<double>& pairWeights,
                                                         const ThreadSplitter& threads);

// The search over vacImage (one channel) and the maps. The fast form: all pairs from one pass over
// the pixels, the superpixel-pair weights read once; the errors are those of the literal form.
ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaRows& maps, const Superpixels& superpixels,
                                  const SpatialWeights& weights, const ThreadSplitter& threads);
// The same with the superpixel-pair weights already at hand (BuildPairWeights).
ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaRows& maps, const Superpixels& superpixels,
                                  const std::vector<double>& pairWeights, const ThreadSplitter& threads);
// The same for maps held in full (of the size of vacImage).
ChromaWeights SearchChromaWeights(const Image& vacImage, const ChromaMaps& maps, const Superpixels& superpixels,
                                  const SpatialWeights& weights, const ThreadSplitter& threads);

// The same, pair by pair on one thread: mean greys, grey contrasts, error, in grid order.
ChromaWeights SearchChromaWeightsLiteral(const Image& vacImage, const ChromaMaps& maps,
                                         const Superpixels& superpixels, const SpatialWeights& weights);

// Whether any superpixel has colour contrast; without it the search keeps the plain VAC grey,
// because matching grey contrasts against all-zero colour contrasts would favour an
// arbitrary pair.
bool HasColorContrast(const Superpixels& superpixels);

// The error of one pair: the sum over the superpixels, in index order, of the squared
// difference between colour and grey contrast.
double ContrastError(const Superpixels& superpixels, const std::vector<double>& grayContrast);

}  // namespace decolorize

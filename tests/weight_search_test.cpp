// The chroma weight search: per-superpixel mean greys, grey contrasts, the indexing of the
// error table and the choice of the pair, ties and undefined errors included.
#include "decolor/weight_search.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

#include "color/lab8.h"
#include "color/vac_lightness.h"
#include "core/thread_splitter.h"
#include "decolor/chroma_maps.h"
#include "decolor/grey_contrast_simd.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"
#include "tests/simd_targets.h"
#include "tests/mat_stages.h"

namespace decolorize {
namespace {

// The inputs of a search over a one-row image of the given base greys and chroma map values,
// each pixel labelled as given, with a weight table of ones (so the centres do not matter).
// Records get their pixel counts from the labels.
struct SearchInputs {
  cv::Mat vacImage;
  ChromaMaps maps;
  Superpixels superpixels;
  SpatialWeights weights;
};

SearchInputs OneRow(const std::vector<int>& vac, const std::vector<double>& mapA, const std::vector<double>& mapB,
                    const std::vector<int32_t>& labels, int32_t superpixelCount) {
  SearchInputs inputs;
  const auto width = static_cast<int32_t>(vac.size());
  inputs.weights.rows = 1;
  inputs.weights.columns = width;
  inputs.weights.values.assign(vac.size(), 1.0);
  inputs.vacImage = cv::Mat(1, width, CV_8UC1);
  for (int32_t c = 0; c < width; ++c) {
    inputs.vacImage.at<uint8_t>(0, c) = static_cast<uint8_t>(vac[static_cast<size_t>(c)]);
  }
  inputs.maps.chromaMapA = mapA;
  inputs.maps.chromaMapB = mapB;
  inputs.superpixels.labels = labels;
  inputs.superpixels.superpixelCount = superpixelCount;
  inputs.superpixels.records.resize(static_cast<size_t>(superpixelCount));
  for (const int32_t label : labels) {
    inputs.superpixels.records[static_cast<size_t>(label)].pixelCount += 1;
  }
  return inputs;
}

// The search in its fast form on one and on several threads, and in its literal form: all
// three must find the same.
std::vector<ChromaWeights> AllSearches(const SearchInputs& in) {
  return {SearchChromaWeights(in.vacImage, in.maps, in.superpixels, in.weights, ThreadSplitter(1)),
          SearchChromaWeights(in.vacImage, in.maps, in.superpixels, in.weights, ThreadSplitter(3)),
          SearchChromaWeightsLiteral(in.vacImage, in.maps, in.superpixels, in.weights)};
}

TEST(WeightSearchTest, GridAndErrorTableIndex) {
  const std::array<int32_t, 7> expected = {-15, -10, -5, 0, 5, 10, 15};
  EXPECT_EQ(kWeightGrid, expected);
  for (size_t i = 0; i < kWeightGrid.size(); ++i) {
    EXPECT_EQ(WeightGridIndex(kWeightGrid[i]), static_cast<int32_t>(i));
  }
}

TEST(WeightSearchTest, MeanGreyAveragesTruncatedClampedGreys) {
  // Weights 10 and 4. Greys: 100 + 5 - 1 = 104; 250 + 5.7 -> 255; 2 - 5 -> 0;
  // 10 + 2.99 -> 12 and 20 -> 20 in one superpixel, mean 16 (not the truncated 16.495).
  const SearchInputs in = OneRow({100, 250, 2, 10, 20}, {0.5, 0.57, -0.5, 0.299, 0.0},
                                 {-0.25, 0.0, 0.0, 0.0, 0.0}, {0, 1, 2, 3, 3}, 4);
  const std::vector<double> meanGray = MeanGrayPerSuperpixel(in.vacImage, 10, 4, in.maps, in.superpixels);
  ASSERT_EQ(meanGray.size(), 4u);
  EXPECT_EQ(meanGray[0], 104.0);
  EXPECT_EQ(meanGray[1], 255.0);
  EXPECT_EQ(meanGray[2], 0.0);
  EXPECT_EQ(meanGray[3], 16.0);
}

TEST(WeightSearchTest, GreyContrastIsNormalisedAndUndefinedWithoutContrast) {
  const SearchInputs in = OneRow({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 2}, 3);

  // Raw sums with weights 1: 10 + 30, 10 + 20 and 30 + 20.
  std::vector<double> grayContrast = ComputeGrayContrast({0.0, 10.0, 30.0}, in.superpixels, in.weights);
  ASSERT_EQ(grayContrast.size(), 3u);
  EXPECT_DOUBLE_EQ(grayContrast[0], 0.8);
  EXPECT_DOUBLE_EQ(grayContrast[1], 0.6);
  EXPECT_EQ(grayContrast[2], 1.0);

  grayContrast = ComputeGrayContrast({42.0, 42.0, 42.0}, in.superpixels, in.weights);
  ASSERT_EQ(grayContrast.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(std::isnan(grayContrast[k])) << k;
  }
}

TEST(WeightSearchTest, ChoosesSmallestErrorEarliestOnTies) {
  const double kNan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> lowered;  // pairs given error 1 instead of 2
    bool undefinedRest;                                // the other entries are NaN, not 2
    int32_t weightA;
    int32_t weightB;
  };
  const Case cases[] = {
      {"all equal", {}, false, -15, -15},
      {"earlier pair of two", {{0, -15}, {-5, 10}}, false, -5, 10},
      {"first entry", {{-15, -15}}, false, -15, -15},
      {"middle entry", {{0, 0}}, false, 0, 0},
      {"last entry", {{15, 15}}, false, 15, 15},
      {"undefined entries skipped", {{10, -5}}, true, 10, -5},
      {"all undefined", {}, true, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorTable errorTable;
    for (auto& row : errorTable) {
      row.fill(c.undefinedRest ? kNan : 2.0);
    }
    for (const auto& [weightA, weightB] : c.lowered) {
      errorTable[static_cast<size_t>(WeightGridIndex(weightA))]
                [static_cast<size_t>(WeightGridIndex(weightB))] = 1.0;
    }
    int32_t weightA = 99;
    int32_t weightB = 99;
    ChooseSmallestError(errorTable, weightA, weightB);
    EXPECT_EQ(weightA, c.weightA) << c.name;
    EXPECT_EQ(weightB, c.weightB) << c.name;
  }
}

TEST(WeightSearchTest, ZeroChromaMapsGiveTheFirstPair) {
  // Lightness differs between the superpixels but the chroma maps are zero: every pair
  // gives the same error, so the first one in scan order stays.
  SearchInputs in = OneRow({40, 40, 90, 200}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 2}, 3);
  in.superpixels.records[0].colorContrast = 1.0;
  in.superpixels.records[1].colorContrast = 0.3;
  in.superpixels.records[2].colorContrast = 0.9;
  for (const ChromaWeights& found : AllSearches(in)) {
    EXPECT_EQ(found.chromaWeightA, -15);
    EXPECT_EQ(found.chromaWeightB, -15);
  }
}

TEST(WeightSearchTest, PairsClampedToEqualGreysAreNeverChosen) {
  // Both base greys are 255 and only the first pixel has a (negative) b offset, so every
  // weightB up to 0 clamps both greys to 255: no grey contrast, an undefined error. The
  // first pair that separates them, (-15, 5), matches the colour contrasts exactly.
  SearchInputs in = OneRow({255, 255}, {0.0, 0.0}, {-1.0, 0.0}, {0, 1}, 2);
  in.superpixels.records[0].colorContrast = 1.0;
  in.superpixels.records[1].colorContrast = 1.0;
  for (const ChromaWeights& found : AllSearches(in)) {
    EXPECT_EQ(found.chromaWeightA, -15);
    EXPECT_EQ(found.chromaWeightB, 5);
  }
}

TEST(WeightSearchTest, NoColourContrastKeepsTheBaseGrey) {
  // Colour contrasts all 0 (one superpixel, or equal means); the maps would still separate
  // the greys, but there is no contrast to preserve, so both weights are 0 and no pair is
  // tried: every error is undefined.
  const SearchInputs single = OneRow({30, 60}, {1.0, -1.0}, {0.5, 0.0}, {0, 0}, 1);
  const SearchInputs equalMeans = OneRow({30, 60, 90}, {1.0, -1.0, 0.2}, {0.5, 0.0, -1.0}, {0, 1, 2}, 3);
  for (const SearchInputs* in : {&single, &equalMeans}) {
    for (const ChromaWeights& found : AllSearches(*in)) {
      EXPECT_EQ(found.chromaWeightA, 0);
      EXPECT_EQ(found.chromaWeightB, 0);
      for (const auto& row : found.errorTable) {
        for (const double error : row) EXPECT_TRUE(std::isnan(error)) << error;
      }
    }
  }
}

// The grey contrasts from the pair matrix take several superpixels' sums side by side, with the
// rest one by one: every count around those blocks gives the literal contrasts to the bit.
TEST(WeightSearchTest, GreyContrastFromPairsEqualsTheLiteralAtEveryCount) {
  const int32_t width = 90;
  const int32_t height = 70;
  const SpatialWeights weights = BuildSpatialWeights(width, height, SpatialScale(width, height), ThreadSplitter());
  cv::RNG rng(11);
  for (const int32_t count : {1, 2, 7, 8, 9, 16, 23, 61}) {
    SCOPED_TRACE(testing::Message() << count << " superpixels");
    Superpixels superpixels;
    superpixels.superpixelCount = count;
    superpixels.records.resize(static_cast<size_t>(count));
    std::vector<double> meanGray(static_cast<size_t>(count));
    for (size_t k = 0; k < meanGray.size(); ++k) {
      superpixels.records[k].centerRow = rng.uniform(0.0, height - 1.0);
      superpixels.records[k].centerColumn = rng.uniform(0.0, width - 1.0);
      meanGray[k] = rng.uniform(0.0, 255.0);
    }
    const std::vector<double> literal = ComputeGrayContrast(meanGray, superpixels, weights);
    const std::vector<double> fromPairs = ComputeGrayContrastFromPairs(meanGray, BuildPairWeights(superpixels, weights));
    ASSERT_EQ(fromPairs.size(), literal.size());
    EXPECT_EQ(std::memcmp(fromPairs.data(), literal.data(), literal.size() * sizeof(double)), 0);
  }
}

// `count` superpixels whose centres lie anywhere in a width × height image, drawn from rng.
Superpixels AtRandomCentres(int32_t count, int32_t width, int32_t height, cv::RNG& rng) {
  Superpixels superpixels;
  superpixels.superpixelCount = count;
  superpixels.records.resize(static_cast<size_t>(count));
  for (SuperpixelStats& record : superpixels.records) {
    record.centerRow = rng.uniform(0.0, height - 1.0);
    record.centerColumn = rng.uniform(0.0, width - 1.0);
  }
  return superpixels;
}

// The pair weights are looked up once per pair, in tiles, and mirrored: every entry, on one
// and on three threads, is the lookup of its own two centres, at counts around the tiles.
TEST(WeightSearchTest, PairWeightsAreTheLookupsOfEveryPair) {
  const int32_t width = 90;
  const int32_t height = 70;
  const SpatialWeights weights = BuildSpatialWeights(width, height, SpatialScale(width, height), ThreadSplitter());
  cv::RNG rng(23);
  for (const int32_t count : {1, 2, 31, 32, 33, 97}) {
    const Superpixels superpixels = AtRandomCentres(count, width, height, rng);
    for (const int threadCount : {1, 3}) {
      SCOPED_TRACE(testing::Message() << count << " superpixels, " << threadCount << " threads");
      const std::vector<double> pairWeights = BuildPairWeights(superpixels, weights, ThreadSplitter(threadCount));
      ASSERT_EQ(pairWeights.size(), static_cast<size_t>(count) * static_cast<size_t>(count));
      for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        for (size_t j = 0; j < static_cast<size_t>(count); ++j) {
          const SuperpixelStats& own = superpixels.records[i];
          const SuperpixelStats& other = superpixels.records[j];
          const double lookup = weights.Lookup(own.centerRow - other.centerRow, own.centerColumn - other.centerColumn);
          ASSERT_EQ(std::memcmp(&pairWeights[i * static_cast<size_t>(count) + j], &lookup, sizeof lookup), 0)
              << "entry " << i << ", " << j;
        }
      }
    }
  }
}

// The grey contrasts of all 49 pairs in one pass, one pair per vector lane, under every
// instruction set the kernel was compiled for and on one and three threads: each pair's are
// those the pair-by-pair form gives, to the bit. Counts around the threads' blocks, greys that
// repeat (equal greys give terms of 0), and a pair whose greys are all equal, whose contrasts
// are not-a-number.
TEST(WeightSearchTest, AllPairsGreyContrastsEqualPairByPairUnderEveryTarget) {
  const int32_t width = 90;
  const int32_t height = 70;
  const SpatialWeights weights = BuildSpatialWeights(width, height, SpatialScale(width, height), ThreadSplitter());
  const size_t kPairs = static_cast<size_t>(kWeightGridSize) * kWeightGridSize;
  cv::RNG rng(5);
  const std::string targets = ForEachTarget(GreyContrastCompiledTargets(), GreyContrastDispatchedTarget, [&] {
    for (const int32_t count : {1, 2, 31, 32, 33, 97}) {
      SCOPED_TRACE(testing::Message() << count << " superpixels");
      const Superpixels superpixels = AtRandomCentres(count, width, height, rng);
      std::vector<std::vector<double>> meanGrays(kPairs, std::vector<double>(static_cast<size_t>(count)));
      for (size_t p = 0; p < kPairs; ++p) {
        for (double& grey : meanGrays[p]) grey = p == 7 ? 42.5 : (p % 3 == 0 ? rng.uniform(0, 4) : rng.uniform(0.0, 255.0));
      }
      const std::vector<double> pairWeights = BuildPairWeights(superpixels, weights);
      for (const int threadCount : {1, 3}) {
        const std::vector<std::vector<double>> all =
            GrayContrastsOfAllPairs(meanGrays, pairWeights, ThreadSplitter(threadCount));
        ASSERT_EQ(all.size(), kPairs);
        for (size_t p = 0; p < kPairs; ++p) {
          const std::vector<double> single = ComputeGrayContrastFromPairs(meanGrays[p], pairWeights);
          ASSERT_EQ(all[p].size(), single.size());
          ASSERT_EQ(std::memcmp(all[p].data(), single.data(), single.size() * sizeof(double)), 0)
              << "pair " << p << " on " << threadCount << " threads";
        }
        EXPECT_TRUE(std::isnan(all[7][0])) << "all greys equal";
      }
    }
  });
  RecordProperty("targets", targets);
}

// The search gathers the seven pairs of one a-map weight in a single pass; each of their
// means must be exactly what the pair-by-pair computation gives.
TEST(WeightSearchTest, BatchedMeansEqualPairByPairMeans) {
  cv::Mat image(45, 67, CV_8UC3);
  cv::RNG rng(3);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  const ThreadSplitter threads;
  const cv::Mat lab = ConvertToLab8(image, threads);
  const cv::Mat vac = ComputeVacLightness(image, threads);
  const SpatialWeights weights =
      BuildSpatialWeights(image.cols, image.rows, SpatialScale(image.cols, image.rows), threads);
  const Superpixels superpixels = BuildSuperpixels(image, lab, threads);
  const ChromaMaps maps = BuildChromaMaps(lab, superpixels, weights, threads);
  ASSERT_GT(superpixels.superpixelCount, 1);
  const auto count = static_cast<size_t>(superpixels.superpixelCount);
  const std::vector<double> pairWeights = BuildPairWeights(superpixels, weights);
  for (const int threadCount : {1, 3}) {
    const auto batched =
        MeanGraysForAllPairs(vac, ChromaRows(maps, vac.cols, vac.rows), superpixels, ThreadSplitter(threadCount));
    ASSERT_EQ(batched.size(), static_cast<size_t>(kWeightGridSize * kWeightGridSize));
    for (size_t a = 0; a < kWeightGridSize; ++a) {
      for (size_t b = 0; b < kWeightGridSize; ++b) {
        const std::vector<double> single = MeanGrayPerSuperpixel(vac, kWeightGrid[a], kWeightGrid[b], maps, superpixels);
        const std::vector<double>& fromAll = batched[a * kWeightGridSize + b];
        ASSERT_EQ(fromAll.size(), count);
        ASSERT_EQ(single.size(), count);
        for (size_t k = 0; k < count; ++k) {
          ASSERT_EQ(fromAll[k], single[k]) << "pair " << kWeightGrid[a] << ", " << kWeightGrid[b] << " superpixel " << k;
        }
        // The contrasts from the pair matrix are those from the table, NaN included.
        const std::vector<double> fromTable = ComputeGrayContrast(single, superpixels, weights);
        const std::vector<double> fromPairs = ComputeGrayContrastFromPairs(single, pairWeights);
        ASSERT_EQ(std::memcmp(fromTable.data(), fromPairs.data(), count * sizeof(double)), 0);
      }
    }
  }
}

}  // namespace
}  // namespace decolorize

// Superpixel colour contrast: the distance and weighting of each pair, the normalisation to
// a largest value of 1, and the case with no contrast at all.
#include "decolor/color_contrast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "decolor/color_contrast_simd.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"
#include "decolor/weight_search.h"
#include "tests/simd_targets.h"
#include "tests/test_weights.h"

namespace decolorize {
namespace {

SuperpixelStats Superpixel(double row, double column, double l, double a, double b) {
  SuperpixelStats record;
  record.pixelCount = 1;
  record.centerRow = row;
  record.centerColumn = column;
  record.meanL = l;
  record.meanA = a;
  record.meanB = b;
  return record;
}

// The contrasts of the records over a 3 x 3 table with weight 2^-(i + j) for the offset
// (i, j): exact binary fractions.
std::vector<double> ContrastsWithHalvingWeights(const std::vector<SuperpixelStats>& records) {
  const SpatialWeights weights = HalvingWeights(3, 3);
  Superpixels superpixels;
  superpixels.superpixelCount = static_cast<int32_t>(records.size());
  superpixels.records = records;
  return ComputeColorContrast(superpixels, weights);
}

TEST(ColorContrastTest, TwoSuperpixelsDifferingInLightnessBothGetOne) {
  // Raw contrast sqrt(9 / 3) × 1 = sqrt(3) for each, 1 after normalisation.
  const std::vector<double> contrast = ContrastsWithHalvingWeights(
      {Superpixel(1.0, 1.0, 50.0, 128.0, 128.0), Superpixel(1.0, 1.0, 53.0, 128.0, 128.0)});
  ASSERT_EQ(contrast.size(), 2u);
  EXPECT_EQ(contrast[0], 1.0);
  EXPECT_EQ(contrast[1], 1.0);
}

TEST(ColorContrastTest, NearerPartnersCountMore) {
  // Superpixel 0 differs by 3 in L* from 1 (offset (0, 2), weight 1/4) and from 2 (offset
  // (2, 2), weight 1/16); 1 and 2 have equal means. Raw: 0.3125, 0.25, 0.0625 times sqrt(3).
  const std::vector<double> contrast = ContrastsWithHalvingWeights({Superpixel(0.0, 0.0, 10.0, 100.0, 90.0),
                                                                    Superpixel(0.0, 2.0, 13.0, 100.0, 90.0),
                                                                    Superpixel(2.0, 2.0, 13.0, 100.0, 90.0)});
  ASSERT_EQ(contrast.size(), 3u);
  EXPECT_EQ(contrast[0], 1.0);
  EXPECT_DOUBLE_EQ(contrast[1], 0.8);
  EXPECT_DOUBLE_EQ(contrast[2], 0.2);
}

TEST(ColorContrastTest, DistanceIsRootMeanSquareOfTheThreeChannels) {
  // Differences 1, 4 and 7 in a, L and b: sqrt((1 + 16 + 49) / 3) = sqrt(22) for each.
  // A third superpixel far from both with equal colour makes the raw values observable.
  const std::vector<double> contrast = ContrastsWithHalvingWeights({Superpixel(0.0, 0.0, 20.0, 130.0, 140.0),
                                                                    Superpixel(0.0, 0.0, 24.0, 131.0, 147.0),
                                                                    Superpixel(2.0, 2.0, 20.0, 130.0, 140.0)});
  ASSERT_EQ(contrast.size(), 3u);
  // Raw: 0 -> sqrt(22); 1 -> sqrt(22) + sqrt(22) / 16; 2 -> sqrt(22) / 16.
  const double d = std::sqrt(22.0);
  const double largest = d + d * 0.0625;
  EXPECT_DOUBLE_EQ(contrast[0], d / largest);
  EXPECT_EQ(contrast[1], 1.0);
  EXPECT_DOUBLE_EQ(contrast[2], d * 0.0625 / largest);
}

TEST(ColorContrastTest, NoContrastLeavesZerosNotUndefinedValues) {
  const std::vector<std::vector<SuperpixelStats>> cases = {
      {Superpixel(1.0, 1.0, 50.0, 140.0, 110.0)},
      {Superpixel(0.0, 0.0, 50.0, 140.0, 110.0), Superpixel(2.0, 1.0, 50.0, 140.0, 110.0)},
  };
  for (const auto& records : cases) {
    const std::vector<double> contrast = ContrastsWithHalvingWeights(records);
    ASSERT_EQ(contrast.size(), records.size());
    for (size_t k = 0; k < records.size(); ++k) {
      EXPECT_EQ(contrast[k], 0.0) << records.size() << " superpixels";
    }
  }
}

// The fast form, superpixels side by side in vector lanes and over threads, under every
// instruction set the kernel was compiled for: the contrasts of the one-by-one form, to the
// bit, at counts around the vector widths and the threads' blocks, with repeated means (terms
// of 0) among them.
TEST(ColorContrastTest, FastFormEqualsTheOneByOneFormUnderEveryTarget) {
  const int32_t width = 90;
  const int32_t height = 70;
  const SpatialWeights weights = BuildSpatialWeights(width, height, SpatialScale(width, height), ThreadSplitter());
  cv::RNG rng(17);
  const std::string targets = ForEachTarget(ColorContrastCompiledTargets(), ColorContrastDispatchedTarget, [&] {
    for (const int32_t count : {1, 2, 3, 5, 8, 9, 63, 64, 65, 130}) {
      SCOPED_TRACE(testing::Message() << count << " superpixels");
      Superpixels superpixels;
      superpixels.superpixelCount = count;
      superpixels.records.resize(static_cast<size_t>(count));
      for (size_t k = 0; k < superpixels.records.size(); ++k) {
        SuperpixelStats& record = superpixels.records[k];
        record.centerRow = rng.uniform(0.0, height - 1.0);
        record.centerColumn = rng.uniform(0.0, width - 1.0);
        record.meanL = k % 4 == 1 ? 50.0 : rng.uniform(0.0, 100.0);
        record.meanA = k % 4 == 1 ? 128.0 : rng.uniform(0.0, 255.0);
        record.meanB = k % 4 == 1 ? 100.0 : rng.uniform(0.0, 255.0);
      }
      const std::vector<double> literal = ComputeColorContrast(superpixels, weights);
      const std::vector<double> pairWeights = BuildPairWeights(superpixels, weights);
      for (const int threadCount : {1, 3}) {
        const std::vector<double> fast =
            ComputeColorContrastFromPairs(superpixels, pairWeights, ThreadSplitter(threadCount));
        ASSERT_EQ(fast.size(), literal.size());
        EXPECT_EQ(std::memcmp(fast.data(), literal.data(), literal.size() * sizeof(double)), 0)
            << threadCount << " threads";
      }
    }
  });
  RecordProperty("targets", targets);
}

}  // namespace
}  // namespace decolorize

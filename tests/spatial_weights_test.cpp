// The spatial weight table: exact entries, the 640 x 480 figures, symmetry, and the lookup
// by truncated absolute offsets.
#include "decolor/spatial_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "core/thread_splitter.h"

namespace decolorize {
namespace {

SpatialWeights TableFor(int32_t width, int32_t height) {
  return BuildSpatialWeights(WeightTableSize(width, height), SpatialScale(width, height), ThreadSplitter());
}

TEST(SpatialWeightsTest, EntriesOfTheVgaTable) {
  const SpatialWeights weights = TableFor(640, 480);
  ASSERT_EQ(weights.weightTableSize, 640);
  ASSERT_EQ(weights.values.size(), 640u * 640u);
  EXPECT_EQ(weights.Row(0)[0], 1.0);
  EXPECT_EQ(weights.Row(0)[1], std::exp(-1.0 / 122880.0));
  EXPECT_NEAR(weights.Row(0)[1], 0.99999186, 1e-8);
  EXPECT_NEAR(weights.Row(479)[639], 0.99352, 1e-5);
  EXPECT_EQ(weights.Row(3)[4], std::exp(-5.0 / 122880.0));
  EXPECT_EQ(weights.Row(4)[3], weights.Row(3)[4]);
}

TEST(SpatialWeightsTest, SymmetricAndWithinUnitInterval) {
  // A small image gives a small scale, so the weights spread well below 1.
  const SpatialWeights weights = TableFor(9, 5);
  const size_t side = 9;
  ASSERT_EQ(weights.values.size(), side * side);
  for (size_t i = 0; i < side; ++i) {
    for (size_t j = 0; j < side; ++j) {
      EXPECT_EQ(weights.Row(i)[j], weights.Row(j)[i]) << i << ", " << j;
      EXPECT_GT(weights.Row(i)[j], 0.0);
      EXPECT_LE(weights.Row(i)[j], 1.0);
    }
  }
  EXPECT_EQ(weights.Row(8)[8], std::exp(-std::sqrt(128.0) / 18.0));
}

TEST(SpatialWeightsTest, OnePixelImageHasTableOfOne) {
  const SpatialWeights weights = TableFor(1, 1);
  ASSERT_EQ(weights.values.size(), 1u);
  EXPECT_EQ(weights.values[0], 1.0);
}

TEST(SpatialWeightsTest, LookupTruncatesAbsoluteDifferences) {
  const SpatialWeights weights = TableFor(9, 5);
  EXPECT_EQ(weights.Lookup(-2.7, 3.9), weights.Row(2)[3]);
  EXPECT_EQ(weights.Lookup(3.9, -2.7), weights.Row(3)[2]);
  EXPECT_EQ(weights.Lookup(0.99, -0.99), 1.0);
}

}  // namespace
}  // namespace decolorize

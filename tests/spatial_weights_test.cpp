// The spatial weight table: exact entries, the 640 x 480 figures, symmetry, and the lookup
// by truncated absolute offsets.
#include "decolor/spatial_weights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "core/thread_splitter.h"

namespace decolorize {
namespace {

// The literal square table of an image.
SpatialWeights TableFor(int32_t width, int32_t height) {
  return BuildSpatialWeightsLiteral(WeightTableSize(width, height), SpatialScale(width, height));
}

TEST(SpatialWeightsTest, EntriesOfTheVgaTable) {
  const SpatialWeights weights = TableFor(640, 480);
  ASSERT_EQ(weights.rows, 640);
  ASSERT_EQ(weights.columns, 640);
  ASSERT_EQ(weights.values.size(), 640u * 640u);
  EXPECT_EQ(weights.At(0, 0), 1.0);
  EXPECT_EQ(weights.At(0, 1), std::exp(-1.0 / 122880.0));
  EXPECT_NEAR(weights.At(0, 1), 0.99999186, 1e-8);
  EXPECT_NEAR(weights.At(479, 639), 0.99352, 1e-5);
  EXPECT_EQ(weights.At(3, 4), std::exp(-5.0 / 122880.0));
  EXPECT_EQ(weights.At(4, 3), weights.At(3, 4));
}

TEST(SpatialWeightsTest, SymmetricAndWithinUnitInterval) {
  // A small image gives a small scale, so the weights spread well below 1.
  const SpatialWeights weights = TableFor(9, 5);
  const size_t side = 9;
  ASSERT_EQ(weights.values.size(), side * side);
  for (size_t i = 0; i < side; ++i) {
    for (size_t j = 0; j < side; ++j) {
      EXPECT_EQ(weights.At(i, j), weights.At(j, i)) << i << ", " << j;
      EXPECT_GT(weights.At(i, j), 0.0);
      EXPECT_LE(weights.At(i, j), 1.0);
    }
  }
  EXPECT_EQ(weights.At(8, 8), std::exp(-std::sqrt(128.0) / 18.0));
}

TEST(SpatialWeightsTest, OnePixelImageHasTableOfOne) {
  const SpatialWeights weights = TableFor(1, 1);
  ASSERT_EQ(weights.values.size(), 1u);
  EXPECT_EQ(weights.values[0], 1.0);
}

TEST(SpatialWeightsTest, LookupTruncatesAbsoluteDifferences) {
  const SpatialWeights weights = TableFor(9, 5);
  EXPECT_EQ(weights.Lookup(-2.7, 3.9), weights.At(2, 3));
  EXPECT_EQ(weights.Lookup(3.9, -2.7), weights.At(3, 2));
  EXPECT_EQ(weights.Lookup(0.99, -0.99), 1.0);
}

// The table of the fast form is height × width: every offset two positions of the image can
// be apart, each entry the square's, for portrait and landscape images alike.
TEST(SpatialWeightsTest, RectangleHoldsTheSquaresEntriesForEveryOffsetInTheImage) {
  const struct {
    int32_t width;
    int32_t height;
  } kShapes[] = {{9, 5}, {5, 9}, {640, 480}, {1, 300}, {300, 1}, {1, 1}};
  for (const auto& shape : kShapes) {
    const SpatialWeights square = TableFor(shape.width, shape.height);
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", " << threads << " threads");
      const SpatialWeights rectangle =
          BuildSpatialWeights(shape.width, shape.height, SpatialScale(shape.width, shape.height), ThreadSplitter(threads));
      ASSERT_EQ(rectangle.rows, shape.height);
      ASSERT_EQ(rectangle.columns, shape.width);
      ASSERT_EQ(rectangle.values.size(), static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height));
      for (int32_t i = 0; i < shape.height; ++i) {
        for (int32_t j = 0; j < shape.width; ++j) {
          ASSERT_EQ(rectangle.At(static_cast<size_t>(i), j), square.At(static_cast<size_t>(i), j)) << i << ", " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace decolorize

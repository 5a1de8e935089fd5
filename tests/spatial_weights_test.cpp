// The spatial weight table: exact entries, the 640 x 480 figures, symmetry, and the lookup
// by truncated absolute offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "app/decolorizer.h"

namespace decolorize {
namespace {

Decolorizer ConverterWithTable(int32_t width, int32_t height) {
  Decolorizer converter;
  converter.width = width;
  converter.height = height;
  converter.weightTableSize = height < width ? width : height;
  converter.spatialScale = 0.4 * static_cast<double>(width * height);
  converter.BuildSpatialWeights();
  return converter;
}

double Entry(const Decolorizer& converter, size_t row, size_t column) {
  return converter.spatialWeights[row * static_cast<size_t>(converter.weightTableSize) + column];
}

TEST(SpatialWeightsTest, EntriesOfTheVgaTable) {
  const Decolorizer converter = ConverterWithTable(640, 480);
  ASSERT_EQ(converter.spatialWeights.size(), 640u * 640u);
  EXPECT_EQ(Entry(converter, 0, 0), 1.0);
  EXPECT_EQ(Entry(converter, 0, 1), std::exp(-1.0 / 122880.0));
  EXPECT_NEAR(Entry(converter, 0, 1), 0.99999186, 1e-8);
  EXPECT_NEAR(Entry(converter, 479, 639), 0.99352, 1e-5);
  EXPECT_EQ(Entry(converter, 3, 4), std::exp(-5.0 / 122880.0));
  EXPECT_EQ(Entry(converter, 4, 3), Entry(converter, 3, 4));
}

TEST(SpatialWeightsTest, SymmetricAndWithinUnitInterval) {
  // A small image gives a small scale, so the weights spread well below 1.
  const Decolorizer converter = ConverterWithTable(9, 5);
  const size_t side = 9;
  ASSERT_EQ(converter.spatialWeights.size(), side * side);
  for (size_t i = 0; i < side; ++i) {
    for (size_t j = 0; j < side; ++j) {
      EXPECT_EQ(Entry(converter, i, j), Entry(converter, j, i)) << i << ", " << j;
      EXPECT_GT(Entry(converter, i, j), 0.0);
      EXPECT_LE(Entry(converter, i, j), 1.0);
    }
  }
  EXPECT_EQ(Entry(converter, 8, 8), std::exp(-std::sqrt(128.0) / 18.0));
}

TEST(SpatialWeightsTest, OnePixelImageHasTableOfOne) {
  const Decolorizer converter = ConverterWithTable(1, 1);
  ASSERT_EQ(converter.spatialWeights.size(), 1u);
  EXPECT_EQ(converter.spatialWeights[0], 1.0);
}

TEST(SpatialWeightsTest, LookupTruncatesAbsoluteDifferences) {
  const Decolorizer converter = ConverterWithTable(9, 5);
  EXPECT_EQ(converter.SpatialWeight(-2.7, 3.9), Entry(converter, 2, 3));
  EXPECT_EQ(converter.SpatialWeight(3.9, -2.7), Entry(converter, 3, 2));
  EXPECT_EQ(converter.SpatialWeight(0.99, -0.99), 1.0);
}

}  // namespace
}  // namespace decolorize

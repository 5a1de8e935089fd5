// Chroma offset maps: full sums at even rows and columns, the first-order rule for the
// other pixels of each 2 x 2 block, and the normalisation by the largest magnitude.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <opencv2/core.hpp>
#include <vector>

#include "app/decolorizer.h"
#include "app/parallel_for.h"

namespace decolorize {
namespace {

SuperpixelStats Superpixel(double row, double column, double a, double b) {
  SuperpixelStats record;
  record.pixelCount = 1;
  record.centerRow = row;
  record.centerColumn = column;
  record.meanA = a;
  record.meanB = b;
  return record;
}

// Lab8 image whose a and b bytes are given row by row.
cv::Mat LabImage(int32_t width, int32_t height, const std::vector<int>& a,
                 const std::vector<int>& b) {
  cv::Mat lab(height, width, CV_8UC3);
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const size_t i = static_cast<size_t>(r * width + c);
      lab.at<cv::Vec3b>(r, c) =
          cv::Vec3b(100, static_cast<uint8_t>(a[i]), static_cast<uint8_t>(b[i]));
    }
  }
  return lab;
}

// Weight 2^-(i + j) for the offset (i, j) when the image has two dimensions, or 2^-i along
// a single column: exact binary fractions, so every value below is exact.
Decolorizer Converter(int32_t width, int32_t height, const cv::Mat& lab,
                      const std::vector<SuperpixelStats>& records) {
  Decolorizer converter;
  converter.width = width;
  converter.height = height;
  converter.weightTableSize = height < width ? width : height;
  const size_t side = static_cast<size_t>(converter.weightTableSize);
  converter.spatialWeights.resize(side * side);
  for (size_t i = 0; i < side; ++i) {
    for (size_t j = 0; j < side; ++j) {
      converter.spatialWeights[i * side + j] = std::ldexp(1.0, -static_cast<int>(i + j));
    }
  }
  converter.labImage = lab;
  converter.superpixels = records;
  converter.superpixels.resize(kMaxSuperpixels);
  converter.superpixelCount = static_cast<int32_t>(records.size());
  return converter;
}

TEST(ChromaMapsTest, ThreeByThreeDerivesOddPixelsFromTheirBlockCorner) {
  // Superpixels at (0, 0) with mean a 10 and at (2, 2) with mean a 30; both means of b equal
  // the b of every pixel, so the b map is zero.
  const std::vector<int> a = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<int> b(9, 50);
  Decolorizer converter =
      Converter(3, 3, LabImage(3, 3, a, b),
                {Superpixel(0.0, 0.0, 10.0, 50.0), Superpixel(2.0, 2.0, 30.0, 50.0)});
  converter.BuildChromaMaps();

  // Full sums: (0,0) 9 + 29/16 with weight sum 17/16; (0,2) 7/4 + 27/4 and (2,0) 3/4 + 23/4
  // with weight sum 1/2; (2,2) 1/16 + 21 with weight sum 17/16.
  // Derived: (1,0) = 10.8125 - 3 × 1.0625, (0,1) = 10.8125 - 1 × 1.0625,
  // (1,1) = 10.8125 - 4 × 1.0625, (1,2) = 8.5 - 3 × 0.5, (2,1) = 6.5 - 1 × 0.5.
  const std::vector<double> raw = {10.8125, 9.75, 8.5, 7.625, 6.5625, 7.0, 6.5, 6.0, 21.0625};
  ASSERT_EQ(converter.chromaMapA.size(), 9u);
  ASSERT_EQ(converter.chromaMapB.size(), 9u);
  for (size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(converter.chromaMapA[i], raw[i] / 21.0625) << "pixel " << i;
    EXPECT_EQ(converter.chromaMapB[i], 0.0) << "pixel " << i;
  }
}

TEST(ChromaMapsTest, OneColumnFillsOddRowsFromTheRowAbove) {
  // One superpixel at row 2 with mean a 20 and mean b 10. Full sums at rows 0, 2 and 4 use
  // weights 1/4, 1 and 1/4; rows 1 and 3 keep the weight sum of the row above. Computed in
  // full, row 1 would be (20 - 4) / 2 = 8 instead of 4.
  const std::vector<int> a = {0, 4, 8, 12, 16};
  const std::vector<int> b = {30, 30, 30, 30, 30};
  Decolorizer converter = Converter(1, 5, LabImage(1, 5, a, b), {Superpixel(2.0, 0.0, 20.0, 10.0)});
  converter.BuildChromaMaps();

  const std::vector<double> expectedA = {5.0 / 12.0, 4.0 / 12.0, 1.0, 8.0 / 12.0, 1.0 / 12.0};
  const std::vector<double> expectedB = {-0.25, -0.25, -1.0, -1.0, -0.25};
  for (size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(converter.chromaMapA[r], expectedA[r]) << "row " << r;
    EXPECT_EQ(converter.chromaMapB[r], expectedB[r]) << "row " << r;
  }
}

TEST(ChromaMapsTest, UniformImageGivesZeroMaps) {
  // Odd sides on purpose: the last row and column are computed in full with nothing below
  // or to the right of them.
  const int32_t width = 5;
  const int32_t height = 7;
  const std::vector<int> a(35, 140);
  const std::vector<int> b(35, 90);
  Decolorizer converter =
      Converter(width, height, LabImage(width, height, a, b),
                {Superpixel(1.5, 1.0, 140.0, 90.0), Superpixel(3.0, 2.5, 140.0, 90.0)});
  converter.BuildChromaMaps();
  for (size_t i = 0; i < 35; ++i) {
    EXPECT_EQ(converter.chromaMapA[i], 0.0);
    EXPECT_EQ(converter.chromaMapB[i], 0.0);
  }
}

// The maps computed the literal way: pixel by pixel, each weight looked up by the truncated
// absolute row and column distances, then normalised.
void LiteralChromaMaps(const Decolorizer& d, std::vector<double>& mapA, std::vector<double>& mapB) {
  const size_t columns = static_cast<size_t>(d.width);
  mapA.assign(static_cast<size_t>(d.height) * columns, 0.0);
  mapB = mapA;
  auto a = [&](int32_t r, int32_t c) { return static_cast<double>(d.labImage.at<cv::Vec3b>(r, c)[1]); };
  auto b = [&](int32_t r, int32_t c) { return static_cast<double>(d.labImage.at<cv::Vec3b>(r, c)[2]); };
  for (int32_t i = 0; i < d.height; i += 2) {
    for (int32_t j = 0; j < d.width; j += 2) {
      double sumA = 0.0, sumB = 0.0, weightSum = 0.0;
      for (int32_t k = 0; k < d.superpixelCount; ++k) {
        const SuperpixelStats& s = d.superpixels[static_cast<size_t>(k)];
        const double w = d.SpatialWeight(i - s.centerRow, j - s.centerColumn);
        sumA += (s.meanA - a(i, j)) * w;
        sumB += (s.meanB - b(i, j)) * w;
        weightSum += w;
      }
      const size_t o = static_cast<size_t>(i) * columns + static_cast<size_t>(j);
      mapA[o] = sumA;
      mapB[o] = sumB;
      const bool below = i + 1 < d.height, right = j + 1 < d.width;
      if (below) mapA[o + columns] = sumA - (a(i + 1, j) - a(i, j)) * weightSum;
      if (below) mapB[o + columns] = sumB - (b(i + 1, j) - b(i, j)) * weightSum;
      if (right) mapA[o + 1] = sumA - (a(i, j + 1) - a(i, j)) * weightSum;
      if (right) mapB[o + 1] = sumB - (b(i, j + 1) - b(i, j)) * weightSum;
      if (below && right) mapA[o + columns + 1] = sumA - (a(i + 1, j + 1) - a(i, j)) * weightSum;
      if (below && right) mapB[o + columns + 1] = sumB - (b(i + 1, j + 1) - b(i, j)) * weightSum;
    }
  }
  for (std::vector<double>* map : {&mapA, &mapB}) {
    double largest = 2.2250738585072014e-308;
    for (double v : *map) largest = std::fabs(v) > largest ? std::fabs(v) : largest;
    for (double& v : *map) v = v / largest;
  }
}

// Centres at whole columns, just beside whole columns, and anywhere between; odd and even
// sides; the real weight table. The maps must equal the literal computation to the bit.
TEST(ChromaMapsTest, EqualsTheLiteralComputation) {
  const cv::Size kSizes[] = {{41, 23}, {40, 24}, {1, 9}, {9, 1}, {1100, 5}};
  cv::RNG rng(11);
  for (const cv::Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    cv::Mat lab(size, CV_8UC3);
    rng.fill(lab, cv::RNG::UNIFORM, 0, 256);
    std::vector<SuperpixelStats> records;
    const double kAwkwardFractions[] = {0.0, 1e-12, 1.0 - 1e-12, 5e-7, 0.5, 0.25};
    for (int k = 0; k < 40; ++k) {
      const double column = std::floor(rng.uniform(0.0, static_cast<double>(size.width))) +
                            (k < 6 ? kAwkwardFractions[k] : rng.uniform(0.0, 1.0));
      const double row = rng.uniform(0.0, static_cast<double>(size.height));
      records.push_back(Superpixel(row, std::min(column, size.width - 0.5), rng.uniform(40.0, 220.0),
                                   rng.uniform(20.0, 220.0)));
    }
    Decolorizer converter;
    converter.SetSourceImage(cv::Mat(size, CV_8UC3, cv::Scalar(0)));
    converter.BuildSpatialWeights();
    converter.labImage = lab;
    converter.superpixels = records;
    converter.superpixels.resize(kMaxSuperpixels);
    converter.superpixelCount = static_cast<int32_t>(records.size());
    for (int threads : {1, 3}) {
      SetThreadCount(threads);
      converter.BuildChromaMaps();
      std::vector<double> literalA, literalB;
      LiteralChromaMaps(converter, literalA, literalB);
      ASSERT_EQ(converter.chromaMapA.size(), literalA.size());
      for (size_t i = 0; i < literalA.size(); ++i) {
        ASSERT_EQ(converter.chromaMapA[i], literalA[i]) << "pixel " << i;
        ASSERT_EQ(converter.chromaMapB[i], literalB[i]) << "pixel " << i;
      }
    }
    SetThreadCount(0);
  }
}

}  // namespace
}  // namespace decolorize

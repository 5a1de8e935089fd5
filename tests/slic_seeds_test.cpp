// The seed step and the seed grid: counts, positions, order and colour of the seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

// Every pixel a different colour, so a seed's colour shows which pixel it was taken from.
void LoadPositionColouredImage(SLIC& slic, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t red = static_cast<uint32_t>(x) & 0xFFu;
      const uint32_t green = static_cast<uint32_t>(y) & 0xFFu;
      const uint32_t blue = static_cast<uint32_t>(x / 256 + 16 * (y / 256)) & 0xFFu;
      pixels[static_cast<size_t>(y) * width + x] = red << 16 | green << 8 | blue;
    }
  }
  slic.width = width;
  slic.height = height;
  slic.ConvertToLab(pixels);
}

TEST(SlicSeedsTest, StepIsRoundedSquareRootOfSize) {
  struct Case {
    int32_t size;
    int32_t step;
  };
  const Case kCases[] = {
      {341, 18}, {4, 2}, {200, 14}, {225, 15}, {1, 1}, {212, 15}, {13333, 115},
      // Outside the usable range the finest grid is used.
      {0, 1}, {-5, 1},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SLIC::StepFromSize(c.size), c.step) << "size " << c.size;
  }
}

struct Position {
  double x, y;
};

struct GridCase {
  int32_t width, height, step;
  size_t columns, rows;
  Position first, second, last;
};

class SlicGridTest : public testing::TestWithParam<GridCase> {};

TEST_P(SlicGridTest, SeedCountPositionsAndColours) {
  const GridCase& c = GetParam();
  SLIC slic;
  LoadPositionColouredImage(slic, c.width, c.height);
  // Stale contents are replaced, not appended to.
  std::vector<double> seedL(3, -1.0), seedA(3, -1.0), seedB(3, -1.0), seedX(3, -1.0),
      seedY(3, -1.0);
  slic.PlaceSeeds(seedL, seedA, seedB, seedX, seedY, c.step);

  const size_t count = c.columns * c.rows;
  ASSERT_EQ(seedL.size(), count);
  ASSERT_EQ(seedA.size(), count);
  ASSERT_EQ(seedB.size(), count);
  ASSERT_EQ(seedX.size(), count);
  ASSERT_EQ(seedY.size(), count);
  if (count == 0) {
    return;
  }
  EXPECT_EQ(seedX[0], c.first.x);
  EXPECT_EQ(seedY[0], c.first.y);
  if (count > 1) {
    EXPECT_EQ(seedX[1], c.second.x);
    EXPECT_EQ(seedY[1], c.second.y);
  }
  EXPECT_EQ(seedX[count - 1], c.last.x);
  EXPECT_EQ(seedY[count - 1], c.last.y);
  for (size_t n = 0; n < count; ++n) {
    // Seeds run row by row: all seeds of a grid row share its y, columns share their x.
    EXPECT_EQ(seedY[n], seedY[n / c.columns * c.columns]) << n;
    EXPECT_EQ(seedX[n], seedX[n % c.columns]) << n;
    const size_t i = static_cast<size_t>(seedY[n]) * c.width + static_cast<size_t>(seedX[n]);
    EXPECT_EQ(seedL[n], slic.planeL[i]) << n;
    EXPECT_EQ(seedA[n], slic.planeA[i]) << n;
    EXPECT_EQ(seedB[n], slic.planeB[i]) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SlicGrids, SlicGridTest,
    testing::Values(
        // 35 strips (spare 10) by 26 strips (spare 12); the spare pixels push the last seed
        // column to 612 + 9 + 9 and the last row to 450 + 11 + 9.
        GridCase{640, 480, 18, 35, 26, {9, 9}, {27, 9}, {630, 470}},
        GridCase{480, 640, 18, 26, 35, {9, 9}, {27, 9}, {470, 630}},
        GridCase{60, 60, 2, 30, 30, {1, 1}, {3, 1}, {59, 59}},
        // One strip per axis: the seed sits half a step in.
        GridCase{18, 18, 18, 1, 1, {9, 9}, {9, 9}, {9, 9}},
        GridCase{27, 27, 16, 1, 1, {8, 8}, {8, 8}, {8, 8}},
        GridCase{1, 1, 1, 1, 1, {0, 0}, {0, 0}, {0, 0}},
        // A side shorter than the step has no strip, so there is no seed anywhere.
        GridCase{17, 40, 18, 0, 0, {0, 0}, {0, 0}, {0, 0}},
        GridCase{500, 1, 16, 0, 0, {0, 0}, {0, 0}, {0, 0}}));

// The 60 × 60 grid of step 2 is every odd column and row.
TEST(SlicSeedsTest, StepTwoGridCoversOddPositions) {
  SLIC slic;
  LoadPositionColouredImage(slic, 60, 60);
  std::vector<double> seedL, seedA, seedB, seedX, seedY;
  slic.PlaceSeeds(seedL, seedA, seedB, seedX, seedY, 2);
  ASSERT_EQ(seedX.size(), 900u);
  for (size_t n = 0; n < seedX.size(); ++n) {
    EXPECT_EQ(seedX[n], static_cast<double>(2 * (n % 30) + 1)) << n;
    EXPECT_EQ(seedY[n], static_cast<double>(2 * (n / 30) + 1)) << n;
  }
}

}  // namespace
}  // namespace decolorize

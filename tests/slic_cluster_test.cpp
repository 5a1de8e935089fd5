// The clustering rounds: distance weight, search windows, the tie rule, seeds that lose their
// pixels, and pixels that no window reaches. Planes and seeds are set by hand, so each case
// shows one rule. The rules hold for both forms of the rounds: the literal one and the fast
// one that the segmenter runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "superpixel/integer_sums.h"
#include "superpixel/slic.h"

namespace decolorize {
namespace {

struct SeedTable {
  std::vector<double> l, a, b, x, y;
  void Add(double seedL, double seedA, double seedB, double seedX, double seedY) {
    l.push_back(seedL);
    a.push_back(seedA);
    b.push_back(seedB);
    x.push_back(seedX);
    y.push_back(seedY);
  }
};

// A segmenter whose planes hold one flat colour.
SLIC FlatImage(int32_t width, int32_t height, double L, double a, double b) {
  SLIC slic;
  slic.width = width;
  slic.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  slic.planeL.assign(count, L);
  slic.planeA.assign(count, a);
  slic.planeB.assign(count, b);
  return slic;
}

struct ClusterForm {
  std::string name;
  void (SLIC::*cluster)(std::vector<double>&, std::vector<double>&, std::vector<double>&,
                        std::vector<double>&, std::vector<double>&, std::vector<int32_t>&,
                        const int32_t&, const double&);
};

std::ostream& operator<<(std::ostream& out, const ClusterForm& form) { return out << form.name; }

class SlicRoundsTest : public testing::TestWithParam<ClusterForm> {
 protected:
  // The rounds in the form under test.
  void Cluster(SLIC& slic, SeedTable& seeds, std::vector<int32_t>& labels, int32_t step) const {
    (slic.*GetParam().cluster)(seeds.l, seeds.a, seeds.b, seeds.x, seeds.y, labels, step, 20.0);
  }
};

TEST(SlicClusterTest, PositionWeight) {
  EXPECT_EQ(SLIC::PositionWeight(18, 20.0), 1.2345679012345678);
  // Squaring 0.1 first and then taking the reciprocal falls just short of 100.
  EXPECT_EQ(SLIC::PositionWeight(2, 20.0), 99.99999999999999);
  EXPECT_EQ(SLIC::PositionWeight(20, 20.0), 1.0);
}

TEST(SlicClusterTest, SearchWindowIsClippedToTheImage) {
  struct Case {
    double centre;
    int32_t step, limit;
    int32_t low, high;
  };
  const Case kCases[] = {
      {9.0, 18, 640, 0, 27},       // 9 - 18 is not above 0
      {18.0, 18, 640, 0, 36},      // 0 is not above 0 either
      {10.7, 5, 100, 5, 15},       // both bounds truncated: 5.7 and 15.7
      {621.9, 18, 640, 603, 639},  // 639.9 truncated, upper bound exclusive
      {630.0, 18, 640, 612, 640},  // stops at the last column
      {470.0, 18, 480, 452, 480},  // stops at the last row
      {0.0, 16, 27, 0, 16},        // a seed that moved to the origin
      {0.0, 1, 1, 0, 1},
  };
  for (const Case& c : kCases) {
    int32_t low = -1;
    int32_t high = -1;
    SLIC::SearchWindow(c.centre, c.step, c.limit, low, high);
    EXPECT_EQ(low, c.low) << c.centre;
    EXPECT_EQ(high, c.high) << c.centre;
  }
}

// A run of whole numbers added at once gives the bits of adding them one by one, also where
// the sums pass 2^53 and the one-by-one additions start to round.
TEST(SlicClusterTest, IntegerRunsAddAsOneByOne) {
  constexpr double kTwo53 = 9007199254740992.0;
  struct Case {
    double sum;
    int64_t first, step, count;
  };
  const Case kCases[] = {
      {0.0, 0, 1, 0},           {0.0, 0, 1, 4000},          {12345.0, 17, 1, 33},
      {0.0, 2999, 0, 5657},     {0.0, 1, 0, 1},             {kTwo53 - 100.0, 7, 1, 10},
      {kTwo53 - 100.0, 7, 1, 20}, {kTwo53 - 3.0, 1, 0, 7},  {kTwo53, 1, 0, 5},
      {kTwo53 + 2.0, 3, 1, 9},  {1e17, 2147483647, 0, 3},   {kTwo53 - 4.0e9, 2147483647, 0, 2},
      {kTwo53 - 4.0e9, 2147483647, 1, 3},
  };
  for (const Case& c : kCases) {
    double oneByOne = c.sum;
    for (int64_t i = 0; i < c.count; ++i) oneByOne += static_cast<double>(c.first + i * c.step);
    EXPECT_EQ(AddIntegerRun(c.sum, c.first, c.step, c.count), oneByOne) << c.sum << " + " << c.count << " from " << c.first;
  }
}

// Column 2 lies exactly between seeds at columns 1 and 3 and goes to seed 0, although seed 1
// held it before. Seed 0 then has three pixels (mean 1) and seed 1 two (mean 3.5), which keeps
// column 2 with seed 0 for good; handing the tie to seed 1 would settle on 0 0 1 1 1 instead.
TEST_P(SlicRoundsTest, TieGoesToLowerSeedNumber) {
  SLIC slic = FlatImage(5, 1, 0.0, 0.0, 0.0);
  SeedTable seeds;
  seeds.Add(0.0, 0.0, 0.0, 1.0, 0.0);
  seeds.Add(0.0, 0.0, 0.0, 3.0, 0.0);
  std::vector<int32_t> labels(5, 1);
  Cluster(slic, seeds, labels, 5);
  EXPECT_EQ(labels, (std::vector<int32_t>{0, 0, 0, 1, 1}));
  EXPECT_EQ(seeds.x, (std::vector<double>{1.0, 3.5}));
}

// Two identical seeds: the second loses every pixel to the first in the first round, so it
// moves to the origin with colour 0 — far enough in colour that it never wins a pixel back.
TEST_P(SlicRoundsTest, SeedWithoutPixelsMovesToOriginWithColourZero) {
  SLIC slic = FlatImage(4, 4, 50.0, 10.0, -10.0);
  SeedTable seeds;
  seeds.Add(50.0, 10.0, -10.0, 1.5, 1.5);
  seeds.Add(50.0, 10.0, -10.0, 1.5, 1.5);
  std::vector<int32_t> labels(16, -1);
  Cluster(slic, seeds, labels, 4);
  EXPECT_EQ(labels, std::vector<int32_t>(16, 0));
  EXPECT_EQ(seeds.l, (std::vector<double>{50.0, 0.0}));
  EXPECT_EQ(seeds.a, (std::vector<double>{10.0, 0.0}));
  EXPECT_EQ(seeds.b, (std::vector<double>{-10.0, 0.0}));
  EXPECT_EQ(seeds.x, (std::vector<double>{1.5, 0.0}));
  EXPECT_EQ(seeds.y, (std::vector<double>{1.5, 0.0}));
}

// One seed at the left end of a 3000-pixel row with step 1000: each round its window reaches a
// little further and its mean moves right, so the final position counts the rounds. After nine
// rounds it would be at 997, after eleven at 998.5; ten give 997.9999999999999 because the
// mean is the sum times the reciprocal count (the quotient 1993006 / 1997 is exactly 998).
// Pixels beyond the last window keep −1 and count in no mean.
TEST_P(SlicRoundsTest, TenRoundsAndUnreachedPixelsStayOut) {
  SLIC slic = FlatImage(3000, 1, 0.0, 0.0, 0.0);
  SeedTable seeds;
  seeds.Add(0.0, 0.0, 0.0, 0.0, 0.0);
  std::vector<int32_t> labels(3000, -1);
  Cluster(slic, seeds, labels, 1000);
  EXPECT_EQ(seeds.x[0], 997.9999999999999);
  EXPECT_EQ(seeds.y[0], 0.0);
  EXPECT_EQ(labels[1996], 0);
  EXPECT_EQ(labels[1997], -1);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), 0), 1997);
}

// An image with one strip that is longer than step + step/2 (31 columns, step 16): the grid's
// only seed never reaches the last column, whose pixels keep −1 while the rest is clustered.
TEST_P(SlicRoundsTest, LongSingleStripLeavesLastColumnUnlabelled) {
  SLIC slic = FlatImage(31, 16, 40.0, 0.0, 0.0);
  SeedTable seeds;
  slic.PlaceSeeds(seeds.l, seeds.a, seeds.b, seeds.x, seeds.y, 16);
  ASSERT_EQ(seeds.x, (std::vector<double>{8.0}));
  std::vector<int32_t> labels(31 * 16, -1);
  Cluster(slic, seeds, labels, 16);
  EXPECT_EQ(seeds.x[0], 14.5);  // the mean of columns 0 .. 29
  for (int32_t y = 0; y < 16; ++y) {
    EXPECT_EQ(labels[y * 31 + 29], 0);
    EXPECT_EQ(labels[y * 31 + 30], -1);
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, SlicRoundsTest,
                         testing::Values(ClusterForm{"Literal", &SLIC::ClusterPixelsLiteral},
                                         ClusterForm{"Fast", &SLIC::ClusterPixels}),
                         [](const testing::TestParamInfo<ClusterForm>& info) { return info.param.name; });

}  // namespace
}  // namespace decolorize

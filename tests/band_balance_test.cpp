// Bands recut by their times: the cuts move towards the bands that took less time, the new
// bands share the time equally where each band's rows cost alike, every band keeps its least
// rows, and times that say nothing leave the bands as they were.
#include "core/band_balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace decolorize {
namespace {

TEST(BandBalanceTest, CutsWhereTheTimesShareTheRowsEqually) {
  const struct {
    const char* name;
    std::vector<size_t> bounds;
    std::vector<double> seconds;
    size_t leastRows;
    std::vector<size_t> expected;
  } kCases[] = {
      {"equal times keep equal bands", {0, 100, 200, 300}, {1.0, 1.0, 1.0}, 1, {0, 100, 200, 300}},
      {"a slower first band gives up rows", {0, 100, 200}, {2.0, 1.0}, 1, {0, 75, 200}},
      // 1 + 3: the share of 2 lies a third into the second band.
      {"a slower last band gives up rows", {0, 100, 200}, {1.0, 3.0}, 1, {0, 133, 200}},
      {"bands that need not start at row 0", {40, 60, 100}, {1.0, 2.0}, 1, {40, 70, 100}},
      // 1000 : 1 would cut at row 50; the first band keeps its 60 rows.
      {"least rows kept", {0, 100, 200}, {1000.0, 1.0}, 60, {0, 60, 200}},
      {"least rows kept at the end", {0, 100, 200}, {1.0, 1000.0}, 60, {0, 140, 200}},
      // Five rows cannot give three bands two each: one each at least.
      {"least rows lowered to what the rows allow", {0, 1, 2, 5}, {100.0, 1.0, 1.0}, 2, {0, 1, 2, 5}},
      {"a row of its own for the dearest rows", {0, 1, 2, 5}, {1.0, 1.0, 100.0}, 1, {0, 3, 4, 5}},
      {"one band", {0, 300}, {5.0}, 1, {0, 300}},
      {"a zero time says nothing", {0, 100, 200}, {0.0, 1.0}, 1, {0, 100, 200}},
      {"a NaN time says nothing", {0, 100, 200}, {std::nan(""), 1.0}, 1, {0, 100, 200}},
      {"an infinite time says nothing",
       {0, 100, 200},
       {std::numeric_limits<double>::infinity(), 1.0},
       1,
       {0, 100, 200}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(BalanceBands(c.bounds, c.seconds, c.leastRows), c.expected) << c.name;
  }
}

TEST(BandBalanceTest, RepeatedRecutsSettleOnEqualTimes) {
  // Rows 0-599 cost 3 units each, rows 600-2999 1 unit: 4200 units, 1050 a band of four.
  const auto costOf = [](size_t begin, size_t end) {
    double cost = 0.0;
    for (size_t row = begin; row < end; ++row) cost += row < 600 ? 3.0 : 1.0;
    return cost;
  };
  std::vector<size_t> bounds = {0, 750, 1500, 2250, 3000};
  for (int round = 0; round < 6; ++round) {
    std::vector<double> seconds;
    for (size_t b = 0; b + 1 < bounds.size(); ++b) seconds.push_back(costOf(bounds[b], bounds[b + 1]));
    bounds = BalanceBands(bounds, seconds, 100);
    ASSERT_EQ(bounds.size(), 5u);
    EXPECT_EQ(bounds.front(), 0u);
    EXPECT_EQ(bounds.back(), 3000u);
    for (size_t b = 0; b + 1 < bounds.size(); ++b) EXPECT_GE(bounds[b + 1] - bounds[b], 100u) << "round " << round;
  }
  for (size_t b = 0; b + 1 < bounds.size(); ++b) {
    EXPECT_NEAR(costOf(bounds[b], bounds[b + 1]), 1050.0, 3.0) << "band " << b;
  }
}

}  // namespace
}  // namespace decolorize

// The connectivity pass: merge limits, the numbering and merge-target rules on small hand-made
// cluster maps, and the size threshold of the merge on a full-size map.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

TEST(SlicConnectivityTest, MergeLimit) {
  struct Case {
    int32_t width, height, expectedCount, limit;
  };
  const Case kCases[] = {
      {640, 480, 948, 81},  // 307200 / 948 = 324, a quarter of it
      {60, 60, 900, 1},     // 4 / 4
      {10, 10, 0, 25},      // no whole grid cell: the image counts as one
      {3, 2, 2, 0},         // (6 / 2) >> 2
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(SLIC::MergeLimit(c.width, c.height, c.expectedCount), c.limit)
        << c.width << "x" << c.height << " / " << c.expectedCount;
  }
}

TEST(SlicConnectivityTest, ExpectedCount) {
  EXPECT_EQ(SLIC::ExpectedCount(640, 480, 18), 948);  // 307200 / 324 = 948.1
  EXPECT_EQ(SLIC::ExpectedCount(60, 60, 2), 900);
  EXPECT_EQ(SLIC::ExpectedCount(27, 27, 16), 2);      // 729 / 256 = 2.8
  EXPECT_EQ(SLIC::ExpectedCount(10, 10, 18), 0);
}

struct MapCase {
  std::string name;
  int32_t width, height, expectedCount;
  std::vector<int32_t> clusters;
  std::vector<int32_t> expected;
  int32_t expectedSuperpixels;
};

std::ostream& operator<<(std::ostream& out, const MapCase& c) { return out << c.name; }

class SlicRelabelTest : public testing::TestWithParam<MapCase> {};

TEST_P(SlicRelabelTest, LabelsAndCount) {
  const MapCase& c = GetParam();  // cluster values are arbitrary: only equality matters
  ASSERT_EQ(c.clusters.size(), static_cast<size_t>(c.width * c.height));
  std::vector<int32_t> connected(3, 99);  // stale contents are replaced
  int32_t count = -1;
  SLIC::RelabelConnectedSegments(c.clusters, c.width, c.height, connected, count,
                                 c.expectedCount);
  EXPECT_EQ(connected, c.expected);
  EXPECT_EQ(count, c.expectedSuperpixels);
}

INSTANTIATE_TEST_SUITE_P(
    SlicHandMadeMaps, SlicRelabelTest,
    testing::Values(
        // The single pixel 3 has labelled neighbours left (cluster 2, label 1) and above
        // (cluster 1, label 0); right and below start later. The later in the order, above, wins.
        MapCase{"LeftAndAboveJoinsAbove", 4, 3, 2,
                {1, 1, 1, 1,
                 2, 3, 4, 4,
                 2, 5, 5, 5},
                {0, 0, 0, 0,
                 1, 0, 2, 2,
                 1, 3, 3, 3},
                4},
        // The single pixel 3 at (2, 1) has labelled neighbours left (cluster 7, label 2), above
        // (cluster 6, label 0) and below (cluster 8, label 1: it starts at the top right and
        // wraps round beneath). Below wins; the single 4 then has only label-1 neighbours.
        MapCase{"LeftAboveAndBelowJoinsBelow", 5, 3, 3,
                {6, 6, 6, 8, 8,
                 7, 7, 3, 4, 8,
                 7, 8, 8, 8, 8},
                {0, 0, 0, 1, 1,
                 2, 2, 1, 1, 1,
                 2, 1, 1, 1, 1},
                3},
        // The small first piece keeps label 0 without using it up: the next piece is 0 too.
        MapCase{"SmallFirstPieceSharesLabelZero", 5, 2, 2,
                {1, 2, 2, 3, 3,
                 2, 2, 2, 3, 3},
                {0, 0, 0, 1, 1,
                 0, 0, 0, 1, 1},
                2},
        // Pieces of one cluster that touch only at a corner are separate segments, numbered
        // by their first pixel in row-major order.
        MapCase{"CornerTouchingPiecesStayApart", 4, 4, 4,
                {1, 1, 2, 2,
                 1, 1, 2, 2,
                 2, 2, 1, 1,
                 2, 2, 1, 1},
                {0, 0, 1, 1,
                 0, 0, 1, 1,
                 2, 2, 3, 3,
                 2, 2, 3, 3},
                4},
        // -1 (pixels never reached by a seed) is a cluster value like any other.
        MapCase{"UnreachedPixelsFormTheirOwnPiece", 4, 2, 1,
                {0, 0, -1, -1,
                 0, 0, -1, -1},
                {0, 0, 1, 1,
                 0, 0, 1, 1},
                2},
        MapCase{"OneClusterIsOneSegment", 3, 3, 9,
                std::vector<int32_t>(9, 1), std::vector<int32_t>(9, 0), 1},
        // A checkerboard with limit 4: every piece is one pixel, so nothing keeps a label.
        MapCase{"NothingAboveLimitGivesCountZero", 4, 4, 1,
                {1, 2, 1, 2,
                 2, 1, 2, 1,
                 1, 2, 1, 2,
                 2, 1, 2, 1},
                std::vector<int32_t>(16, 0), 0}),
    [](const testing::TestParamInfo<MapCase>& info) { return info.param.name; });

// The threshold on the real grids: a piece of mergeLimit pixels is merged, one pixel more
// keeps its own label. The piece is a run of pixels in one row of a uniform background.
TEST(SlicConnectivityTest, MergeThresholdOnRealGrids) {
  struct Case {
    int32_t width, height, expectedCount, pieceSize, labelCount;
  };
  const Case kCases[] = {
      {640, 480, 948, 81, 1}, {640, 480, 948, 82, 2},
      {60, 60, 900, 1, 1},    {60, 60, 900, 2, 2},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " piece " << k.pieceSize);
    std::vector<int32_t> clusters(static_cast<size_t>(k.width * k.height), 0);
    const int32_t start = 5 * k.width + 3;
    for (int32_t i = 0; i < k.pieceSize; ++i) {
      clusters[static_cast<size_t>(start + i)] = 1;
    }
    std::vector<int32_t> connected;
    int32_t count = -1;
    SLIC::RelabelConnectedSegments(clusters, k.width, k.height, connected, count,
                                   k.expectedCount);
    EXPECT_EQ(count, k.labelCount);
    EXPECT_EQ(connected[static_cast<size_t>(start)], k.labelCount - 1);
    EXPECT_EQ(connected.back(), 0);
  }
}

}  // namespace
}  // namespace decolorize

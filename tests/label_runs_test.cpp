// Label maps in runs along the rows: every row comes back as it was, each run as long as the
// longest stretch of one label, and an empty map has no rows.
#include "decolor/label_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace decolorize {
namespace {

TEST(LabelRunsTest, EveryRowComesBackFromItsRuns) {
  const struct {
    const char* name;
    int32_t width, height;
    std::vector<int32_t> labels;
    size_t runs;
  } kCases[] = {
      {"one pixel", 1, 1, {7}, 1},
      {"one column", 1, 4, {0, 0, 1, 1}, 4},
      {"one label a row", 3, 2, {2, 2, 2, 5, 5, 5}, 2},
      {"every pixel its own", 4, 1, {0, 1, 0, 1}, 4},
      {"a label back after another", 6, 2, {3, 3, 4, 3, 3, 3, 1, 2, 2, 2, 2, 1}, 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const LabelRuns runs = LabelRuns::Of(c.labels, c.width, c.height);
    ASSERT_EQ(runs.Height(), c.height);
    EXPECT_EQ(runs.runEnd.size(), c.runs);
    std::vector<int32_t> back(c.labels.size(), -1);
    for (int32_t r = 0; r < c.height; ++r) runs.Row(r, back.data() + static_cast<size_t>(r) * c.width);
    EXPECT_EQ(back, c.labels);
  }
  EXPECT_EQ(LabelRuns::Of({}, 0, 0).Height(), 0);
  EXPECT_EQ(LabelRuns::Of({}, 5, 0).Height(), 0);
}

}  // namespace
}  // namespace decolorize

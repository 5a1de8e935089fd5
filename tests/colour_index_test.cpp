// The colour index: every pixel's rank names its own colour, each colour is ranked once, in the
// order of the curve through the colour cube, whatever the thread count; and it is made only
// where it pays.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include <opencv2/core.hpp>

#include "core/colour_index.h"
#include "core/schedule.h"
#include "tests/test_images.h"

namespace decolorize {
namespace {

uint32_t KeyOf(const cv::Vec3b& bgr) { return (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0]; }

// Bit i of red, green and blue to bits 3i + 2, 3i + 1 and 3i.
uint32_t CurveCode(uint32_t colour) {
  uint32_t code = 0;
  for (uint32_t bit = 0; bit < 8; ++bit) {
    code |= ((colour >> (16 + bit)) & 1u) << (3 * bit + 2);
    code |= ((colour >> (8 + bit)) & 1u) << (3 * bit + 1);
    code |= ((colour >> bit) & 1u) << (3 * bit);
  }
  return code;
}

TEST(ColourIndexTest, RanksEveryPixelsColourOnceInCurveOrder) {
  // Six bits a channel: a photo's few colours (the generated noise would give too many).
  const cv::Mat image = PhotoLikeImage(1024, 768) & cv::Scalar(0xFC, 0xFC, 0xFC);
  ASSERT_TRUE(image.isContinuous());
  const size_t count = image.total();
  std::vector<uint32_t> words(count);
  for (size_t i = 0; i < count; ++i) words[i] = 0xAB000000u | KeyOf(image.at<cv::Vec3b>(static_cast<int>(i)));

  const ColourIndex index = IndexColoursOfBgr(image.data, count, ThreadSplitter(1));
  ASSERT_TRUE(index.Covers(count));
  const std::set<uint32_t> distinct(words.begin(), words.end());
  EXPECT_EQ(index.colours.size(), distinct.size());
  for (size_t rank = 1; rank < index.colours.size(); ++rank) {
    ASSERT_LT(CurveCode(index.colours[rank - 1]), CurveCode(index.colours[rank])) << "rank " << rank;
  }
  for (size_t i = 0; i < count; ++i) {
    ASSERT_EQ(index.colours[index.ranks[i]], words[i] & 0xFFFFFFu) << "pixel " << i;
  }
  // The same index from packed words (their top byte is not colour) and at other thread counts.
  for (const int threads : {2, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    for (const ColourIndex& other : {IndexColoursOfBgr(image.data, count, ThreadSplitter(threads)),
                                     IndexColoursOfWords(words.data(), count, ThreadSplitter(threads))}) {
      EXPECT_EQ(other.colours, index.colours);
      EXPECT_TRUE(other.ranks == index.ranks);
    }
  }
}

TEST(ColourIndexTest, IsMadeOnlyWhereItPays) {
  struct Case {
    const char* name;
    size_t pixels;
    size_t colours;  // distinct colours, spread over the pixels in turn
    bool made;
  };
  const size_t minimum = schedule::kColourIndexMinimumPixels;
  const size_t most = minimum / schedule::kPixelsPerIndexColour;
  const Case cases[] = {
      {"too small", minimum - 1, 10, false},
      {"smallest", minimum, 10, true},
      {"as many colours as pay", minimum, most, true},
      {"one colour too many", minimum, most + 1, false},
      {"every pixel its own colour", minimum, minimum, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> words(c.pixels);
    for (size_t i = 0; i < c.pixels; ++i) words[i] = static_cast<uint32_t>((i % c.colours) * 2654435761u) & 0xFFFFFFu;
    const ColourIndex index = IndexColoursOfWords(words.data(), words.size(), ThreadSplitter(2));
    EXPECT_EQ(index.Covers(c.pixels), c.made);
    if (!c.made) {
      EXPECT_TRUE(index.Empty());
      EXPECT_TRUE(index.ranks.empty());
    }
  }
}

}  // namespace
}  // namespace decolorize

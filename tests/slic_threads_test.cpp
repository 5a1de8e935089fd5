// Segment at several thread counts: the Lab planes, the label map and the count must be the
// bytes of the one-thread run, on images small enough to stay on one thread and on images
// large enough to be split over rows, pixel ranges and seeds. The one-thread planes and
// clustering rounds are in turn those of the literal forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/thread_splitter.h"
#include "superpixel/slic.h"

namespace decolorize {
namespace {

enum class Pattern {
  kNoisyGradient,  // nearly every pixel its own colour
  kFlatBlocks,     // large single-colour areas, long runs of one colour per row
};

std::vector<uint32_t> MakeImage(int32_t width, int32_t height, Pattern pattern) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t noise = 88172645u;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      uint32_t red = 0;
      uint32_t green = 0;
      uint32_t blue = 0;
      if (pattern == Pattern::kNoisyGradient) {
        red = static_cast<uint32_t>(255 * x / width) ^ (noise & 0x0Fu);
        green = static_cast<uint32_t>(255 * y / height) ^ ((noise >> 8) & 0x0Fu);
        blue = static_cast<uint32_t>(200 - 150 * (x + y) / (width + height)) ^ ((noise >> 16) & 0x0Fu);
      } else {
        const auto block = static_cast<uint32_t>((x / 37) * 7 + (y / 23) * 13);
        red = (block * 53u) & 0xFFu;
        green = (block * 101u) & 0xFFu;
        blue = (block * 29u) & 0xFFu;
      }
      // Bits 24-31 carry noise too: they are not colour and must not matter.
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          (noise & 0xFF000000u) | red << 16 | green << 8 | blue;
    }
  }
  return pixels;
}

struct Segmentation {
  std::vector<int32_t> labels;
  int32_t count = -1;
  std::vector<double> planeL, planeA, planeB;
};

Segmentation SegmentAt(int threads, const std::vector<uint32_t>& pixels, int32_t width,
                       int32_t height, int32_t superpixelSize) {
  SLIC slic{ThreadSplitter(threads)};
  Segmentation s;
  slic.Segment(pixels, width, height, s.labels, s.count, superpixelSize, 20.0);
  s.planeL.assign(slic.planeL.begin(), slic.planeL.end());
  s.planeA.assign(slic.planeA.begin(), slic.planeA.end());
  s.planeB.assign(slic.planeB.begin(), slic.planeB.end());
  return s;
}

// The clustering rounds alone, from the seed grid on the literal planes: the seed table they
// end with carries every rounding of the updates, which the label map can hide.
struct Clustering {
  std::vector<double> l, a, b, x, y;
  std::vector<int32_t> labels;
};

enum class Rounds { kFast, kLiteral };

Clustering ClusterAt(Rounds rounds, int threads, const std::vector<uint32_t>& pixels,
                     int32_t width, int32_t height, int32_t superpixelSize) {
  SLIC slic{ThreadSplitter(threads)};
  slic.width = width;
  slic.height = height;
  slic.ConvertToLabLiteral(pixels);
  Clustering s;
  const int32_t step = SLIC::StepFromSize(superpixelSize);
  slic.PlaceSeeds(s.l, s.a, s.b, s.x, s.y, step);
  s.labels.assign(pixels.size(), -1);
  if (rounds == Rounds::kFast) {
    slic.ClusterPixels(s.l, s.a, s.b, s.x, s.y, s.labels, step, 20.0);
  } else {
    slic.ClusterPixelsLiteral(s.l, s.a, s.b, s.x, s.y, s.labels, step, 20.0);
  }
  return s;
}

// The planes of the literal conversion.
SLIC LiteralPlanes(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  SLIC slic;
  slic.width = width;
  slic.height = height;
  slic.ConvertToLabLiteral(pixels);
  return slic;
}

// Bitwise, so that −0 against +0 or two different NaNs would count as a difference.
template <typename A, typename B>
bool SameBits(const std::vector<double, A>& a, const std::vector<double, B>& b) {
  // memcmp must not be handed the null data() of an empty vector.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Labels and every seed array to the bit.
void ExpectSameClustering(const Clustering& s, const Clustering& expected) {
  EXPECT_TRUE(s.labels == expected.labels);
  EXPECT_TRUE(SameBits(s.l, expected.l));
  EXPECT_TRUE(SameBits(s.a, expected.a));
  EXPECT_TRUE(SameBits(s.b, expected.b));
  EXPECT_TRUE(SameBits(s.x, expected.x));
  EXPECT_TRUE(SameBits(s.y, expected.y));
}

struct ThreadCase {
  std::string name;
  int32_t width, height, superpixelSize;
  Pattern pattern;
  size_t seedCount;      // size of the seed grid
  int32_t minimumCount;  // a floor on the count, so that the map compared is not trivial
};

std::ostream& operator<<(std::ostream& out, const ThreadCase& c) { return out << c.name; }

class SlicThreadsTest : public testing::TestWithParam<ThreadCase> {};

TEST_P(SlicThreadsTest, EveryThreadCountGivesTheOneThreadBytes) {
  const ThreadCase& c = GetParam();
  const std::vector<uint32_t> pixels = MakeImage(c.width, c.height, c.pattern);
  const Segmentation single = SegmentAt(1, pixels, c.width, c.height, c.superpixelSize);
  const size_t pixelCount = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
  ASSERT_EQ(single.labels.size(), pixelCount);
  ASSERT_EQ(single.planeL.size(), pixelCount);
  EXPECT_GE(single.count, c.minimumCount);
  // The one-thread planes are the literal conversion's.
  const SLIC literal = LiteralPlanes(pixels, c.width, c.height);
  EXPECT_TRUE(SameBits(single.planeL, literal.planeL));
  EXPECT_TRUE(SameBits(single.planeA, literal.planeA));
  EXPECT_TRUE(SameBits(single.planeB, literal.planeB));

  for (const int threads : {2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    const Segmentation s = SegmentAt(threads, pixels, c.width, c.height, c.superpixelSize);
    EXPECT_EQ(s.count, single.count);
    EXPECT_TRUE(s.labels == single.labels);
    EXPECT_TRUE(SameBits(s.planeL, single.planeL));
    EXPECT_TRUE(SameBits(s.planeA, single.planeA));
    EXPECT_TRUE(SameBits(s.planeB, single.planeB));
  }
}

TEST_P(SlicThreadsTest, EveryThreadCountEndsWithTheOneThreadSeeds) {
  const ThreadCase& c = GetParam();
  const std::vector<uint32_t> pixels = MakeImage(c.width, c.height, c.pattern);
  const Clustering single = ClusterAt(Rounds::kFast, 1, pixels, c.width, c.height, c.superpixelSize);
  EXPECT_EQ(single.l.size(), c.seedCount);
  {
    SCOPED_TRACE("literal rounds");
    ExpectSameClustering(ClusterAt(Rounds::kLiteral, 1, pixels, c.width, c.height, c.superpixelSize), single);
  }

  for (const int threads : {2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ExpectSameClustering(ClusterAt(Rounds::kFast, threads, pixels, c.width, c.height, c.superpixelSize), single);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SlicThreads, SlicThreadsTest,
    testing::Values(
        // Narrower than the step: no seeds, one superpixel.
        ThreadCase{"OneColumn", 1, 500, 250, Pattern::kNoisyGradient, 0, 1},
        // Small enough to stay on one thread; the 6 × 6 grid leaves spare pixels.
        ThreadCase{"TwentySevenSquare", 27, 27, 16, Pattern::kNoisyGradient, 36, 10},
        // Odd sides, above every threshold for splitting: about 900 superpixels.
        ThreadCase{"Odd641x479", 641, 479, 341, Pattern::kNoisyGradient, 910, 800},
        // A fine grid: thousands of seeds, many windows per row, odd window widths.
        ThreadCase{"FineGrid", 333, 257, 9, Pattern::kNoisyGradient, 9435, 8000},
        // Runs of repeated colours, and block edges that do not fall on the seed grid.
        ThreadCase{"FlatBlocks", 640, 361, 200, Pattern::kFlatBlocks, 1125, 900}),
    [](const testing::TestParamInfo<ThreadCase>& info) { return info.param.name; });

}  // namespace
}  // namespace decolorize

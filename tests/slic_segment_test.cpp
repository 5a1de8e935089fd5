// Segment end to end on generated images: the properties every label map must have, colour
// edges respected, reproducibility, and images too small or too thin for the seed grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

constexpr double kCompactness = 20.0;

uint32_t Pack(int32_t red, int32_t green, int32_t blue) {
  const auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::min(255, std::max(0, v))); };
  return clamp(red) << 16 | clamp(green) << 8 | clamp(blue);
}

// A photo-like scene: smooth gradients, saturated discs, a striped band and fixed-seed noise.
std::vector<uint32_t> MakeScene(int32_t width, int32_t height) {
  struct Disc {
    int32_t cx, cy, radius, red, green, blue;  // centre and radius in per-mille of the sides
  };
  const Disc kDiscs[] = {{250, 300, 120, 220, 30, 40},
                         {650, 250, 90, 30, 200, 60},
                         {500, 600, 150, 240, 220, 20},
                         {820, 650, 70, 120, 40, 200}};
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  uint32_t noise = 2463534242u;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      int32_t red = 40 + 150 * x / width;
      int32_t green = 60 + 120 * y / height;
      int32_t blue = 180 - 100 * x / width;
      const int32_t px = 1000 * x / width;
      const int32_t py = 1000 * y / height;
      for (const Disc& d : kDiscs) {
        if ((px - d.cx) * (px - d.cx) + (py - d.cy) * (py - d.cy) < d.radius * d.radius) {
          red = d.red;
          green = d.green;
          blue = d.blue;
        }
      }
      if (y * 10 / height == 8 && (x / 12) % 2 == 0) {
        red = 250;
        green = 250;
        blue = 250;
      }
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int32_t jitter = static_cast<int32_t>(noise % 13) - 6;
      pixels[static_cast<size_t>(y) * width + x] = Pack(red + jitter, green + jitter, blue + jitter);
    }
  }
  return pixels;
}

// Number of 4-connected pieces of equal label.
int32_t CountPieces(const std::vector<int32_t>& labels, int32_t width, int32_t height) {
  std::vector<bool> seen(labels.size(), false);
  std::vector<size_t> stack;
  int32_t pieces = 0;
  for (size_t start = 0; start < labels.size(); ++start) {
    if (seen[start]) {
      continue;
    }
    ++pieces;
    seen[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const size_t i = stack.back();
      stack.pop_back();
      const int32_t x = static_cast<int32_t>(i % width);
      const int32_t y = static_cast<int32_t>(i / width);
      const size_t neighbours[4] = {x > 0 ? i - 1 : i, x + 1 < width ? i + 1 : i,
                                    y > 0 ? i - width : i, y + 1 < height ? i + width : i};
      for (const size_t j : neighbours) {
        if (!seen[j] && labels[j] == labels[i]) {
          seen[j] = true;
          stack.push_back(j);
        }
      }
    }
  }
  return pieces;
}

// Labels cover 0 .. count-1 (just 0 when count is 0), each label is one 4-connected piece and,
// when minimumSize is given, carries at least that many pixels.
testing::AssertionResult IsValidLabelMap(const std::vector<int32_t>& labels, int32_t width,
                                         int32_t height, int32_t count, int32_t minimumSize = 0) {
  if (labels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return testing::AssertionFailure() << "map has " << labels.size() << " entries";
  }
  const int32_t labelValues = std::max(count, 1);
  std::vector<int32_t> sizes(static_cast<size_t>(labelValues), 0);
  for (const int32_t label : labels) {
    if (label < 0 || label >= labelValues) {
      return testing::AssertionFailure() << "label " << label << " with count " << count;
    }
    ++sizes[static_cast<size_t>(label)];
  }
  for (int32_t label = 0; label < labelValues; ++label) {
    if (sizes[static_cast<size_t>(label)] < std::max(minimumSize, 1)) {
      return testing::AssertionFailure()
             << "label " << label << " has " << sizes[static_cast<size_t>(label)] << " pixels";
    }
  }
  const int32_t pieces = CountPieces(labels, width, height);
  if (pieces != labelValues) {
    return testing::AssertionFailure() << pieces << " pieces for " << labelValues << " labels";
  }
  return testing::AssertionSuccess();
}

struct Segmentation {
  std::vector<int32_t> labels;
  int32_t count = -1;
};

Segmentation SegmentImage(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                          int32_t superpixelSize, double compactness = kCompactness) {
  Segmentation result;
  result.labels.assign(7, 12345);  // whatever the caller held is replaced
  SLIC slic;
  slic.Segment(pixels, width, height, result.labels, result.count, superpixelSize, compactness);
  return result;
}

// 640 × 480 asks for superpixels of 341 pixels: step 18, 910 seeds, expected count 948 and so a
// merge limit of 81.
TEST(SlicSegmentTest, PhotoSizedSceneGivesAboutNineHundredConnectedSuperpixels) {
  const std::vector<uint32_t> pixels = MakeScene(640, 480);
  const Segmentation s = SegmentImage(pixels, 640, 480, 341);
  EXPECT_TRUE(IsValidLabelMap(s.labels, 640, 480, s.count, 82));
  EXPECT_GE(s.count, 800);
  EXPECT_LE(s.count, 1000);

  // The same input gives the same bytes, whatever object runs it.
  const Segmentation again = SegmentImage(pixels, 640, 480, 341);
  EXPECT_EQ(again.count, s.count);
  EXPECT_TRUE(again.labels == s.labels);
}

// 60 × 60 with size 4: step 2, 900 seeds, merge limit 1 — no label is a single pixel.
// Handing the packed words over changes when buffers are freed, never the segmentation.
TEST(SlicSegmentTest, ReleasingTheInputsGivesTheSameSegmentation) {
  const struct {
    int32_t width, height, superpixelSize;
  } kCases[] = {{640, 480, 341}, {27, 27, 16 * 16}, {1, 500, 2}, {10, 10, 400}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::vector<uint32_t> pixels = MakeScene(c.width, c.height);
    SLIC kept;
    std::vector<int32_t> keptLabels;
    int32_t keptCount = -1;
    kept.Segment(pixels, c.width, c.height, keptLabels, keptCount, c.superpixelSize, 20.0);
    SLIC released{ThreadSplitter(2)};
    std::vector<int32_t> releasedLabels;
    int32_t releasedCount = -1;
    std::vector<uint32_t> handedOver = pixels;
    released.SegmentReleasingInputs(std::move(handedOver), c.width, c.height, releasedLabels, releasedCount,
                                    c.superpixelSize, 20.0);
    EXPECT_EQ(releasedLabels, keptLabels);
    EXPECT_EQ(releasedCount, keptCount);
    EXPECT_TRUE(handedOver.empty());
    EXPECT_FALSE(kept.planeL.empty());
  }
}

TEST(SlicSegmentTest, FinestGridKeepsNoSinglePixelLabels) {
  const Segmentation s = SegmentImage(MakeScene(60, 60), 60, 60, 4);
  EXPECT_TRUE(IsValidLabelMap(s.labels, 60, 60, s.count, 2));
  EXPECT_GE(s.count, 800);
  EXPECT_LE(s.count, 1000);
}

// Two colours of about the same lightness that differ in a* and b* (red against grey), split
// off the seed grid: colour outweighs position, so no superpixel straddles the edge.
TEST(SlicSegmentTest, SuperpixelsDoNotCrossAColourEdge) {
  const int32_t width = 60;
  const int32_t height = 40;
  const int32_t edge = 23;
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      pixels[static_cast<size_t>(y * width + x)] = x < edge ? Pack(255, 0, 0) : Pack(126, 126, 126);
    }
  }
  const Segmentation s = SegmentImage(pixels, width, height, 100);
  ASSERT_TRUE(IsValidLabelMap(s.labels, width, height, s.count));
  std::vector<int32_t> side(static_cast<size_t>(s.count), -1);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const auto label = static_cast<size_t>(s.labels[static_cast<size_t>(y * width + x)]);
      const int32_t here = x < edge ? 0 : 1;
      if (side[label] < 0) {
        side[label] = here;
      }
      EXPECT_EQ(side[label], here) << "label " << label << " at " << x << "," << y;
    }
  }
}

struct OddImageCase {
  std::string name;
  int32_t width, height, superpixelSize;
  double compactness;
  int32_t count;  // expected label count, or -1 where only validity is asserted
};

std::ostream& operator<<(std::ostream& out, const OddImageCase& c) { return out << c.name; }

class SlicOddImageTest : public testing::TestWithParam<OddImageCase> {};

TEST_P(SlicOddImageTest, ReturnsValidMap) {
  const OddImageCase& c = GetParam();
  const Segmentation s =
      SegmentImage(MakeScene(c.width, c.height), c.width, c.height, c.superpixelSize, c.compactness);
  EXPECT_TRUE(IsValidLabelMap(s.labels, c.width, c.height, s.count));
  EXPECT_GE(s.count, 1);
  if (c.count >= 0) {
    EXPECT_EQ(s.count, c.count);
  }
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Sizes as the program would ask for them (about 900 superpixels, fewer for small images).
INSTANTIATE_TEST_SUITE_P(
    SlicOutsideTheGrid, SlicOddImageTest,
    testing::Values(
        OddImageCase{"OnePixel", 1, 1, 1, kCompactness, 1},
        // A side shorter than the step: no seeds, the image is one superpixel.
        OddImageCase{"OneColumn", 1, 500, 250, kCompactness, 1},
        OddImageCase{"ThreeColumns", 3, 1000, 200, kCompactness, 1},
        OddImageCase{"OneRow", 500, 1, 250, kCompactness, 1},
        OddImageCase{"SizeAboveImage", 20, 20, 10000, kCompactness, 1},
        // Exactly one strip per axis.
        OddImageCase{"TenByTen", 10, 10, 100, kCompactness, 1},
        // One strip longer than step + step/2: some pixels are out of every first window.
        OddImageCase{"TwentySevenSquare", 27, 27, 243, kCompactness, -1},
        OddImageCase{"LastColumnNeverReached", 31, 16, 256, kCompactness, 1},
        // A size below one pixel is the finest grid.
        OddImageCase{"SizeZero", 5, 5, 0, kCompactness, -1},
        // Position ignored, or colour swamped (no distance is ever below the start value).
        OddImageCase{"CompactnessZero", 40, 40, 64, 0.0, -1},
        OddImageCase{"CompactnessInfinite", 40, 40, 64, kInfinity, 1},
        OddImageCase{"CompactnessNaN", 40, 40, 64, kNotANumber, 1}),
    [](const testing::TestParamInfo<OddImageCase>& info) { return info.param.name; });

TEST(SlicSegmentTest, EmptyImageGivesEmptyMap) {
  const Segmentation s = SegmentImage({}, 0, 7, 100);
  EXPECT_TRUE(s.labels.empty());
  EXPECT_EQ(s.count, 0);
}

}  // namespace
}  // namespace decolorize

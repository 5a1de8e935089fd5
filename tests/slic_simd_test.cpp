// The segmenter's fast forms under every Highway target the assignment kernel was compiled for
// and this machine runs, against the literal forms to the bit: the Lab planes, the seeds and
// the labels after the clustering rounds, and the whole segmentation (with the run-based
// connectivity pass) against the literal stages in a row, on a table of shapes at one and three
// threads. The photo-like megapixel has its channels cut to six bits, so that it holds fewer
// distinct colours than half its pixels and the planes go through the colour table (and the
// segmentation from the bytes holds the colour index in their place, whose rows must be the
// planes' rows to the bit). The
// connectivity pass is compared on its own as well, on maps and merge limits that the
// segmentations do not reach.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "color/colour_table.h"
#include "core/schedule.h"
#include "decolor/superpixel_stats.h"
#include "superpixel/slic.h"
#include "superpixel/slic_assign_simd.h"
#include "tests/simd_targets.h"
#include "tests/test_images.h"
#include "tests/mat_stages.h"

namespace decolorize {
namespace {

template <typename T, typename A, typename B>
bool SameBits(const std::vector<T, A>& a, const std::vector<T, B>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

struct Shape {
  const char* name;
  int width;
  int height;
  bool sixBitChannels;  // low two bits of every channel cleared
};

void PrintTo(const Shape& s, std::ostream* out) { *out << s.name; }

// Everything the stages produce, fast or literal.
struct Result {
  large_pages::UninitialisedVector<double> planeL, planeA, planeB;  // the segmenter's own type
  std::vector<double> seedL, seedA, seedB, seedX, seedY;
  std::vector<int32_t> clusters;  // after the clustering rounds
  std::vector<int32_t> labels;    // after the connectivity pass
  int32_t count = -1;
  // The fast forms read from the blue-green-red bytes instead of the packed words.
  large_pages::UninitialisedVector<double> bytesPlaneL, bytesPlaneA, bytesPlaneB;
  std::vector<int32_t> bytesLabels;
  int32_t bytesCount = -1;
  std::vector<int32_t> givenIndexLabels;  // SegmentBgr with the caller's colour index
  int32_t givenIndexCount = -1;
  // The rows of the colour index, filled in one after the other, or the planes it fills where
  // it does not pay.
  bool indexed = false;
  std::vector<double> indexPlaneL, indexPlaneA, indexPlaneB;
};

class SlicSimd : public testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    cv::Mat image = PhotoLikeImage(GetParam().width, GetParam().height);
    if (GetParam().sixBitChannels) image &= cv::Scalar(0xFC, 0xFC, 0xFC);
    pixels_ = PackRgb(image);
    image_ = image;
    width_ = image.cols;
    height_ = image.rows;
    const int32_t pixelCount = width_ * height_;
    superpixelSize_ = SuperpixelSize(pixelCount, TargetSuperpixels(pixelCount));
    colours_ = DistinctColours(image).size();
  }

  // The stages one by one, literal or fast, then Segment (fast) or the literal stages in the
  // order Segment runs them.
  Result Run(bool literal, int threads) const {
    SLIC slic{ThreadSplitter(threads)};
    slic.width = width_;
    slic.height = height_;
    const int32_t step = SLIC::StepFromSize(superpixelSize_);
    Result r;
    literal ? slic.ConvertToLabLiteral(pixels_) : slic.ConvertToLab(pixels_);
    r.planeL = slic.planeL, r.planeA = slic.planeA, r.planeB = slic.planeB;
    slic.PlaceSeeds(r.seedL, r.seedA, r.seedB, r.seedX, r.seedY, step);
    r.clusters.assign(pixels_.size(), -1);
    if (literal) {
      slic.ClusterPixelsLiteral(r.seedL, r.seedA, r.seedB, r.seedX, r.seedY, r.clusters, step, kCompactness);
      if (r.seedL.empty()) {
        r.labels.assign(pixels_.size(), 0);
        r.count = 1;
      } else {
        SLIC::RelabelConnectedSegmentsLiteral(r.clusters, width_, height_, r.labels, r.count,
                                              SLIC::ExpectedCount(width_, height_, step));
      }
    } else {
      slic.ClusterPixels(r.seedL, r.seedA, r.seedB, r.seedX, r.seedY, r.clusters, step, kCompactness);
      SLIC{ThreadSplitter(threads)}.Segment(pixels_, width_, height_, r.labels, r.count, superpixelSize_,
                                            kCompactness);
      SLIC fromBytes{ThreadSplitter(threads)};
      fromBytes.width = width_;
      fromBytes.height = height_;
      fromBytes.ConvertToLabFromBgr(image_.data);
      r.bytesPlaneL = fromBytes.planeL, r.bytesPlaneA = fromBytes.planeA, r.bytesPlaneB = fromBytes.planeB;
      SLIC{ThreadSplitter(threads)}.SegmentBgr(image_.data, width_, height_, r.bytesLabels, r.bytesCount,
                                               superpixelSize_, kCompactness);
      SLIC{ThreadSplitter(threads)}.SegmentBgr(image_.data, IndexColoursOfBgr(image_.data, pixels_.size(), ThreadSplitter(threads)),
                                               width_, height_, r.givenIndexLabels, r.givenIndexCount, superpixelSize_,
                                               kCompactness);
      SLIC indexed{ThreadSplitter(threads)};
      indexed.width = width_;
      indexed.height = height_;
      r.indexed = indexed.ConvertToColourIndexFromBgr(image_.data);
      std::vector<double> l(static_cast<size_t>(width_)), a(l.size()), b(l.size());
      for (int32_t y = 0; y < height_; ++y) {
        const SLIC::LabRow row = indexed.RowOfLab(y, l.data(), a.data(), b.data());
        r.indexPlaneL.insert(r.indexPlaneL.end(), row.l, row.l + width_);
        r.indexPlaneA.insert(r.indexPlaneA.end(), row.a, row.a + width_);
        r.indexPlaneB.insert(r.indexPlaneB.end(), row.b, row.b + width_);
      }
    }
    return r;
  }

  cv::Mat image_;  // continuous, blue-green-red
  std::vector<PackedRgb> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t superpixelSize_ = 0;
  size_t colours_ = 0;
};

TEST_P(SlicSimd, EveryTargetAndThreadCountGivesTheLiteralBits) {
  if (GetParam().sixBitChannels) {
    ASSERT_GE(pixels_.size(), schedule::kColourIndexMinimumPixels);
    ASSERT_LE(colours_ * schedule::kPixelsPerIndexColour, pixels_.size()) << "the colour table is used";
  }
  const Result literal = Run(true, 1);

  const std::string covered = ForEachTarget(SegmenterCompiledTargets(), SegmenterDispatchedTarget, [&] {
    for (const int threads : {1, 3}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      const Result fast = Run(false, threads);
      EXPECT_TRUE(SameBits(fast.planeL, literal.planeL) && SameBits(fast.planeA, literal.planeA) &&
                  SameBits(fast.planeB, literal.planeB));
      EXPECT_TRUE(SameBits(fast.seedL, literal.seedL) && SameBits(fast.seedA, literal.seedA) &&
                  SameBits(fast.seedB, literal.seedB) && SameBits(fast.seedX, literal.seedX) &&
                  SameBits(fast.seedY, literal.seedY));
      EXPECT_TRUE(fast.clusters == literal.clusters);
      EXPECT_TRUE(fast.labels == literal.labels);
      EXPECT_EQ(fast.count, literal.count);
      EXPECT_TRUE(SameBits(fast.bytesPlaneL, literal.planeL) && SameBits(fast.bytesPlaneA, literal.planeA) &&
                  SameBits(fast.bytesPlaneB, literal.planeB));
      EXPECT_TRUE(fast.bytesLabels == literal.labels);
      EXPECT_EQ(fast.bytesCount, literal.count);
      EXPECT_TRUE(fast.givenIndexLabels == literal.labels);
      EXPECT_EQ(fast.givenIndexCount, literal.count);
      // Only the large image with few colours is held as a colour index; either way the rows
      // hold the literal planes' values.
      EXPECT_EQ(fast.indexed, GetParam().sixBitChannels);
      EXPECT_TRUE(SameBits(fast.indexPlaneL, literal.planeL) && SameBits(fast.indexPlaneA, literal.planeA) &&
                  SameBits(fast.indexPlaneB, literal.planeB));
    }
  });
  RecordProperty("targets", covered);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SlicSimd,
                         testing::Values(Shape{"OneByOne", 1, 1, false}, Shape{"Square27", 27, 27, false},
                                         Shape{"ThreeBy700", 3, 700, false}, Shape{"FiveHundredByOne", 500, 1, false},
                                         Shape{"Odd97x61", 97, 61, false},
                                         // One row of seeds over three bands of rows at three threads.
                                         Shape{"WideStrip", 18000, 30, false},
                                         Shape{"PhotoMegapixel", 1024, 1024, true}),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// The assignment kernel alone: the best distances of a row, not only the labels they decide,
// to the bit against the literal expression, with windows ending in every part of a vector and
// seeds repeated (equal distances: the earlier seed keeps the pixel).
TEST(SlicSimdKernel, EveryTargetGivesTheLiteralDistances) {
  constexpr double kWeight = 0.0302;
  for (const int32_t width : {1, 7, 8, 9, 33, 1000}) {
    SCOPED_TRACE(testing::Message() << width << " columns");
    cv::RNG rng(static_cast<uint64_t>(width));
    std::vector<double> l(static_cast<size_t>(width)), a(l.size()), b(l.size());
    for (size_t x = 0; x < l.size(); ++x) {
      l[x] = rng.uniform(0.0, 100.0);
      a[x] = rng.uniform(-90.0, 90.0);
      b[x] = rng.uniform(-110.0, 95.0);
    }
    std::vector<SeedWindow> windows;
    for (int n = 0; n < 40; ++n) {
      const int32_t x1 = rng.uniform(0, width);
      const SeedWindow w{rng.uniform(0.0, 100.0), rng.uniform(-90.0, 90.0), rng.uniform(-110.0, 95.0),
                         rng.uniform(0.0, static_cast<double>(width)), rng.uniform(0.0, 50.0), x1,
                         rng.uniform(x1, width + 1), 0, 1};
      windows.push_back(w);
      if (n % 7 == 0) windows.push_back(w);
    }
    std::vector<int32_t> order(windows.size());
    for (size_t n = 0; n < order.size(); ++n) order[n] = static_cast<int32_t>(n);

    const int32_t y = 17;
    std::vector<double> expectedBest(l.size(), 1e300);
    std::vector<int64_t> expectedLabels(l.size(), -1);
    for (size_t n = 0; n < windows.size(); ++n) {
      const SeedWindow& w = windows[n];
      for (int32_t x = w.x1; x < w.x2; ++x) {
        const double dL = l[x] - w.l, dA = a[x] - w.a, dB = b[x] - w.b, dX = x - w.x, dY = y - w.y;
        const double distance = ((dL * dL + dA * dA) + dB * dB) + (dX * dX + dY * dY) * kWeight;
        if (distance < expectedBest[x]) expectedBest[x] = distance, expectedLabels[x] = static_cast<int64_t>(n);
      }
    }

    ForEachTarget(SegmenterCompiledTargets(), SegmenterDispatchedTarget, [&] {
      for (const bool vectors : {true, false}) {
        std::vector<double> best(l.size(), 1e300);
        std::vector<int64_t> labels(l.size(), -1);
        AssignRowToSeeds(AssignmentRow{y, l.data(), a.data(), b.data(), best.data(), labels.data()}, windows.data(),
                         order.data(), order.size(), kWeight, vectors);
        EXPECT_TRUE(SameBits(best, expectedBest));
        EXPECT_TRUE(labels == expectedLabels);
      }
    });
  }
}

// Cluster maps for the connectivity pass alone.
struct MapCase {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t expectedCount;  // sets the merge limit
  int32_t (*value)(int32_t x, int32_t y);
  bool byRuns;  // few enough runs along the rows for the run-based pass
};

void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

// Blocks of random values, some runs of a single pixel among them.
int32_t RandomBlocks(int32_t x, int32_t y) {
  uint32_t h = static_cast<uint32_t>((x / 6) * 7919 + (y / 3) * 104729) * 2654435761u;
  h ^= h >> 15;
  return static_cast<int32_t>(h % 4u) + ((x % 9 == 0 && y % 4 == 1) ? 7 : 0);
}
// Combs whose teeth meet only at the bottom, and rings inside rings: pieces that are joined
// rows after they first appear, and pieces inside others.
int32_t Combs(int32_t x, int32_t y) { return y == 59 ? 0 : (x / 5) % 2; }
int32_t Rings(int32_t x, int32_t y) {
  const int32_t dx = x - 40 > 0 ? x - 40 : 40 - x;
  const int32_t dy = y - 30 > 0 ? y - 30 : 30 - y;
  return ((dx > dy ? dx : dy) / 4) % 3;
}
int32_t Flat(int32_t, int32_t) { return 5; }
int32_t Stripes(int32_t x, int32_t y) { return (x + 2 * y) / 6 % 4; }

class SlicConnectivityRuns : public testing::TestWithParam<MapCase> {};

TEST_P(SlicConnectivityRuns, RunsGiveTheLiteralMapAndCount) {
  const MapCase& c = GetParam();
  std::vector<int32_t> clusters(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
  for (int32_t y = 0; y < c.height; ++y) {
    for (int32_t x = 0; x < c.width; ++x) clusters[static_cast<size_t>(y) * c.width + x] = c.value(x, y);
  }
  size_t runs = 0;
  for (size_t i = 0; i < clusters.size(); ++i) runs += i % c.width == 0 || clusters[i] != clusters[i - 1] ? 1 : 0;
  EXPECT_EQ(runs * schedule::kSegmenterPixelsPerConnectivityRun <= clusters.size(), c.byRuns);
  std::vector<int32_t> literal, fast;
  int32_t literalCount = -1, fastCount = -1;
  SLIC::RelabelConnectedSegmentsLiteral(clusters, c.width, c.height, literal, literalCount, c.expectedCount);
  SLIC::RelabelConnectedSegments(clusters, c.width, c.height, fast, fastCount, c.expectedCount);
  EXPECT_TRUE(fast == literal);
  EXPECT_EQ(fastCount, literalCount);
}

// Expected counts of 1 merge every piece of up to a quarter of the image, of the pixel count
// merge none.
INSTANTIATE_TEST_SUITE_P(Maps, SlicConnectivityRuns,
                         testing::Values(MapCase{"RandomBlocks", 83, 61, 40, RandomBlocks, true},
                                         MapCase{"RandomBlocksNoMerge", 83, 61, 83 * 61, RandomBlocks, true},
                                         MapCase{"RandomBlocksAllMerge", 83, 61, 1, RandomBlocks, true},
                                         MapCase{"Combs", 61, 60, 30, Combs, true},
                                         MapCase{"Rings", 81, 61, 20, Rings, true},
                                         MapCase{"Flat", 40, 30, 4, Flat, true},
                                         MapCase{"FlatOneMerge", 40, 30, 1, Flat, true},
                                         MapCase{"Stripes", 64, 48, 12, Stripes, true},
                                         MapCase{"OneRow", 300, 1, 3, Stripes, true},
                                         // A run per pixel: walked pixel by pixel.
                                         MapCase{"OneColumn", 1, 300, 3, Stripes, false}),
                         [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decolorize

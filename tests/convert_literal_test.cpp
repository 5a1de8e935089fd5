// The whole conversion against its literal form, to the byte: ConvertImage (threads, the
// colour index and tables, vector kernels, derived chroma rows, label runs) and
// ConvertImageLiteral (every stage's literal form, one thread) give the same grey, weights,
// error table and superpixel count, over a table of image shapes, at several thread counts,
// under every vector target the kernels were compiled for that this machine runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <opencv2/core.hpp>

#include "decolor/chroma_sums_simd.h"
#include "decolor/color_contrast_simd.h"
#include "decolor/compose.h"
#include "decolor/grey_contrast_simd.h"
#include "decolor/pair_greys_simd.h"
#include "pipeline/convert.h"
#include "superpixel/slic_assign_simd.h"
#include "tests/simd_targets.h"
#include "tests/test_images.h"

namespace decolorize {
namespace {

constexpr int kThreadCounts[] = {1, 3, 8};

struct Shape {
  const char* name;
  int width;
  int height;
  bool fewColours;  // six bits a channel, as a photo's few colours: a colour index where it pays
};

bool SameBytes(const Image& a, const Image& b) {
  if (a.rows != b.rows || a.cols != b.cols || a.channels() != b.channels()) return false;
  for (int32_t r = 0; r < a.rows; ++r) {
    if (std::memcmp(a.ptr(r), b.ptr(r), static_cast<size_t>(a.cols) * a.channels()) != 0) return false;
  }
  return true;
}

void ExpectSameConversion(const Conversion& fast, const Conversion& literal) {
  EXPECT_TRUE(SameBytes(fast.resultImage, literal.resultImage));
  EXPECT_EQ(fast.superpixelCount, literal.superpixelCount);
  EXPECT_EQ(fast.chromaWeights.chromaWeightA, literal.chromaWeights.chromaWeightA);
  EXPECT_EQ(fast.chromaWeights.chromaWeightB, literal.chromaWeights.chromaWeightB);
  // As stored bits, so that a NaN equals the same NaN.
  EXPECT_EQ(std::memcmp(&fast.chromaWeights.errorTable, &literal.chromaWeights.errorTable,
                        sizeof fast.chromaWeights.errorTable),
            0);
}

// The targets every vector kernel of the conversion was compiled for.
int64_t ConversionTargets() {
  return ChromaSumsCompiledTargets() & PairGreysCompiledTargets() & GreyContrastCompiledTargets() &
         ColorContrastCompiledTargets() &
         SegmenterCompiledTargets();
}

class ConvertEqualsLiteral : public testing::TestWithParam<Shape> {};

TEST_P(ConvertEqualsLiteral, EveryThreadCountAndTargetGivesTheLiteralBytes) {
  const Shape& shape = GetParam();
  cv::Mat source = PhotoLikeImage(shape.width, shape.height);
  if (shape.fewColours) source &= cv::Scalar(0xFC, 0xFC, 0xFC);
  // The literal conversion once, and its stretch and fixed tone of the composed grey (as it
  // ends with either).
  const Conversion composed = ConvertImageLiteral(ImageOf(source), Tone::kRaw);
  Conversion stretched = composed;
  stretched.resultImage = Image(composed.resultImage.rows, composed.resultImage.cols, 1);
  std::memcpy(stretched.resultImage.data, composed.resultImage.data, composed.resultImage.total());
  Conversion fixed = stretched;
  fixed.resultImage = Image(composed.resultImage.rows, composed.resultImage.cols, 1);
  std::memcpy(fixed.resultImage.data, composed.resultImage.data, composed.resultImage.total());
  StretchToFullRange(stretched.resultImage);
  for (size_t i = 0; i < fixed.resultImage.total(); ++i) fixed.resultImage.data[i] = FixedTone(fixed.resultImage.data[i]);
  const std::string covered = ForEachTarget(ConversionTargets(), ChromaSumsDispatchedTarget, [&] {
    for (const int threads : kThreadCounts) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      ExpectSameConversion(ConvertImage(ImageOf(source), ThreadSplitter(threads), Tone::kRaw), composed);
      ExpectSameConversion(ConvertImage(ImageOf(source), ThreadSplitter(threads), Tone::kStretch), stretched);
      ExpectSameConversion(ConvertImage(ImageOf(source), ThreadSplitter(threads), Tone::kFixed), fixed);
    }
  });
  RecordProperty("targets", covered);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ConvertEqualsLiteral,
                         testing::Values(Shape{"OneByOne", 1, 1, false}, Shape{"Square27", 27, 27, false},
                                         Shape{"Odd", 37, 23, false}, Shape{"ThinRow", 500, 1, false},
                                         Shape{"ThinColumn", 3, 700, false}, Shape{"FewHundred", 20, 15, false},
                                         Shape{"NearMegapixel", 1000, 1000, false},
                                         Shape{"NearMegapixelFewColours", 1000, 1000, true}),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decolorize

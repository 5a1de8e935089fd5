// The segmenter's D65 CIELAB planes and its sRGB to XYZ step, against published values.
// The planes are checked as both forms of the conversion fill them: the literal one and the
// fast one that the segmenter runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

struct LabForm {
  std::string name;
  void (SLIC::*convert)(const std::vector<PackedRgb>&);
};

std::ostream& operator<<(std::ostream& out, const LabForm& form) { return out << form.name; }

class SlicLabTest : public testing::TestWithParam<LabForm> {
 protected:
  // The planes of a width × height image in the form under test.
  void Convert(SLIC& slic, int32_t width, int32_t height, const std::vector<PackedRgb>& pixels) const {
    slic.width = width;
    slic.height = height;
    (slic.*GetParam().convert)(pixels);
  }
};

struct LabCase {
  const char* name;
  uint32_t word;
  double L, a, b;
  double tolerance;
};

// All colours in one 3 × 2 image, so the test also shows the planes are row-major and that
// every pixel is converted on its own.
TEST_P(SlicLabTest, KnownColoursInOneImage) {
  // White and red to the digits the segmenter is defined by (half a unit of the last digit).
  // Green and blue are the textbook D65 figures, whose white point (0.95047, 1.08883) is a
  // little off the one used here, hence the wider tolerance.
  const LabCase kCases[] = {
      {"white", 0x00FFFFFFu, 100.0000039, 0.0024383, -0.0046469, 5e-8},
      {"red", 0x00FF0000u, 53.240794, 80.094318, 67.201982, 5e-7},
      {"black", 0x00000000u, 0.0, 0.0, 0.0, 1e-12},
      {"high byte alone is black", 0xFF000000u, 0.0, 0.0, 0.0, 1e-12},
      {"green", 0x0000FF00u, 87.734722, -86.182716, 83.179321, 5e-3},
      {"blue", 0x000000FFu, 32.297011, 79.187520, -107.860162, 5e-3},
  };
  std::vector<uint32_t> pixels;
  for (const LabCase& c : kCases) {
    pixels.push_back(c.word);
  }
  SLIC slic;
  Convert(slic, 3, 2, pixels);
  ASSERT_EQ(slic.planeL.size(), pixels.size());
  ASSERT_EQ(slic.planeA.size(), pixels.size());
  ASSERT_EQ(slic.planeB.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EXPECT_NEAR(slic.planeL[i], kCases[i].L, kCases[i].tolerance);
    EXPECT_NEAR(slic.planeA[i], kCases[i].a, kCases[i].tolerance);
    EXPECT_NEAR(slic.planeB[i], kCases[i].b, kCases[i].tolerance);
  }
}

// The planes are defined to the last bit, with the cube root taken by the C library's pow at
// the double nearest 1/3. cbrt, or a different order of operations, moves the last digit of
// these values (figures from glibc's pow).
TEST_P(SlicLabTest, PlanesAreExactToTheBit) {
  struct Case {
    uint32_t word;
    double L, a, b;
  };
  const Case kCases[] = {
      {0x00FF0000u, 53.24079414130722, 80.09431821031087, 67.20198246858897},
      {0x0000FF00u, 87.73472235279792, -86.18094419362666, 83.17709440199053},
      {0x000000FFu, 32.29701093285073, 79.18893077500658, -107.86460891979503},
      {0x00804020u, 34.72481550617178, 25.001228536198074, 31.370758186484547},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    SLIC slic;
    Convert(slic, 1, 1, {c.word});
    EXPECT_EQ(slic.planeL[0], c.L);
    EXPECT_EQ(slic.planeA[0], c.a);
    EXPECT_EQ(slic.planeB[0], c.b);
  }
}

// Bits 24-31 carry no colour: any high byte converts exactly like the word without it.
TEST_P(SlicLabTest, HighByteIsIgnored) {
  SLIC slic;
  Convert(slic, 2, 1, {0xAB123456u, 0x00123456u});
  EXPECT_EQ(slic.planeL[0], slic.planeL[1]);
  EXPECT_EQ(slic.planeA[0], slic.planeA[1]);
  EXPECT_EQ(slic.planeB[0], slic.planeB[1]);
}

INSTANTIATE_TEST_SUITE_P(BothForms, SlicLabTest,
                         testing::Values(LabForm{"Literal", &SLIC::ConvertToLabLiteral},
                                         LabForm{"Fast", &SLIC::ConvertToLab}),
                         [](const testing::TestParamInfo<LabForm>& info) { return info.param.name; });

TEST(SlicXyzTest, WhiteInXyz) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  SLIC::SrgbToXyz(255, 255, 255, x, y, z);
  EXPECT_NEAR(x, 0.95047, 5e-6);
  EXPECT_NEAR(y, 1.0000001, 5e-8);
  EXPECT_NEAR(z, 1.08883, 5e-6);
}

// Channel value 10 (c = 0.0392) is still on the straight segment of the sRGB curve, 11
// (c = 0.0431) on the power curve; the two branches differ by about 8e-6 there, so the
// linear value of a lone red channel (X / 0.4124564) tells which one was taken.
TEST(SlicXyzTest, LinearisationBranchesAroundThreshold) {
  struct Case {
    int32_t value;
    double linear;
  };
  const Case kCases[] = {
      {10, 0.0030352698354884},  // 10 / 255 / 12.92
      {11, 0.0033465357638991},  // ((11 / 255 + 0.055) / 1.055) ^ 2.4
      {128, 0.2158605001138992},
      {255, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    SLIC::SrgbToXyz(c.value, 0, 0, x, y, z);
    EXPECT_NEAR(x / 0.4124564, c.linear, 1e-12);
    EXPECT_NEAR(y / 0.2126729, c.linear, 1e-12);
    EXPECT_NEAR(z / 0.0193339, c.linear, 1e-12);
  }
}

}  // namespace
}  // namespace decolorize

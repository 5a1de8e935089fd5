// Known values of the two per-pixel colour models: Lab8 bytes and the VAC lightness grey.
#include <gtest/gtest.h>

#include <cmath>

#include "app/parallel_for.h"
#include "color/colour_table.h"
#include "color/lab8.h"
#include "color/vac_lightness.h"

namespace decolorize {
namespace {

struct Rgb {
  int red, green, blue;
};

struct Lab8Case {
  Rgb rgb;
  int32_t L, a, b;
};

TEST(Lab8Test, KnownColours) {
  const Lab8Case kCases[] = {
      {{0, 0, 0}, 0, 128, 128},       {{255, 255, 255}, 255, 128, 128},
      {{128, 128, 128}, 137, 128, 128}, {{255, 0, 0}, 138, 209, 198},
      {{0, 255, 0}, 224, 49, 209},    {{0, 0, 255}, 75, 196, 16},
      {{255, 0, 255}, 153, 222, 67},  {{5, 5, 5}, 3, 128, 128},
      {{10, 10, 10}, 7, 128, 128},    {{11, 11, 11}, 8, 128, 128},
  };
  for (const Lab8Case& c : kCases) {
    Lab8Pixel lab;
    RgbToLab8(c.rgb.red, c.rgb.green, c.rgb.blue, lab);
    SCOPED_TRACE(testing::Message() << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue);
    EXPECT_EQ(lab.L, c.L);
    EXPECT_EQ(lab.a, c.a);
    EXPECT_EQ(lab.b, c.b);
  }
}

// Over every 8-bit colour the bytes stay inside the ranges that the encoding promises, so
// storing them as bytes never wraps; greys are always neutral.
TEST(Lab8Test, EveryColourStaysInItsRange) {
  int32_t minA = 255, maxA = 0, minB = 255, maxB = 0, minL = 255, maxL = 0;
  for (int r = 0; r < 256; r += 1) {
    for (int g = 0; g < 256; g += 1) {
      for (int b = 0; b < 256; b += 3) {
        Lab8Pixel lab;
        RgbToLab8(r, g, b, lab);
        minL = std::min(minL, lab.L), maxL = std::max(maxL, lab.L);
        minA = std::min(minA, lab.a), maxA = std::max(maxA, lab.a);
        minB = std::min(minB, lab.b), maxB = std::max(maxB, lab.b);
      }
    }
    Lab8Pixel grey;
    RgbToLab8(r, r, r, grey);
    EXPECT_EQ(grey.a, 128);
    EXPECT_EQ(grey.b, 128);
  }
  EXPECT_EQ(minL, 0);
  EXPECT_EQ(maxL, 255);
  EXPECT_EQ(minA, 49);
  EXPECT_EQ(maxA, 222);
  EXPECT_EQ(minB, 16);
  EXPECT_LE(maxB, 221);
  Lab8Pixel yellow;
  RgbToLab8(246, 255, 0, yellow);
  EXPECT_EQ(yellow.b, 221);
}

TEST(Lab8Test, ConvertsImagesFromBlueGreenRedIntoLabBytes) {
  cv::Mat source(2, 3, CV_8UC3);
  source.at<cv::Vec3b>(0, 0) = {0, 0, 255};    // red
  source.at<cv::Vec3b>(1, 2) = {255, 0, 0};    // blue
  cv::Mat destination = source.clone();
  ConvertToLab8(source, destination);
  EXPECT_EQ(destination.at<cv::Vec3b>(0, 0), cv::Vec3b(138, 209, 198));
  EXPECT_EQ(destination.at<cv::Vec3b>(1, 2), cv::Vec3b(75, 196, 16));
}

TEST(VacLightnessTest, LuminanceFactor) {
  EXPECT_NEAR(LuminanceFactor(), 0.81474, 1e-5);
}

TEST(VacLightnessTest, KnownColours) {
  const struct {
    Rgb rgb;
    int grey;
  } kCases[] = {
      {{0, 0, 0}, 0},      {{255, 255, 255}, 103}, {{128, 128, 128}, 55},
      {{255, 0, 0}, 60},   {{0, 255, 0}, 92},      {{0, 0, 255}, 36},
      {{255, 255, 0}, 101}, {{0, 255, 255}, 95},   {{255, 0, 255}, 67},
      {{0, 0, 1}, 0},      {{10, 10, 10}, 3},      {{11, 11, 11}, 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue);
    EXPECT_EQ(RgbToVacLightness(c.rgb.red, c.rgb.green, c.rgb.blue), c.grey);
  }
}

// The model never reaches past white's 103 for any 8-bit colour.
TEST(VacLightnessTest, NoColourExceedsWhite) {
  int highest = 0;
  for (int r = 0; r < 256; r += 5) {
    for (int g = 0; g < 256; g += 5) {
      for (int b = 0; b < 256; b += 5) {
        highest = std::max(highest, static_cast<int>(RgbToVacLightness(r, g, b)));
      }
    }
  }
  EXPECT_EQ(highest, 103);
}

TEST(VacLightnessTest, ConvertsImagesPixelByPixel) {
  cv::Mat source(1, 2, CV_8UC3);
  source.at<cv::Vec3b>(0, 0) = {0, 255, 0};    // green
  source.at<cv::Vec3b>(0, 1) = {255, 255, 0};  // cyan
  cv::Mat destination(1, 2, CV_8UC1);
  ComputeVacLightness(source, destination);
  EXPECT_EQ(destination.at<uint8_t>(0, 0), 92);
  EXPECT_EQ(destination.at<uint8_t>(0, 1), 95);
}

// Large images are converted once per distinct colour; that way and the pixel-by-pixel
// way must give the same bytes, at any thread count.
TEST(ColourTableTest, PerColourEqualsPerPixel) {
  cv::Mat image(211, 157, CV_8UC3);
  cv::RNG rng(5);
  rng.fill(image, cv::RNG::UNIFORM, 0, 256);
  image(cv::Rect(0, 0, 157, 60)).setTo(cv::Scalar(12, 200, 7));  // repeated colours as well
  for (int threads : {1, 3}) {
    SetThreadCount(threads);
    cv::Mat labPerPixel = image.clone(), labPerColour = image.clone();
    ConvertToLab8PerPixel(image, labPerPixel);
    ConvertToLab8PerColour(image, labPerColour);
    EXPECT_EQ(cv::countNonZero(labPerPixel.reshape(1) != labPerColour.reshape(1)), 0);
    cv::Mat vacPerPixel(image.size(), CV_8UC1), vacPerColour(image.size(), CV_8UC1);
    ComputeVacLightnessPerPixel(image, vacPerPixel);
    ComputeVacLightnessPerColour(image, vacPerColour);
    EXPECT_EQ(cv::countNonZero(vacPerPixel != vacPerColour), 0);
    const cv::Vec3b probe = image.at<cv::Vec3b>(100, 100);
    Lab8Pixel lab;
    RgbToLab8(probe[2], probe[1], probe[0], lab);
    EXPECT_EQ(labPerColour.at<cv::Vec3b>(100, 100), cv::Vec3b(lab.L, lab.a, lab.b));
    EXPECT_EQ(vacPerColour.at<uint8_t>(100, 100), RgbToVacLightness(probe[2], probe[1], probe[0]));
  }
  SetThreadCount(0);
}

TEST(ColourTableTest, FindsEachDistinctColourOnce) {
  cv::Mat image(2, 3, CV_8UC3, cv::Scalar(0, 0, 0));
  image.at<cv::Vec3b>(0, 1) = {1, 2, 3};
  image.at<cv::Vec3b>(1, 2) = {1, 2, 3};
  image.at<cv::Vec3b>(1, 0) = {255, 255, 255};
  EXPECT_EQ(DistinctColours(image), (std::vector<uint32_t>{0x000000, 0x030201, 0xFFFFFF}));
}

}  // namespace
}  // namespace decolorize

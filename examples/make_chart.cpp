// Writes the example chart: rows of patches that share one luma but differ in hue, an
// isoluminant hue sweep, and grey and colour ramps. Plain luma turns the first three rows
// into flat grey; a decolorization that keeps colour contrast must not.
//
//   make_example_chart OUTPUT.png
#include <cmath>
#include <iostream>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 384;
constexpr int kBandHeight = 96;
constexpr int kPatchCount = 8;
constexpr double kPi = 3.14159265358979323846;

double Luma(double red, double green, double blue) {
  return 0.299 * red + 0.587 * green + 0.114 * blue;
}

// A colour of the given luma whose chroma points at the given hue angle: a fully
// saturated hue with its own luma removed is a direction of zero luma, so moving along it
// from a grey keeps the luma while the hue and saturation change.
cv::Vec3b IsoluminantColour(double luma, double hueAngle, double saturation) {
  const double red = 0.5 + 0.5 * std::cos(hueAngle);
  const double green = 0.5 + 0.5 * std::cos(hueAngle - 2.0 * kPi / 3.0);
  const double blue = 0.5 + 0.5 * std::cos(hueAngle + 2.0 * kPi / 3.0);
  const double offset = Luma(red, green, blue);
  double dr = red - offset, dg = green - offset, db = blue - offset;
  // Largest step along the direction that keeps every channel inside 0..255.
  double reach = 1e9;
  for (double d : {dr, dg, db}) {
    if (d > 0) reach = std::min(reach, (255.0 - luma) / d);
    if (d < 0) reach = std::min(reach, luma / -d);
  }
  const double t = reach * saturation;
  auto channel = [&](double d) { return cv::saturate_cast<uint8_t>(std::lround(luma + t * d)); };
  return {channel(db), channel(dg), channel(dr)};
}

void FillPatchRow(cv::Mat& chart, int top, double luma, double saturation, double hueShift) {
  const int patchWidth = kWidth / kPatchCount;
  for (int p = 0; p < kPatchCount; ++p) {
    const cv::Vec3b colour = IsoluminantColour(luma, hueShift + 2.0 * kPi * p / kPatchCount, saturation);
    chart(cv::Rect(p * patchWidth, top, patchWidth, kBandHeight)).setTo(cv::Scalar(colour[0], colour[1], colour[2]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: make_example_chart OUTPUT.png" << std::endl;
    return 2;
  }
  cv::Mat3b chart(kHeight, kWidth);
  FillPatchRow(chart, 0, 128.0, 0.9, 0.0);
  FillPatchRow(chart, kBandHeight, 90.0, 0.6, kPi / kPatchCount);
  for (int r = 2 * kBandHeight; r < 3 * kBandHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      chart(r, c) = IsoluminantColour(118.0, 2.0 * kPi * c / kWidth, 1.0 - double(r - 2 * kBandHeight) / kBandHeight);
    }
  }
  for (int r = 3 * kBandHeight; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      const auto level = static_cast<uint8_t>(c * 255 / (kWidth - 1));
      chart(r, c) = r < 3 * kBandHeight + kBandHeight / 2 ? cv::Vec3b(level, level, level)
                                                          : cv::Vec3b(uint8_t(255 - level), 64, level);
    }
  }
  if (!cv::imwrite(argv[1], chart)) {
    std::cerr << "make_example_chart: cannot write '" << argv[1] << "'" << std::endl;
    return 1;
  }
  return 0;
}

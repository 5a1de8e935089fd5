// The segmenter's colour space: PackedRgb words to three double-precision CIELAB planes
// (D65 white). Unlike the 8-bit Lab of the colour models, nothing here is rounded or encoded.
#include <cassert>
#include <cmath>
#include <cstddef>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

// D65 reference white in XYZ. Y is taken as exactly 1, so yr is Y itself.
constexpr double kWhiteX = 0.950456;
constexpr double kWhiteZ = 1.088754;

// Below this ratio to white, the cube root is replaced by a straight line.
constexpr double kLabEpsilon = 0.008856;
constexpr double kLabKappa = 903.3;
// The double nearest one third, passed to pow: cbrt would round differently.
constexpr double kOneThird = 0.3333333333333333;

// Non-linear sRGB encoding: linear segment near black, 2.4 power above it.
constexpr double kSrgbThreshold = 0.04045;
constexpr double kSrgbLinearSlope = 12.92;
constexpr double kSrgbOffset = 0.055;
constexpr double kSrgbScale = 1.055;
constexpr double kSrgbExponent = 2.4;

double LinearFromSrgb(const int32_t& value) {
  const double c = value / 255.0;
  if (c <= kSrgbThreshold) {
    return c / kSrgbLinearSlope;
  }
  return std::pow((c + kSrgbOffset) / kSrgbScale, kSrgbExponent);
}

double LabCompand(double t) {
  if (t > kLabEpsilon) {
    return std::pow(t, kOneThird);
  }
  return (t * kLabKappa + 16.0) / 116.0;
}

int32_t Channel(uint32_t word, int shift) { return static_cast<int32_t>((word >> shift) & 0xFFu); }

}  // namespace

void SLIC::SrgbToXyz(const int32_t& red, const int32_t& green, const int32_t& blue, double& x,
                     double& y, double& z) {
  const double r = LinearFromSrgb(red);
  const double g = LinearFromSrgb(green);
  const double b = LinearFromSrgb(blue);
  x = r * 0.4124564 + g * 0.3575761 + b * 0.1804375;
  y = r * 0.2126729 + g * 0.7151522 + b * 0.072175;
  z = r * 0.0193339 + g * 0.119192 + b * 0.9503041;
}

void SLIC::ConvertToLab(const std::vector<uint32_t>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= count);
  planeL.assign(count, 0.0);
  planeA.assign(count, 0.0);
  planeB.assign(count, 0.0);
  for (size_t i = 0; i < count; ++i) {
    // Bits 24-31 are not colour and are dropped here.
    const int32_t red = Channel(pixels[i], 16);
    const int32_t green = Channel(pixels[i], 8);
    const int32_t blue = Channel(pixels[i], 0);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    SrgbToXyz(red, green, blue, x, y, z);
    const double fx = LabCompand(x / kWhiteX);
    const double fy = LabCompand(y);
    const double fz = LabCompand(z / kWhiteZ);
    planeL[i] = fy * 116.0 - 16.0;
    planeA[i] = (fx - fy) * 500.0;
    planeB[i] = (fy - fz) * 200.0;
  }
}

}  // namespace decolorize

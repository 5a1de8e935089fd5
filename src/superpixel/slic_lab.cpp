// The segmenter's colour space: PackedRgb words to three double-precision CIELAB planes
// (D65 white). Unlike the 8-bit Lab of the colour models, nothing here is rounded or encoded.
//
// ConvertToLabLiteral converts pixel by pixel as the planes are defined. ConvertToLab gives the
// same doubles faster: every pixel is converted on its own, so the image is cut into pixel
// ranges over threads; the sRGB linearisation of a channel depends on its 8-bit value alone and
// is read from a table filled by the very same function; and a pixel repeating its
// predecessor's colour copies its values. The arithmetic itself is shared, in the order the
// planes are defined by, so keep it that way.
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "core/schedule.h"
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

constexpr int32_t kChannelLevels = 256;
using LinearTable = std::array<double, kChannelLevels>;

const LinearTable& LinearFromSrgbTable() {
  static const LinearTable table = [] {
    LinearTable values{};
    for (int32_t v = 0; v < kChannelLevels; ++v) {
      values[static_cast<size_t>(v)] = LinearFromSrgb(v);
    }
    return values;
  }();
  return table;
}

// RGB to XYZ from linear channels; shared by SrgbToXyz and the plane conversion.
void LinearToXyz(double r, double g, double b, double& x, double& y, double& z) {
  x = r * 0.4124564 + g * 0.3575761 + b * 0.1804375;
  y = r * 0.2126729 + g * 0.7151522 + b * 0.072175;
  z = r * 0.0193339 + g * 0.119192 + b * 0.9503041;
}

// The planes' values of one colour, from its XYZ.
void XyzToLab(double x, double y, double z, double& l, double& a, double& b) {
  const double fx = LabCompand(x / kWhiteX);
  const double fy = LabCompand(y);
  const double fz = LabCompand(z / kWhiteZ);
  l = fy * 116.0 - 16.0;
  a = (fx - fy) * 500.0;
  b = (fy - fz) * 200.0;
}

}  // namespace

void SLIC::SrgbToXyz(const int32_t& red, const int32_t& green, const int32_t& blue, double& x,
                     double& y, double& z) {
  LinearToXyz(LinearFromSrgb(red), LinearFromSrgb(green), LinearFromSrgb(blue), x, y, z);
}

void SLIC::ConvertToLabLiteral(const std::vector<PackedRgb>& pixels) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= n);
  planeL.assign(n, 0.0);
  planeA.assign(n, 0.0);
  planeB.assign(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    const int32_t red = Channel(pixels[i], 16);
    const int32_t green = Channel(pixels[i], 8);
    const int32_t blue = Channel(pixels[i], 0);
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    SrgbToXyz(red, green, blue, x, y, z);
    XyzToLab(x, y, z, planeL[i], planeA[i], planeB[i]);
  }
}

void SLIC::ConvertToLab(const std::vector<uint32_t>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= count);
  // Every value is written below, so the planes only need the right size.
  planeL.resize(count);
  planeA.resize(count);
  planeB.resize(count);
  const LinearTable& table = LinearFromSrgbTable();
  threads_.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    // Flat areas repeat one colour pixel after pixel; a repeat copies the values just computed
    // (the conversion depends on the colour alone) instead of taking three powers again.
    uint32_t lastColour = 0;
    bool haveLast = false;
    double lastL = 0.0;
    double lastA = 0.0;
    double lastB = 0.0;
    for (size_t i = begin; i < end; ++i) {
      // Bits 24-31 are not colour and are dropped here.
      const uint32_t colour = pixels[i] & 0xFFFFFFu;
      if (!haveLast || colour != lastColour) {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        LinearToXyz(table[static_cast<size_t>(Channel(colour, 16))],
                    table[static_cast<size_t>(Channel(colour, 8))],
                    table[static_cast<size_t>(Channel(colour, 0))], x, y, z);
        XyzToLab(x, y, z, lastL, lastA, lastB);
        lastColour = colour;
        haveLast = true;
      }
      planeL[i] = lastL;
      planeA[i] = lastA;
      planeB[i] = lastB;
    }
  });
}

}  // namespace decolorize

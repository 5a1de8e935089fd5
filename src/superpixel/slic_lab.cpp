// The segmenter's colour space: PackedRgb words to three double-precision CIELAB planes
// (D65 white). Unlike the 8-bit Lab of the colour models, nothing here is rounded or encoded.
//
// ConvertToLabLiteral converts pixel by pixel as the planes are defined. ConvertToLab gives the
// same doubles faster. The three values of a pixel depend on its 24-bit colour alone and are
// computed by the very same arithmetic in the same order (shared below; keep it that way), so
// whichever pixel or table entry a colour is converted for, the bits are the same:
// - images for which a colour index is made (core/colour_index.h: large ones with few
//   colours, as every photo is) convert every distinct colour once into a compact table by
//   rank, and every pixel copies its colour's entry (or, where the index stands in for the
//   planes, the index and the table are kept);
// - otherwise every pixel is converted, and a pixel repeating its predecessor's colour copies
//   its values;
// - the sRGB linearisation of a channel depends on its 8-bit value alone and is read from a
//   table filled by the very function the literal form calls;
// - pixels, colours and table entries are independent of each other, so each stage is cut
//   into ranges over threads, every value written by exactly one thread.
#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>

#include "core/colour_index.h"
#include "core/large_pages.h"
#include "core/schedule.h"
#include "core/types.h"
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

// The planes' three values of one 24-bit colour, with the linearisation read from the table.
using LabColour = SLIC::LabColour;

LabColour ConvertColour(const LinearTable& table, uint32_t colour) {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  LinearToXyz(table[static_cast<size_t>(Channel(colour, 16))], table[static_cast<size_t>(Channel(colour, 8))],
              table[static_cast<size_t>(Channel(colour, 0))], x, y, z);
  LabColour lab{};
  XyzToLab(x, y, z, lab.l, lab.a, lab.b);
  return lab;
}

// Bits 24-31 of a packed word are not colour.
constexpr uint32_t kColourMask = 0xFFFFFFu;

// Each colour of the index converted once, into the table entry of its rank.
void FillColourTable(const ThreadSplitter& threads, const ColourIndex& index,
                     large_pages::UninitialisedVector<LabColour>& table) {
  const LinearTable& linear = LinearFromSrgbTable();
  large_pages::SizeForOverwrite(table, index.colours.size());
  ForEachIndexColour(index, threads, [&](size_t rank, uint32_t colour) { table[rank] = ConvertColour(linear, colour); });
}

// Ranks the colours of an index anew, in the order in which the pixels first use them. The
// clustering rounds read the table a row at a time: a row's new colours then lie one after the
// other in the table, where in the order of the curve through the colour cube each pixel's
// entry lies somewhere else in a table of several megabytes. One pass over the pixels, on the
// calling thread: only where the segmenter has one thread (as each of the tool's parallel
// jobs has), so that the pass never keeps other threads waiting.
void RankColoursByFirstUse(ColourIndex& index) {
  constexpr uint32_t kUnused = 0xFFFFFFFFu;
  std::vector<uint32_t> newRank(index.colours.size(), kUnused);
  std::vector<uint32_t> colours(index.colours.size());
  uint32_t next = 0;
  for (uint32_t& rank : index.ranks) {
    uint32_t& ranked = newRank[rank];
    if (ranked == kUnused) {
      ranked = next++;
      colours[ranked] = index.colours[rank];
    }
    rank = ranked;
  }
  index.colours.swap(colours);
}

// The planes of any image pixel by pixel.
template <typename Pixels>
void ConvertPixelByPixel(const ThreadSplitter& threads, const Pixels& pixel, size_t count, double* planeL,
                         double* planeA, double* planeB) {
  const LinearTable& table = LinearFromSrgbTable();
  threads.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    // Flat areas repeat one colour pixel after pixel; a repeat copies the values just computed
    // instead of taking three powers again.
    uint32_t lastColour = kColourMask + 1;
    LabColour last{};
    for (size_t i = begin; i < end; ++i) {
      const uint32_t colour = pixel(i) & kColourMask;
      if (colour != lastColour) {
        last = ConvertColour(table, colour);
        lastColour = colour;
      }
      planeL[i] = last.l;
      planeA[i] = last.a;
      planeB[i] = last.b;
    }
  });
}

// The planes of an image through its colour index: each pixel copies its colour's entry.
void CopyEntriesToPlanes(const ThreadSplitter& threads, const ColourIndex& index, double* planeL, double* planeA,
                         double* planeB) {
  large_pages::UninitialisedVector<LabColour> table;
  FillColourTable(threads, index, table);
  threads.For(index.ranks.size(), schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const LabColour& entry = table[index.ranks[i]];
      planeL[i] = entry.l;
      planeA[i] = entry.a;
      planeB[i] = entry.b;
    }
  });
}

// The planes of any image: through its colour index where one is made, else pixel by pixel.
template <typename Pixels>
void FillPlanes(const ThreadSplitter& threads, const Pixels& pixel, const ColourIndex& index, size_t count,
                double* planeL, double* planeA, double* planeB) {
  if (index.Empty()) {
    ConvertPixelByPixel(threads, pixel, count, planeL, planeA, planeB);
  } else {
    CopyEntriesToPlanes(threads, index, planeL, planeA, planeB);
  }
}

}  // namespace

void SLIC::SrgbToXyz(const int32_t& red, const int32_t& green, const int32_t& blue, double& x,
                     double& y, double& z) {
  LinearToXyz(LinearFromSrgb(red), LinearFromSrgb(green), LinearFromSrgb(blue), x, y, z);
}

void SLIC::ConvertToLabLiteral(const std::vector<PackedRgb>& pixels) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= n);
  colourIndex = ColourIndex();
  large_pages::UninitialisedVector<LabColour>().swap(colourTable);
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

void SLIC::ConvertToLab(const std::vector<PackedRgb>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= count);
  SizePlanes(count);
  FillPlanes(threads_, PackedPixels{pixels.data()}, IndexColoursOfWords(pixels.data(), count, threads_), count,
             planeL.data(), planeA.data(), planeB.data());
}

void SLIC::ConvertToLabFromBgr(const uint8_t* bgr) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  SizePlanes(count);
  FillPlanes(threads_, BgrPixels{bgr}, IndexColoursOfBgr(bgr, count, threads_), count, planeL.data(), planeA.data(),
             planeB.data());
}

bool SLIC::ConvertToColourIndex(const std::vector<PackedRgb>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= count);
  if (KeepColourIndex(IndexColoursOfWords(pixels.data(), count, threads_))) return true;
  // The table that did not pay for the index does not pay for the planes either.
  SizePlanes(count);
  ConvertPixelByPixel(threads_, PackedPixels{pixels.data()}, count, planeL.data(), planeA.data(), planeB.data());
  return false;
}

bool SLIC::ConvertToColourIndexFromBgr(const uint8_t* bgr) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  return ConvertToColourIndexFromBgr(bgr, IndexColoursOfBgr(bgr, count, threads_));
}

bool SLIC::ConvertToColourIndexFromBgr(const uint8_t* bgr, ColourIndex&& index) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(index.Empty() || index.ranks.size() == count);
  if (KeepColourIndex(std::move(index))) return true;
  SizePlanes(count);
  ConvertPixelByPixel(threads_, BgrPixels{bgr}, count, planeL.data(), planeA.data(), planeB.data());
  return false;
}

bool SLIC::KeepColourIndex(ColourIndex&& index) {
  if (index.Empty()) return false;
  colourIndex = std::move(index);
  if (threads_.Threads() == 1) RankColoursByFirstUse(colourIndex);
  FillColourTable(threads_, colourIndex, colourTable);
  return true;
}

SLIC::LabRow SLIC::RowOfLab(int32_t y, double* l, double* a, double* b) const {
  const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
  if (colourIndex.Empty()) {
    return LabRow{planeL.data() + rowStart, planeA.data() + rowStart, planeB.data() + rowStart};
  }
  const uint32_t* const index = colourIndex.ranks.data() + rowStart;
  constexpr int32_t kAhead = schedule::kSegmenterIndexPrefetchPixels;
  for (int32_t c = 0; c < width; ++c) {
    // Only where the cache goes: the entries of a row are scattered over the table.
    if (c + kAhead < width) __builtin_prefetch(&colourTable[index[c + kAhead]]);
    const LabColour& entry = colourTable[index[c]];
    l[c] = entry.l;
    a[c] = entry.a;
    b[c] = entry.b;
  }
  return LabRow{l, a, b};
}

SLIC::LabColour SLIC::LabAt(size_t i) const {
  if (colourIndex.Empty()) return LabColour{planeL[i], planeA[i], planeB[i]};
  return colourTable[colourIndex.ranks[i]];
}

void SLIC::SizePlanes(size_t count) {
  // Every value is written by the conversion, so the planes only need the right size. Their
  // memory is still mapped (and cleared by the system) page by page when first written, the
  // largest such pass of a conversion: each thread takes the same range of all three planes,
  // so that the threads share it evenly, with values the conversion then overwrites.
  large_pages::SizeForOverwrite(planeL, count);
  large_pages::SizeForOverwrite(planeA, count);
  large_pages::SizeForOverwrite(planeB, count);
  // The planes now hold the values, not an earlier colour index.
  colourIndex = ColourIndex();
  large_pages::UninitialisedVector<LabColour>().swap(colourTable);
  threads_.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    std::fill(planeL.begin() + static_cast<std::ptrdiff_t>(begin), planeL.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
    std::fill(planeA.begin() + static_cast<std::ptrdiff_t>(begin), planeA.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
    std::fill(planeB.begin() + static_cast<std::ptrdiff_t>(begin), planeB.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
  });
}

}  // namespace decolorize

// The segmenter's colour space: PackedRgb words to three double-precision CIELAB planes
// (D65 white). Unlike the 8-bit Lab of the colour models, nothing here is rounded or encoded.
//
// ConvertToLabLiteral converts pixel by pixel as the planes are defined. ConvertToLab gives the
// same doubles faster. The three values of a pixel depend on its 24-bit colour alone and are
// computed by the very same arithmetic in the same order (shared below; keep it that way), so
// whichever pixel or table entry a colour is converted for, the bits are the same:
// - large images with at most one distinct colour per kSegmenterPixelsPerTableColour pixels
//   (photos hold far fewer colours than that) convert every distinct colour once into a
//   compact table indexed by the colour's rank among the distinct colours, and every pixel
//   copies its colour's entry (or, in the colour index that stands in for the planes, keeps
//   the rank and the table is kept);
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
#include <mutex>

#include "core/large_pages.h"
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
constexpr size_t kColourBits = size_t{1} << 24;
constexpr size_t kColourWords = kColourBits / 64;

// Set bits of a 64-bit word, by halving sums (the instruction is not in the baseline set).
size_t CountBits(uint64_t word) {
  word = word - ((word >> 1) & 0x5555555555555555u);
  word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<size_t>((word * 0x0101010101010101u) >> 56);
}

// The place of a colour on a curve through the colour cube: bit i of red, green and blue goes
// to bit 3i + 2, 3i + 1 and 3i of a 24-bit code. Colours that differ only in their low bits,
// as the colours of neighbouring pixels of a photo mostly do, get nearby codes; ranked in code
// order their table entries lie close together, and a pass over the pixels reads the table
// from the cache instead of from all over memory. The order only decides where an entry is
// kept, not what it holds.
class ColourCodes {
 public:
  ColourCodes() {
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t spread = 0;
      for (uint32_t bit = 0; bit < 8; ++bit) spread |= ((v >> bit) & 1u) << (3 * bit);
      spread_[v] = spread;
    }
    for (uint32_t part = 0; part < 4096; ++part) {
      uint32_t colour = 0;
      for (uint32_t bit = 0; bit < 4; ++bit) {
        colour |= ((part >> (3 * bit + 2)) & 1u) << (16 + bit);
        colour |= ((part >> (3 * bit + 1)) & 1u) << (8 + bit);
        colour |= ((part >> (3 * bit)) & 1u) << bit;
      }
      gather_[part] = colour;
    }
  }

  uint32_t Code(uint32_t colour) const {
    return spread_[(colour >> 16) & 0xFFu] << 2 | spread_[(colour >> 8) & 0xFFu] << 1 | spread_[colour & 0xFFu];
  }

  // The low twelve bits of a code hold bits 0-3 of the channels, the high twelve bits 4-7.
  uint32_t Colour(uint32_t code) const { return gather_[code & 0xFFFu] | gather_[code >> 12] << 4; }

 private:
  std::array<uint32_t, 256> spread_{};
  std::array<uint32_t, 4096> gather_{};
};

const ColourCodes& Codes() {
  static const ColourCodes codes;
  return codes;
}

// Which of the 2^24 colours occur in an image, and the rank of each among them in code order:
// one bit per code, and per word of 64 bits the number of colours in the words before it.
class ColourRanks {
 public:
  // Marks the colours of pixels 0 .. count - 1 (pixel(i) gives the packed word of pixel i).
  // Pixel ranges go to threads, each marking a set of its own; the sets are merged by OR,
  // which does not depend on their order.
  template <typename Pixels>
  ColourRanks(const ThreadSplitter& threads, const Pixels& pixel, size_t count)
      : present_(kColourWords), before_(kColourWords) {
    const ColourCodes& codes = Codes();
    std::fill(present_.data(), present_.data() + kColourWords, uint64_t{0});
    std::mutex merging;
    threads.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
      large_pages::ScratchArray<uint64_t> seen(kColourWords);
      std::fill(seen.data(), seen.data() + kColourWords, uint64_t{0});
      for (size_t i = begin; i < end; ++i) {
        const uint32_t code = codes.Code(pixel(i) & kColourMask);
        seen[code >> 6] |= uint64_t{1} << (code & 63u);
      }
      const std::lock_guard<std::mutex> hold(merging);
      for (size_t w = 0; w < kColourWords; ++w) present_[w] |= seen[w];
    });
    size_t total = 0;
    for (size_t w = 0; w < kColourWords; ++w) {
      before_[w] = static_cast<uint32_t>(total);
      total += CountBits(present_[w]);
    }
    count_ = total;
  }

  // Number of distinct colours.
  size_t Count() const { return count_; }

  // Rank of the code of a colour that occurs.
  size_t Rank(uint32_t code) const {
    const size_t word = code >> 6;
    const uint64_t lower = present_[word] & ((uint64_t{1} << (code & 63u)) - 1u);
    return before_[word] + CountBits(lower);
  }

  // Calls visit(colour, rank) for the colours of ranks first .. end - 1, in ascending order.
  template <typename Visit>
  void ForRanks(size_t first, size_t end, const Visit& visit) const {
    if (first >= end) return;
    const ColourCodes& codes = Codes();
    // The last word whose colours start at or before rank `first` holds that rank.
    const uint32_t* const before = before_.data();
    size_t word = static_cast<size_t>(std::upper_bound(before, before + kColourWords, first) - before) - 1;
    size_t rank = before_[word];
    for (; rank < end; ++word) {
      for (uint64_t bits = present_[word]; bits != 0 && rank < end; bits &= bits - 1, ++rank) {
        if (rank < first) continue;
        const auto code = static_cast<uint32_t>(word * 64 + CountBits((bits & (~bits + 1)) - 1));
        visit(codes.Colour(code), rank);
      }
    }
  }

 private:
  large_pages::ScratchArray<uint64_t> present_;
  large_pages::ScratchArray<uint32_t> before_;
  size_t count_ = 0;
};

// The distinct colours of a large image, each converted once into the entry of its rank, and
// write(i, rank) called for every pixel i with the rank of its colour. Returns false, having
// written nothing, when the image is too small or holds too many distinct colours for the
// table to pay.
template <typename Pixels, typename Write>
bool ConvertThroughColourRanks(const ThreadSplitter& threads, const LinearTable& linear, const Pixels& pixel,
                               size_t count, large_pages::UninitialisedVector<LabColour>& table, const Write& write) {
  if (count < schedule::kSegmenterColourTableMinimumPixels) return false;
  const ColourRanks ranks(threads, pixel, count);
  const size_t colourCount = ranks.Count();
  if (colourCount * schedule::kSegmenterPixelsPerTableColour > count) return false;
  large_pages::SizeForOverwrite(table, colourCount);
  threads.For(colourCount, schedule::kSegmenterColoursPerBlock, [&](size_t first, size_t end) {
    ranks.ForRanks(first, end, [&](uint32_t colour, size_t rank) { table[rank] = ConvertColour(linear, colour); });
  });
  const ColourCodes& codes = Codes();
  threads.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    // The ranks of a batch of pixels first, then what is written for them: where that is the
    // table's entry, the two dependent look-ups of a pixel overlap with those of the others
    // instead of waiting for each other.
    std::array<uint32_t, schedule::kSegmenterRankBatch> batch;
    for (size_t first = begin; first < end; first += batch.size()) {
      const size_t last = std::min(end, first + batch.size());
      for (size_t i = first; i < last; ++i) {
        batch[i - first] = static_cast<uint32_t>(ranks.Rank(codes.Code(pixel(i) & kColourMask)));
      }
      for (size_t i = first; i < last; ++i) write(i, batch[i - first]);
    }
  });
  return true;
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

// The planes of any image, through the colour table where it pays, else pixel by pixel.
template <typename Pixels>
void ConvertPixelsToLab(const ThreadSplitter& threads, const Pixels& pixel, size_t count, double* planeL,
                        double* planeA, double* planeB) {
  large_pages::UninitialisedVector<LabColour> colours;
  const auto copyEntry = [&](size_t i, uint32_t rank) {
    const LabColour& entry = colours[rank];
    planeL[i] = entry.l;
    planeA[i] = entry.a;
    planeB[i] = entry.b;
  };
  if (ConvertThroughColourRanks(threads, LinearFromSrgbTable(), pixel, count, colours, copyEntry)) return;
  ConvertPixelByPixel(threads, pixel, count, planeL, planeA, planeB);
}

// The colour index of a large image with few colours: the table, and per pixel its rank.
template <typename Pixels>
bool ConvertPixelsToColourIndex(const ThreadSplitter& threads, const Pixels& pixel, size_t count,
                                large_pages::UninitialisedVector<uint32_t>& index,
                                large_pages::UninitialisedVector<LabColour>& colours) {
  const auto keepRank = [&](size_t i, uint32_t rank) { index[i] = rank; };
  // Sized before the ranks are taken, which write every entry, and emptied again when the
  // table does not pay: the index is a quarter of the planes' memory.
  large_pages::SizeForOverwrite(index, count);
  if (ConvertThroughColourRanks(threads, LinearFromSrgbTable(), pixel, count, colours, keepRank)) return true;
  large_pages::UninitialisedVector<uint32_t>().swap(index);
  large_pages::UninitialisedVector<LabColour>().swap(colours);
  return false;
}

// The packed word of pixel i: from the words themselves, or formed from blue-green-red bytes.
struct PackedPixels {
  const PackedRgb* words;
  uint32_t operator()(size_t i) const { return words[i]; }
};
struct BgrPixels {
  const uint8_t* bytes;
  uint32_t operator()(size_t i) const {
    const uint8_t* p = bytes + 3 * i;
    return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
  }
};

}  // namespace

void SLIC::SrgbToXyz(const int32_t& red, const int32_t& green, const int32_t& blue, double& x,
                     double& y, double& z) {
  LinearToXyz(LinearFromSrgb(red), LinearFromSrgb(green), LinearFromSrgb(blue), x, y, z);
}

void SLIC::ConvertToLabLiteral(const std::vector<PackedRgb>& pixels) {
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= n);
  large_pages::UninitialisedVector<uint32_t>().swap(colourIndex);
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
  ConvertPixelsToLab(threads_, PackedPixels{pixels.data()}, count, planeL.data(), planeA.data(), planeB.data());
}

void SLIC::ConvertToLabFromBgr(const uint8_t* bgr) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  SizePlanes(count);
  ConvertPixelsToLab(threads_, BgrPixels{bgr}, count, planeL.data(), planeA.data(), planeB.data());
}

bool SLIC::ConvertToColourIndex(const std::vector<PackedRgb>& pixels) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(pixels.size() >= count);
  const PackedPixels pixel{pixels.data()};
  if (ConvertPixelsToColourIndex(threads_, pixel, count, colourIndex, colourTable)) return true;
  // The table that did not pay for the index does not pay for the planes either.
  SizePlanes(count);
  ConvertPixelByPixel(threads_, pixel, count, planeL.data(), planeA.data(), planeB.data());
  return false;
}

bool SLIC::ConvertToColourIndexFromBgr(const uint8_t* bgr) {
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  const BgrPixels pixel{bgr};
  if (ConvertPixelsToColourIndex(threads_, pixel, count, colourIndex, colourTable)) return true;
  SizePlanes(count);
  ConvertPixelByPixel(threads_, pixel, count, planeL.data(), planeA.data(), planeB.data());
  return false;
}

SLIC::LabRow SLIC::RowOfLab(int32_t y, double* l, double* a, double* b) const {
  const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(width);
  if (colourIndex.empty()) {
    return LabRow{planeL.data() + rowStart, planeA.data() + rowStart, planeB.data() + rowStart};
  }
  const uint32_t* const index = colourIndex.data() + rowStart;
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
  if (colourIndex.empty()) return LabColour{planeL[i], planeA[i], planeB[i]};
  return colourTable[colourIndex[i]];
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
  large_pages::UninitialisedVector<uint32_t>().swap(colourIndex);
  large_pages::UninitialisedVector<LabColour>().swap(colourTable);
  threads_.For(count, schedule::kSegmenterPixelsPerBlock, [&](size_t begin, size_t end) {
    std::fill(planeL.begin() + static_cast<std::ptrdiff_t>(begin), planeL.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
    std::fill(planeA.begin() + static_cast<std::ptrdiff_t>(begin), planeA.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
    std::fill(planeB.begin() + static_cast<std::ptrdiff_t>(begin), planeB.begin() + static_cast<std::ptrdiff_t>(end), 0.0);
  });
}

}  // namespace decolorize

// Finding and ranking the distinct colours of an image: a bit per possible colour, set by the
// pixels, and per 64-bit word of the bits the number of colours in the words before it.
#include "core/colour_index.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "core/types.h"

namespace decolorize {
namespace {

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
    threads.For(count, schedule::kColourIndexPixelsPerBlock, [&](size_t begin, size_t end) {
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

template <typename Pixels>
ColourIndex IndexColours(const Pixels& pixel, size_t count, const ThreadSplitter& threads) {
  ColourIndex index;
  if (count < schedule::kColourIndexMinimumPixels) return index;
  const ColourRanks ranks(threads, pixel, count);
  const size_t colourCount = ranks.Count();
  if (colourCount * schedule::kPixelsPerIndexColour > count) return index;
  index.colours.resize(colourCount);
  threads.For(colourCount, schedule::kColoursPerBlock, [&](size_t first, size_t end) {
    ranks.ForRanks(first, end, [&](uint32_t colour, size_t rank) { index.colours[rank] = colour; });
  });
  // Every rank is written, by the thread whose pixels it belongs to, which so also maps the
  // memory of its part.
  large_pages::SizeForOverwrite(index.ranks, count);
  const ColourCodes& codes = Codes();
  threads.For(count, schedule::kColourIndexPixelsPerBlock, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      index.ranks[i] = static_cast<uint32_t>(ranks.Rank(codes.Code(pixel(i) & kColourMask)));
    }
  });
  return index;
}

}  // namespace

ColourIndex IndexColoursOfBgr(const uint8_t* bgr, size_t count, const ThreadSplitter& threads) {
  return IndexColours(BgrPixels{bgr}, count, threads);
}

ColourIndex IndexColoursOfWords(const uint32_t* words, size_t count, const ThreadSplitter& threads) {
  return IndexColours(PackedPixels{words}, count, threads);
}

}  // namespace decolorize

// The colour index of an image: its distinct colours, each once, and per pixel the rank of its
// colour among them.
//
// Every per-pixel value of this system that depends on the pixel's colour alone (the
// segmenter's Lab, the Lab8 bytes, the VAC lightness) gives the same bits whether it is
// computed per pixel or per distinct colour and looked up by rank; a photo holds far fewer
// colours than pixels. One index serves all of them, so the image's colours are found and
// ranked once per conversion, and each conversion's table has one entry per colour of the
// image instead of one per possible colour.
//
// The colours are ranked in the order of a curve through the colour cube (see
// colour_index.cpp): colours that differ only in their low bits, as those of neighbouring
// pixels of a photo mostly do, get nearby ranks, so a pass over the pixels reads a table by
// rank from the cache instead of from all over memory. The order decides only where an entry
// is kept, never what it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/large_pages.h"
#include "core/schedule.h"
#include "core/thread_splitter.h"

namespace decolorize {

struct ColourIndex {
  // Per pixel, row-major, the rank of its colour: 0 .. colours.size() - 1.
  large_pages::UninitialisedVector<uint32_t> ranks;
  // Per rank, the colour: red in bits 16-23, green 8-15, blue 0-7.
  std::vector<uint32_t> colours;

  // An index that was not made (the image is too small, or holds too many colours, for it to pay).
  bool Empty() const { return colours.empty(); }
  // The index of an image of `pixelCount` pixels.
  bool Covers(size_t pixelCount) const { return !Empty() && ranks.size() == pixelCount; }
};

// The index of `count` pixels given as blue-green-red byte triples, row-major without gaps, or
// as packed words (red in bits 16-23, green 8-15, blue 0-7; bits 24-31 ignored). An empty
// index, having kept nothing, for fewer than schedule::kColourIndexMinimumPixels pixels or more
// than one distinct colour per schedule::kPixelsPerIndexColour pixels: there a table of the
// colours would spare too few conversions for what the index costs. Pixels and colours are
// shared out over threads; neither ranks nor colours depend on the thread count.
ColourIndex IndexColoursOfBgr(const uint8_t* bgr, size_t count, const ThreadSplitter& threads);
ColourIndex IndexColoursOfWords(const uint32_t* words, size_t count, const ThreadSplitter& threads);

// Calls fill(rank, colour) for every rank of the index, the ranks shared out over threads: for
// filling a table of one entry per colour, each entry written by one thread.
template <typename Fill>
void ForEachIndexColour(const ColourIndex& index, const ThreadSplitter& threads, const Fill& fill) {
  threads.For(index.colours.size(), schedule::kColoursPerBlock, [&](size_t begin, size_t end) {
    for (size_t rank = begin; rank < end; ++rank) fill(rank, index.colours[rank]);
  });
}

}  // namespace decolorize

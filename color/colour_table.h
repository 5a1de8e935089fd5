// Per-pixel colour conversions of large images, computed once per distinct colour.
//
// A conversion whose result depends on the pixel's colour alone gives the same bytes
// whether it runs per pixel or per distinct colour followed by a table lookup; photos hold
// far fewer distinct colours than pixels, so the table wins from about a megapixel on.
// Both ways share the work out over threads by rows or by colours, which cannot change
// any value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "app/parallel_for.h"

namespace decolorize {

// Images of at least this many pixels are converted through a colour table.
constexpr size_t kColourTableMinimumPixels = size_t{1} << 20;
constexpr size_t kColourCount = size_t{1} << 24;

// 24-bit key of a blue-green-red pixel: red in bits 16-23, green 8-15, blue 0-7.
inline uint32_t ColourKey(const uint8_t* bgr) {
  return (static_cast<uint32_t>(bgr[2]) << 16) | (static_cast<uint32_t>(bgr[1]) << 8) | bgr[0];
}

// The distinct colours of a CV_8UC3 image, in ascending key order.
std::vector<uint32_t> DistinctColours(const cv::Mat& source);

// Runs rowBody(r) for every row of the image, rows shared out over threads.
template <typename RowBody>
void ForEachRow(int rows, const RowBody& rowBody) {
  ParallelFor(static_cast<size_t>(rows), 16, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) rowBody(static_cast<int>(r));
  });
}

// Fills table[key] = convert(key) for every distinct colour of source, colours shared out
// over threads (each entry is written by exactly one thread).
template <typename Value, typename Convert>
void FillColourTable(const cv::Mat& source, std::vector<Value>& table, const Convert& convert) {
  const std::vector<uint32_t> colours = DistinctColours(source);
  table.resize(kColourCount);
  ParallelFor(colours.size(), 4096, [&](size_t begin, size_t end) {
    for (size_t n = begin; n < end; ++n) table[colours[n]] = convert(colours[n]);
  });
}

// Whether an image is large enough for the colour table to pay off.
inline bool UseColourTable(const cv::Mat& source) {
  return static_cast<size_t>(source.total()) >= kColourTableMinimumPixels;
}

// Writes convert(key) for every pixel of source into destination, whose pixels are of type
// OutPixel, computing each distinct colour once.
template <typename OutPixel, typename Convert>
void ConvertThroughColourTable(const cv::Mat& source, cv::Mat& destination, const Convert& convert) {
  std::vector<OutPixel> table;
  FillColourTable(source, table, convert);
  ForEachRow(source.rows, [&](int r) {
    const uint8_t* in = source.ptr<uint8_t>(r);
    OutPixel* out = destination.ptr<OutPixel>(r);
    for (int c = 0; c < source.cols; ++c) out[c] = table[ColourKey(in + 3 * c)];
  });
}

}  // namespace decolorize

// The spatial weight table: how much a pair of places counts in every contrast, by their
// distance. The weight of a row offset i and a column offset j is
//   exp(−sqrt(i² + j²) / spatialScale),   spatialScale = 0.4 × width × height,
// computed once per integer offset so that the contrast loops only look a value up. Every
// entry lies in (0, 1]; entry [0][0] is 1 and the table is symmetric.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/large_pages.h"
#include "core/thread_splitter.h"

namespace decolorize {

// Every lookup is between two positions of one image (pixels, or superpixel centres, which
// are means of pixel positions), so its row offset lies below the image height and its column
// offset below the width: a height × width table holds every value ever read. The literal form
// builds the square table of side max(width, height), which holds the same values and more.
//
// Each row is stored as its entries of even column offset (0, 2, 4, ...) followed by those of
// odd offset (1, 3, 5, ...). The chroma sums read, for the even columns of an image row, every
// other entry of a table row, all of one parity over a stretch of columns: in this layout those
// are consecutive doubles, so they are read without the entries between them.
struct SpatialWeights {
  int32_t rows = 0;     // row offsets 0 .. rows - 1
  int32_t columns = 0;  // column offsets 0 .. columns - 1
  // rows × columns, row by row, each row in the layout above. Sized without initial values:
  // every entry is written once, by the thread that fills its row, which so also maps it.
  large_pages::UninitialisedVector<double> values;

  size_t EvenColumnCount() const { return (static_cast<size_t>(columns) + 1) / 2; }
  // Where the entry of a column offset sits within its row.
  size_t PlaceInRow(size_t columnOffset) const {
    return (columnOffset & 1) == 0 ? columnOffset / 2 : EvenColumnCount() + columnOffset / 2;
  }
  // Entries 0, 2, 4, ... and 1, 3, 5, ... of the row of one row offset, each run consecutive.
  const double* EvenEntries(size_t rowOffset) const { return values.data() + rowOffset * static_cast<size_t>(columns); }
  const double* OddEntries(size_t rowOffset) const { return EvenEntries(rowOffset) + EvenColumnCount(); }

  double At(size_t rowOffset, size_t columnOffset) const {
    return values[rowOffset * static_cast<size_t>(columns) + PlaceInRow(columnOffset)];
  }
  double& At(size_t rowOffset, size_t columnOffset) {
    return values[rowOffset * static_cast<size_t>(columns) + PlaceInRow(columnOffset)];
  }

  // The lookup rule for two positions: the entry at the truncated absolute row and column
  // differences.
  double Lookup(double rowDifference, double columnDifference) const {
    const auto row = static_cast<size_t>(static_cast<int32_t>(std::fabs(rowDifference)));
    const auto column = static_cast<size_t>(static_cast<int32_t>(std::fabs(columnDifference)));
    return At(row, column);
  }
};

// 0.4 × width × height (the pixel count, not its square root).
double SpatialScale(int32_t width, int32_t height);

// The larger of width and height.
int32_t WeightTableSize(int32_t width, int32_t height);

// The height × width table of an image, rows shared out over threads; every entry equals the
// literal table's entry at the same offsets.
SpatialWeights BuildSpatialWeights(int32_t width, int32_t height, double spatialScale,
                                   const ThreadSplitter& threads);

// The square table of side weightTableSize, its upper triangle computed row by row on one
// thread and mirrored.
SpatialWeights BuildSpatialWeightsLiteral(int32_t weightTableSize, double spatialScale);

}  // namespace decolorize

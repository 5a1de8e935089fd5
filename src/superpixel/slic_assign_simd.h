// The assignment of one image row in a clustering round: every pixel of the row offered, in
// ascending seed number, to each seed whose window covers the row, and moved to it only when
// strictly closer. The distances are computed several pixels per Highway vector with the
// instruction set chosen at run time, the last pixels of each window one by one; every lane
// does the one-by-one arithmetic in its order, so the labels are the literal ones to the bit
// on every target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// Where a seed looks in a round: its colour and position, and its window [x1, x2) × [y1, y2).
struct SeedWindow {
  double l;
  double a;
  double b;
  double x;
  double y;
  int32_t x1;
  int32_t x2;
  int32_t y1;
  int32_t y2;
};

// One image row as the assignment sees it.
struct AssignmentRow {
  int32_t y;               // image row
  const double* l;         // the row's L*, a* and b*
  const double* a;
  const double* b;
  double* best;            // the row's smallest distances so far in the round
  int64_t* labels;         // the row's labels, one 64-bit lane per distance lane
};

// Offers the row to windows[seeds[0]], windows[seeds[1]], … in that order. With vectors
// false, every distance is computed one by one.
void AssignRowToSeeds(const AssignmentRow& row, const SeedWindow* windows, const int32_t* seeds,
                      size_t seedCount, double positionWeight, bool vectors);

// The Highway targets the kernel was compiled for (a mask of HWY_* bits), and the one that
// AssignRowToSeeds dispatches to now. For the tests, which run it under every target.
int64_t SegmenterCompiledTargets();
int64_t SegmenterDispatchedTarget();

}  // namespace decolorize

// A label map held as its runs along the rows: the map of a conversion's later steps, which
// read it a row at a time, in a small part of the memory of one label per pixel (a row of a
// photo crosses a few dozen superpixels, not thousands).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace decolorize {

struct LabelRuns {
  // The runs of row r are runs [rowFirst[r], rowFirst[r + 1]); run k ends before column
  // runEnd[k] and holds runLabel[k], and starts where the run before it in the row ends (the
  // first at column 0).
  std::vector<size_t> rowFirst;
  std::vector<int32_t> runEnd;
  std::vector<int32_t> runLabel;

  // The runs of a row-major width × height map.
  static LabelRuns Of(const std::vector<int32_t>& labels, int32_t width, int32_t height);

  int32_t Height() const { return rowFirst.empty() ? 0 : static_cast<int32_t>(rowFirst.size() - 1); }
  // Writes the width labels of row r into row.
  void Row(int32_t r, int32_t* row) const;
};

}  // namespace decolorize

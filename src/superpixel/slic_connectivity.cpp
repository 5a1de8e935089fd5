// Connectivity pass: turns the cluster map into the final superpixel map. Every 4-connected
// piece of equal cluster value becomes one segment, numbered from 0 in the row-major order of
// its first pixel; a piece of at most MergeLimit pixels takes a neighbour's label instead.
//
// The merge target is the label of the last labelled neighbour of the piece's first pixel in
// the order left, above, right, below. It is not reset between pieces, so the first piece of
// the image (which has no labelled neighbour) merges into 0 — its own number — and the next
// piece is then numbered 0 as well.
//
// RelabelConnectedSegmentsLiteral walks the pixels in row-major order and grows every piece
// pixel by pixel from its first one. RelabelConnectedSegments finds the same pieces from the
// runs of equal value along the rows: a run joins the runs of the row above that it touches
// and that hold the same value (union-find, every set named by its earliest run). Which pixels
// form a piece does not depend on how it is found, and everything the numbering asks of a piece
// is known from its runs: its size, its first pixel (the start of its earliest run) and, for
// each neighbour of that pixel, whether it was labelled when the literal walk reached the
// piece. That is so exactly when the neighbour's piece comes first in row-major order, that is
// when its earliest run comes before this piece's. (The left and upper neighbours always do; a
// right or lower neighbour of the same piece does not.) The pieces are then numbered in the
// order of their earliest runs, which is the literal order, with the literal rule.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>

#include "core/large_pages.h"
#include "core/schedule.h"
#include "superpixel/slic.h"

namespace decolorize {
namespace {

// Neighbour offsets in the order that decides both the merge target and the flood fill.
constexpr int32_t kNeighbourCount = 4;
constexpr int32_t kOffsetX[kNeighbourCount] = {-1, 0, 1, 0};
constexpr int32_t kOffsetY[kNeighbourCount] = {0, -1, 0, 1};

// Pixel queue of the piece being grown, emptied for every piece. It only grows as large as the
// largest piece: sizing it for the whole image up front would write every page of two
// image-sized arrays that the pass mostly never uses, which costs more than the pass itself.
struct PieceQueue {
  struct Point {
    int32_t x;
    int32_t y;
  };
  void Restart(int32_t x, int32_t y) {
    points.clear();
    points.push_back(Point{x, y});
  }
  std::vector<Point> points;
};

struct MapShape {
  int32_t width;
  int32_t height;
  bool Contains(int32_t x, int32_t y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  size_t PixelCount() const {
    return width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
  }
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
  }
};

// Label of the last already-labelled neighbour of (x, y); `current` if there is none.
int32_t FindMergeTarget(const MapShape& shape, const std::vector<int32_t>& connectedLabels,
                        int32_t x, int32_t y, int32_t current) {
  int32_t target = current;
  for (int32_t d = 0; d < kNeighbourCount; ++d) {
    const int32_t nx = x + kOffsetX[d];
    const int32_t ny = y + kOffsetY[d];
    if (shape.Contains(nx, ny) && connectedLabels[shape.Index(nx, ny)] >= 0) {
      target = connectedLabels[shape.Index(nx, ny)];
    }
  }
  return target;
}

// Breadth-first fill from the queue's first pixel over unlabelled neighbours of the same
// cluster value, giving each the label `label`.
void GrowPiece(const MapShape& shape, const std::vector<int32_t>& labels, int32_t clusterValue,
               int32_t label, std::vector<int32_t>& connectedLabels, PieceQueue& queue) {
  for (size_t c = 0; c < queue.points.size(); ++c) {
    const PieceQueue::Point centre = queue.points[c];
    for (int32_t d = 0; d < kNeighbourCount; ++d) {
      const int32_t x = centre.x + kOffsetX[d];
      const int32_t y = centre.y + kOffsetY[d];
      if (!shape.Contains(x, y)) {
        continue;
      }
      const size_t i = shape.Index(x, y);
      if (connectedLabels[i] < 0 && labels[i] == clusterValue) {
        queue.points.push_back(PieceQueue::Point{x, y});
        connectedLabels[i] = label;
      }
    }
  }
}

void RelabelPiece(const MapShape& shape, const PieceQueue& queue, int32_t label,
                  std::vector<int32_t>& connectedLabels) {
  for (const PieceQueue::Point& point : queue.points) {
    connectedLabels[shape.Index(point.x, point.y)] = label;
  }
}

}  // namespace

int32_t SLIC::MergeLimit(int32_t width, int32_t height, const int32_t& expectedCount) {
  // A count below 1 can only come from an image smaller than one grid cell; the whole image
  // then stands for one expected superpixel.
  const int32_t divisor = expectedCount < 1 ? 1 : expectedCount;
  return ((width * height) / divisor) >> 2;
}

void SLIC::RelabelConnectedSegmentsLiteral(const std::vector<int32_t>& labels, int32_t width,
                                           int32_t height, std::vector<int32_t>& connectedLabels,
                                           int32_t& superpixelCount, const int32_t& expectedCount) {
  const MapShape shape{width, height};
  const size_t pixelCount = shape.PixelCount();
  assert(labels.size() == pixelCount);
  const int32_t mergeLimit = MergeLimit(width, height, expectedCount);
  connectedLabels.assign(pixelCount, -1);
  PieceQueue queue;
  int32_t nextLabel = 0;
  int32_t mergeTarget = 0;

  for (int32_t j = 0; j < height; ++j) {
    for (int32_t k = 0; k < width; ++k) {
      const size_t o = shape.Index(k, j);
      if (connectedLabels[o] >= 0) {
        continue;
      }
      connectedLabels[o] = nextLabel;
      queue.Restart(k, j);
      mergeTarget = FindMergeTarget(shape, connectedLabels, k, j, mergeTarget);
      GrowPiece(shape, labels, labels[o], nextLabel, connectedLabels, queue);
      if (queue.points.size() > static_cast<size_t>(mergeLimit)) {
        ++nextLabel;
      } else {
        RelabelPiece(shape, queue, mergeTarget, connectedLabels);
      }
    }
  }
  superpixelCount = nextLabel;
}

}  // namespace decolorize

// --- The pieces from the runs along the rows. -----------------------------------------------

namespace decolorize {
namespace {

// One run of equal cluster value along a row, and what the pass learns about it.
struct Run {
  int32_t start;    // first column
  int32_t value;    // cluster value
  uint32_t parent;  // a run of the same piece that comes no later; the piece's earliest at last
  uint32_t size;    // pixels of the piece, kept by its earliest run
  int32_t label;    // label of the piece, kept by its earliest run
};

// The runs of a map, numbered in row-major order of their first pixel. A run ends where the
// next run of its row starts, or at the end of the row; the runs of row y are First(y) ..
// First(y + 1) - 1.
class RowRuns {
 public:
  // The runs of the map, or none (Count() == 0) when there are more than `limit`.
  RowRuns(const int32_t* labels, int32_t width, int32_t height, size_t limit) : width_(width) {
    const auto rowCount = static_cast<size_t>(height);
    const auto columns = static_cast<size_t>(width);
    size_t count = 0;
    for (size_t y = 0; y < rowCount && count <= limit; ++y) {
      const int32_t* row = labels + y * columns;
      count += 1;
      for (size_t x = 1; x < columns; ++x) count += row[x] != row[x - 1] ? 1 : 0;
    }
    if (count > limit) return;
    count_ = count;
    first_.resize(rowCount + 1);
    // One spare run: every pixel writes itself as the start of the next run and only moves on
    // when it does start one.
    runs_.reset(new large_pages::ScratchArray<Run>(count + 1));
    Run* const runs = runs_->data();
    size_t next = 0;
    for (size_t y = 0; y < rowCount; ++y) {
      first_[y] = static_cast<uint32_t>(next);
      const int32_t* row = labels + y * columns;
      runs[next].start = 0;
      runs[next].value = row[0];
      ++next;
      for (size_t x = 1; x < columns; ++x) {
        runs[next].start = static_cast<int32_t>(x);
        runs[next].value = row[x];
        next += row[x] != row[x - 1] ? 1 : 0;
      }
    }
    first_[rowCount] = static_cast<uint32_t>(next);
  }

  size_t Count() const { return count_; }
  uint32_t First(int32_t y) const { return first_[static_cast<size_t>(y)]; }
  Run& operator[](uint32_t r) { return (*runs_)[r]; }
  const Run& operator[](uint32_t r) const { return (*runs_)[r]; }
  // One past the last column of run r of a row whose runs end before rowEnd.
  int32_t End(uint32_t r, uint32_t rowEnd) const { return r + 1 < rowEnd ? (*runs_)[r + 1].start : width_; }

 private:
  int32_t width_;
  size_t count_ = 0;
  std::vector<uint32_t> first_;
  std::unique_ptr<large_pages::ScratchArray<Run>> runs_;
};

// The set of a run, by halving the path to it. Every set is named by its earliest run, so a
// run's parent never comes after it.
uint32_t FindSet(RowRuns& runs, uint32_t r) {
  while (runs[r].parent != r) {
    runs[r].parent = runs[runs[r].parent].parent;
    r = runs[r].parent;
  }
  return r;
}

void JoinSets(RowRuns& runs, uint32_t a, uint32_t b) {
  a = FindSet(runs, a);
  b = FindSet(runs, b);
  if (a < b) {
    runs[b].parent = a;
  } else if (b < a) {
    runs[a].parent = b;
  }
}

// Walks the runs of one row from left to right, for the runs of a neighbouring row that hold
// columns ever further right.
class RunCursor {
 public:
  RunCursor(const RowRuns& runs, int32_t y) : runs_(runs), run_(runs.First(y)), end_(runs.First(y + 1)) {}
  // The run that holds column x, which is no further left than at the last call.
  uint32_t At(int32_t x) {
    while (runs_.End(run_, end_) <= x) ++run_;
    return run_;
  }

 private:
  const RowRuns& runs_;
  uint32_t run_;
  uint32_t end_;
};

}  // namespace

bool SLIC::RelabelFromRuns(const int32_t* labels, int32_t width, int32_t height, int32_t* connectedLabels,
                           int32_t& superpixelCount, const int32_t& expectedCount) {
  if (width <= 0 || height <= 0) return false;
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  // A map broken into very many runs costs more memory this way than pixel by pixel.
  RowRuns runs(labels, width, height, pixelCount / schedule::kSegmenterPixelsPerConnectivityRun);
  const size_t runCount = runs.Count();
  if (runCount == 0) return false;
  const int32_t mergeLimit = MergeLimit(width, height, expectedCount);

  // The pieces: each run joins the runs of the row above that share a column with it and hold
  // the same value. The two current runs of the walk always share a column: of two such runs
  // the one that ends first is followed by one starting where it ended, inside the other (or
  // both end together and both are followed).
  for (uint32_t r = 0; r < runCount; ++r) runs[r].parent = r;
  for (int32_t y = 1; y < height; ++y) {
    uint32_t above = runs.First(y - 1);
    const uint32_t aboveEnd = runs.First(y);
    uint32_t here = aboveEnd;
    const uint32_t hereEnd = runs.First(y + 1);
    while (above < aboveEnd && here < hereEnd) {
      if (runs[above].value == runs[here].value) JoinSets(runs, above, here);
      const int32_t endAbove = runs.End(above, aboveEnd);
      const int32_t endHere = runs.End(here, hereEnd);
      if (endAbove <= endHere) ++above;
      if (endHere <= endAbove) ++here;
    }
  }

  // Every run points straight at its piece's earliest run, which holds the piece's size: in
  // ascending order a run's parent comes before it and already points at the earliest run.
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t rowEnd = runs.First(y + 1);
    for (uint32_t r = runs.First(y); r < rowEnd; ++r) {
      Run& run = runs[r];
      run.parent = runs[run.parent].parent;
      run.size = 0;
      runs[run.parent].size += static_cast<uint32_t>(runs.End(r, rowEnd) - run.start);
    }
  }

  // The pieces in the order of their earliest runs, numbered by the literal rule; a neighbour
  // of a piece's first pixel counts as labelled when its own piece's earliest run comes
  // before. The merge target carries over from piece to piece as in the literal walk.
  int32_t nextLabel = 0;
  int32_t mergeTarget = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint32_t rowEnd = runs.First(y + 1);
    RunCursor above(runs, y > 0 ? y - 1 : y);
    RunCursor below(runs, y + 1 < height ? y + 1 : y);
    for (uint32_t r = runs.First(y); r < rowEnd; ++r) {
      if (runs[r].parent != r) continue;
      const int32_t x = runs[r].start;
      const auto offer = [&](uint32_t neighbour) {
        const uint32_t piece = runs[neighbour].parent;
        if (piece < r) mergeTarget = runs[piece].label;
      };
      // Left, above, right, below; the last labelled one wins. The right neighbour lies in
      // this run (this piece) unless the run is one pixel long.
      if (x > 0) offer(r - 1);
      if (y > 0) offer(above.At(x));
      if (x + 1 < width && runs.End(r, rowEnd) == x + 1) offer(r + 1);
      if (y + 1 < height) offer(below.At(x));
      runs[r].label = runs[r].size > static_cast<uint32_t>(mergeLimit) ? nextLabel++ : mergeTarget;
    }
  }

  // The map: every run takes its piece's label. The runs hold all that is needed of the input,
  // so the output may take its place.
  for (int32_t y = 0; y < height; ++y) {
    int32_t* const row = connectedLabels + static_cast<size_t>(y) * static_cast<size_t>(width);
    const uint32_t rowEnd = runs.First(y + 1);
    for (uint32_t r = runs.First(y); r < rowEnd; ++r) {
      std::fill(row + runs[r].start, row + runs.End(r, rowEnd), runs[runs[r].parent].label);
    }
  }
  superpixelCount = nextLabel;
  return true;
}

void SLIC::RelabelConnectedSegments(const std::vector<int32_t>& labels, int32_t width, int32_t height,
                                    std::vector<int32_t>& connectedLabels, int32_t& superpixelCount,
                                    const int32_t& expectedCount) {
  const size_t pixelCount = MapShape{width, height}.PixelCount();
  assert(labels.size() == pixelCount);
  large_pages::SizeForOverwrite(connectedLabels, pixelCount);
  if (RelabelFromRuns(labels.data(), width, height, connectedLabels.data(), superpixelCount, expectedCount)) return;
  RelabelConnectedSegmentsLiteral(labels, width, height, connectedLabels, superpixelCount, expectedCount);
}

void SLIC::RelabelConnectedSegmentsInPlace(std::vector<int32_t>& labels, int32_t width, int32_t height,
                                           int32_t& superpixelCount, const int32_t& expectedCount) {
  assert(labels.size() == (MapShape{width, height}.PixelCount()));
  if (RelabelFromRuns(labels.data(), width, height, labels.data(), superpixelCount, expectedCount)) return;
  std::vector<int32_t> connectedLabels;
  RelabelConnectedSegmentsLiteral(labels, width, height, connectedLabels, superpixelCount, expectedCount);
  labels.swap(connectedLabels);
}

}  // namespace decolorize

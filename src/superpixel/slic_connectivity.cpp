// Connectivity pass: turns the cluster map into the final superpixel map. Every 4-connected
// piece of equal cluster value becomes one segment, numbered from 0 in the row-major order of
// its first pixel; a piece of at most MergeLimit pixels takes a neighbour's label instead.
//
// The merge target is the label of the last labelled neighbour of the piece's first pixel in
// the order left, above, right, below. It is not reset between pieces, so the first piece of
// the image (which has no labelled neighbour) merges into 0 — its own number — and the next
// piece is then numbered 0 as well.
#include <cassert>
#include <cstddef>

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

void SLIC::RelabelConnectedSegments(const std::vector<int32_t>& labels, int32_t width,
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

// Segment, the segmenter's entry: Lab planes, seed grid, clustering rounds and connectivity
// pass in that order, plus the size rules (seed step, expected superpixel count) they share.
//
// Images too small or too thin for the seed grid still get a valid map: a side shorter than
// the step gives no seeds, and the whole image is then one superpixel (label 0, count 1).
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>

#include "superpixel/slic.h"
#include "superpixel/slic_buffers.h"

namespace decolorize {

SLIC::SLIC(const ThreadSplitter& threads) : threads_(threads) {}

SLIC::~SLIC() = default;

int32_t SLIC::StepFromSize(const int32_t& superpixelSize) {
  // A size below one pixel has no meaningful grid; the finest grid stands in for it.
  const int32_t size = superpixelSize < 1 ? 1 : superpixelSize;
  return static_cast<int32_t>(std::sqrt(static_cast<double>(size)) + 0.5);
}

int32_t SLIC::ExpectedCount(int32_t width, int32_t height, const int32_t& step) {
  const int32_t pixelCount = width * height;
  const int32_t cellArea = step * step;
  return static_cast<int32_t>(static_cast<double>(pixelCount) / static_cast<double>(cellArea));
}

void SLIC::Segment(const std::vector<PackedRgb>& pixels, int32_t width, int32_t height,
                   std::vector<int32_t>& labels, int32_t& superpixelCount,
                   const int32_t& superpixelSize, const double& compactness) {
  assert(pixels.size() >= static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
  SegmentImage([&] { ConvertToLab(pixels); }, false, width, height, labels, superpixelCount, superpixelSize,
               compactness);
}

void SLIC::SegmentReleasingInputs(std::vector<PackedRgb>&& pixels, int32_t width, int32_t height,
                                  std::vector<int32_t>& labels, int32_t& superpixelCount,
                                  const int32_t& superpixelSize, const double& compactness) {
  assert(pixels.size() >= static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)));
  SegmentImage(
      [&] {
        ConvertToLab(pixels);
        std::vector<PackedRgb>().swap(pixels);
      },
      true, width, height, labels, superpixelCount, superpixelSize, compactness);
}

void SLIC::SegmentBgr(const uint8_t* bgr, int32_t width, int32_t height, std::vector<int32_t>& labels,
                      int32_t& superpixelCount, const int32_t& superpixelSize, const double& compactness) {
  SegmentImage([&] { ConvertToLabFromBgr(bgr); }, true, width, height, labels, superpixelCount, superpixelSize,
               compactness);
}

namespace {

template <typename T>
void ReleaseMemory(std::vector<T>& values) {
  std::vector<T>().swap(values);
}

}  // namespace

void SLIC::SegmentImage(const std::function<void()>& convert, bool releasePlanes, int32_t width, int32_t height,
                        std::vector<int32_t>& labels, int32_t& superpixelCount, const int32_t& superpixelSize,
                        const double& compactness) {
  const int32_t step = StepFromSize(superpixelSize);
  this->width = width;
  this->height = height;
  if (width <= 0 || height <= 0) {
    planeL.clear();
    planeA.clear();
    planeB.clear();
    labels.clear();
    superpixelCount = 0;
    return;
  }
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The planes (which the conversion then finds sized) side by side; the label map once the
  // conversion is done, so that it is never held together with the conversion's colour table
  // or the caller's packed words.
  SizePlanes(pixelCount);
  convert();
  large_pages::Assign(labels, pixelCount, int32_t{-1});

  std::vector<double> seedL;
  std::vector<double> seedA;
  std::vector<double> seedB;
  std::vector<double> seedX;
  std::vector<double> seedY;
  PlaceSeeds(seedL, seedA, seedB, seedX, seedY, step);
  if (seedL.empty()) {
    std::fill(labels.begin(), labels.end(), 0);
    superpixelCount = 1;
    return;
  }

  ClusterPixels(seedL, seedA, seedB, seedX, seedY, labels, step, compactness);
  if (releasePlanes) {
    ReleaseMemory(planeL);
    ReleaseMemory(planeA);
    ReleaseMemory(planeB);
  }

  // The cluster values are not needed after the pass, so the new map takes the place of the
  // old one.
  const int32_t expectedCount = ExpectedCount(width, height, step);
  RelabelConnectedSegmentsInPlace(labels, width, height, superpixelCount, expectedCount);
}

}  // namespace decolorize

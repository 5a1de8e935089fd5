// The clustering rounds in their literal form: seed by seed over its window for the
// assignment, pixel by pixel in row-major order for the update, on one thread. ClusterPixels
// (slic_cluster.cpp) reorders this work for speed and must give the same seeds and labels to
// the bit.
#include <cassert>
#include <cstddef>
#include <limits>
#include <vector>

#include "superpixel/slic.h"

namespace decolorize {

void SLIC::ClusterPixelsLiteral(std::vector<double>& seedL, std::vector<double>& seedA,
                                std::vector<double>& seedB, std::vector<double>& seedX,
                                std::vector<double>& seedY, std::vector<int32_t>& labels,
                                const int32_t& step, const double& compactness) {
  const size_t seedCount = seedL.size();
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  assert(labels.size() == pixelCount);
  std::vector<double> distances(pixelCount);
  std::vector<double> sumL(seedCount), sumA(seedCount), sumB(seedCount);
  std::vector<double> sumX(seedCount), sumY(seedCount);
  std::vector<double> memberCount(seedCount), inverseCount(seedCount);
  const double positionWeight = PositionWeight(step, compactness);

  for (int32_t iteration = 0; iteration < kClusterIterations; ++iteration) {
    // Assignment.
    for (double& distance : distances) distance = std::numeric_limits<double>::max();
    for (size_t n = 0; n < seedCount; ++n) {
      int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      SearchWindow(seedY[n], step, height, y1, y2);
      SearchWindow(seedX[n], step, width, x1, x2);
      for (int32_t y = y1; y < y2; ++y) {
        for (int32_t x = x1; x < x2; ++x) {
          const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
          const double dL = planeL[i] - seedL[n];
          const double dA = planeA[i] - seedA[n];
          const double dB = planeB[i] - seedB[n];
          const double dX = x - seedX[n];
          const double dY = y - seedY[n];
          const double distance = ((dL * dL + dA * dA) + dB * dB) + (dX * dX + dY * dY) * positionWeight;
          if (distance < distances[i]) {
            distances[i] = distance;
            labels[i] = static_cast<int32_t>(n);
          }
        }
      }
    }

    // Update. A pixel that no window has reached yet (label −1) belongs to no seed.
    for (size_t k = 0; k < seedCount; ++k) {
      sumL[k] = sumA[k] = sumB[k] = sumX[k] = sumY[k] = memberCount[k] = 0.0;
    }
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < width; ++c) {
        const size_t i = static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c);
        if (labels[i] < 0) continue;
        const auto k = static_cast<size_t>(labels[i]);
        sumL[k] += planeL[i];
        sumA[k] += planeA[i];
        sumB[k] += planeB[i];
        sumX[k] += c;
        sumY[k] += r;
        memberCount[k] += 1.0;
      }
    }
    for (size_t k = 0; k < seedCount; ++k) {
      if (memberCount[k] <= 0.0) memberCount[k] = 1.0;
      inverseCount[k] = 1.0 / memberCount[k];
    }
    for (size_t k = 0; k < seedCount; ++k) {
      seedL[k] = sumL[k] * inverseCount[k];
      seedA[k] = sumA[k] * inverseCount[k];
      seedB[k] = sumB[k] * inverseCount[k];
      seedX[k] = sumX[k] * inverseCount[k];
      seedY[k] = sumY[k] * inverseCount[k];
    }
  }
}

}  // namespace decolorize

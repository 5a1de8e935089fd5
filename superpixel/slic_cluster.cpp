// The clustering rounds: every pixel goes to the nearest seed whose window holds it, then every
// seed moves to the mean colour and position of its pixels, kClusterIterations times.
//
// Distance between pixel i and seed n, compared squared and never square-rooted:
//   D = ((dL² + dA²) + dB²) + (dX² + dY²) × positionWeight,
//   positionWeight = 1 / (step / compactness)².
// Ties keep the lower-numbered seed (strict comparison, seeds visited in order).
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <limits>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

// Starting distance of every pixel in a round: any real distance beats it.
constexpr double kFarthest = std::numeric_limits<double>::max();

// Colour and position of one seed, read once per window.
struct Seed {
  double l;
  double a;
  double b;
  double x;
  double y;
};

// Running sums of one update, one entry per seed; allocated once per ClusterPixels call.
struct SeedSums {
  explicit SeedSums(size_t seedCount)
      : sumL(seedCount), sumA(seedCount), sumB(seedCount), sumX(seedCount), sumY(seedCount),
        memberCount(seedCount), inverseCount(seedCount) {}

  void Clear() {
    std::fill(sumL.begin(), sumL.end(), 0.0);
    std::fill(sumA.begin(), sumA.end(), 0.0);
    std::fill(sumB.begin(), sumB.end(), 0.0);
    std::fill(sumX.begin(), sumX.end(), 0.0);
    std::fill(sumY.begin(), sumY.end(), 0.0);
    std::fill(memberCount.begin(), memberCount.end(), 0.0);
  }

  std::vector<double> sumL, sumA, sumB, sumX, sumY;
  std::vector<double> memberCount;
  std::vector<double> inverseCount;
};

// Offers every pixel of the seed's window to the seed; the pixel moves only if strictly closer.
void AssignSeedWindow(const SLIC& slic, int32_t seedNumber, const Seed& seed, const int32_t& step,
                      const double& positionWeight, std::vector<int32_t>& labels,
                      std::vector<double>& distances) {
  int32_t x1 = 0;
  int32_t x2 = 0;
  int32_t y1 = 0;
  int32_t y2 = 0;
  SLIC::SearchWindow(seed.y, step, slic.height, y1, y2);
  SLIC::SearchWindow(seed.x, step, slic.width, x1, x2);
  for (int32_t y = y1; y < y2; ++y) {
    const size_t rowStart = static_cast<size_t>(y) * static_cast<size_t>(slic.width);
    const double dY = y - seed.y;
    for (int32_t x = x1; x < x2; ++x) {
      const size_t i = rowStart + static_cast<size_t>(x);
      const double dL = slic.planeL[i] - seed.l;
      const double dA = slic.planeA[i] - seed.a;
      const double dB = slic.planeB[i] - seed.b;
      const double dX = x - seed.x;
      const double distance = dL * dL + dA * dA + dB * dB + (dX * dX + dY * dY) * positionWeight;
      if (distance < distances[i]) {
        distances[i] = distance;
        labels[i] = seedNumber;
      }
    }
  }
}

// Adds every pixel that belongs to a seed to that seed's sums. A pixel that no window has
// reached yet (label −1) belongs to none and is left out.
void AccumulateMembers(const SLIC& slic, const std::vector<int32_t>& labels, SeedSums& sums) {
  const size_t seedCount = sums.memberCount.size();
  sums.Clear();
  size_t i = 0;
  for (int32_t r = 0; r < slic.height; ++r) {
    for (int32_t c = 0; c < slic.width; ++c, ++i) {
      const auto k = static_cast<size_t>(labels[i]);
      if (k >= seedCount) {
        continue;
      }
      sums.sumL[k] += slic.planeL[i];
      sums.sumA[k] += slic.planeA[i];
      sums.sumB[k] += slic.planeB[i];
      sums.sumX[k] += c;
      sums.sumY[k] += r;
      sums.memberCount[k] += 1.0;
    }
  }
}

// Means as products with the reciprocal count. A seed without pixels divides by 1 and so moves
// to (0, 0) with colour (0, 0, 0); it stays in the table and competes in the next round.
void MoveSeedsToMeans(SeedSums& sums, std::vector<double>& seedL, std::vector<double>& seedA,
                      std::vector<double>& seedB, std::vector<double>& seedX,
                      std::vector<double>& seedY) {
  const size_t seedCount = sums.memberCount.size();
  for (size_t k = 0; k < seedCount; ++k) {
    if (sums.memberCount[k] <= 0.0) {
      sums.memberCount[k] = 1.0;
    }
    sums.inverseCount[k] = 1.0 / sums.memberCount[k];
  }
  for (size_t k = 0; k < seedCount; ++k) {
    seedL[k] = sums.sumL[k] * sums.inverseCount[k];
    seedA[k] = sums.sumA[k] * sums.inverseCount[k];
    seedB[k] = sums.sumB[k] * sums.inverseCount[k];
    seedX[k] = sums.sumX[k] * sums.inverseCount[k];
    seedY[k] = sums.sumY[k] * sums.inverseCount[k];
  }
}

}  // namespace

double SLIC::PositionWeight(const int32_t& step, const double& compactness) {
  const double ratio = static_cast<double>(step) / compactness;
  return 1.0 / (ratio * ratio);
}

void SLIC::SearchWindow(const double& centre, const int32_t& step, int32_t limit, int32_t& low,
                        int32_t& high) {
  const double s = step;
  const double lower = centre - s;
  const double upper = centre + s;
  low = static_cast<int32_t>(lower > 0.0 ? lower : 0.0);
  high = static_cast<int32_t>(upper < limit ? upper : static_cast<double>(limit));
}

void SLIC::ClusterPixels(std::vector<double>& seedL, std::vector<double>& seedA,
                         std::vector<double>& seedB, std::vector<double>& seedX,
                         std::vector<double>& seedY, std::vector<int32_t>& labels,
                         const int32_t& step, const double& compactness) {
  const size_t seedCount = seedL.size();
  assert(seedA.size() == seedCount && seedB.size() == seedCount && seedX.size() == seedCount &&
         seedY.size() == seedCount);
  assert(labels.size() == planeL.size());
  const double positionWeight = PositionWeight(step, compactness);
  std::vector<double> distances(labels.size());
  SeedSums sums(seedCount);

  for (int32_t iteration = 0; iteration < kClusterIterations; ++iteration) {
    // Labels are not reset: a pixel outside every window keeps its previous seed.
    std::fill(distances.begin(), distances.end(), kFarthest);
    for (size_t n = 0; n < seedCount; ++n) {
      const Seed seed{seedL[n], seedA[n], seedB[n], seedX[n], seedY[n]};
      AssignSeedWindow(*this, static_cast<int32_t>(n), seed, step, positionWeight, labels,
                       distances);
    }
    AccumulateMembers(*this, labels, sums);
    MoveSeedsToMeans(sums, seedL, seedA, seedB, seedX, seedY);
  }
}

}  // namespace decolorize

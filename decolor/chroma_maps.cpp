// Chroma offset maps: per pixel, the spatially weighted sum of the differences between the
// superpixels' mean chroma and the pixel's own, for the a and the b channel, each map scaled
// to a largest magnitude of 1. The final grey adds integer multiples of them.
#include <cmath>
#include <cstddef>
#include <limits>

#include "app/decolorizer.h"

namespace decolorize {

namespace {

// The normalisation starts above zero so that a map that is zero everywhere stays zero
// instead of being divided by zero.
constexpr double kSmallestNormal = std::numeric_limits<double>::min();

// Divides every entry by the largest magnitude, found in index order.
void NormaliseByLargestMagnitude(std::vector<double>& map) {
  double largest = kSmallestNormal;
  for (const double value : map) {
    if (std::fabs(value) > largest) {
      largest = std::fabs(value);
    }
  }
  for (double& value : map) {
    value = value / largest;
  }
}

}  // namespace

void Decolorizer::BuildChromaMaps() {
  const size_t rows = static_cast<size_t>(height > 0 ? height : 0);
  const size_t columns = static_cast<size_t>(width > 0 ? width : 0);
  const size_t count = static_cast<size_t>(superpixelCount > 0 ? superpixelCount : 0);
  chromaMapA.assign(rows * columns, 0.0);
  chromaMapB.assign(rows * columns, 0.0);

  // The sum over all superpixels runs only at even rows and even columns. The other three
  // pixels of each 2 x 2 block are derived to first order: they keep the weights of (i, j),
  // so only their own chroma changes the sum. Each derived pixel, the diagonal one included,
  // is taken from (i, j) directly.
  for (size_t i = 0; i < rows; i += 2) {
    const cv::Vec3b* labRow = labImage.ptr<cv::Vec3b>(static_cast<int>(i));
    const cv::Vec3b* labRowBelow =
        i + 1 < rows ? labImage.ptr<cv::Vec3b>(static_cast<int>(i + 1)) : nullptr;
    for (size_t j = 0; j < columns; j += 2) {
      const double a = static_cast<double>(labRow[j][1]);
      const double b = static_cast<double>(labRow[j][2]);
      double sumA = 0.0;
      double sumB = 0.0;
      double weightSum = 0.0;
      for (size_t k = 0; k < count; ++k) {
        const SuperpixelStats& superpixel = superpixels[k];
        const double weight = SpatialWeight(static_cast<double>(i) - superpixel.centerRow,
                                            static_cast<double>(j) - superpixel.centerColumn);
        sumA += (superpixel.meanA - a) * weight;
        sumB += (superpixel.meanB - b) * weight;
        weightSum += weight;
      }
      const size_t index = i * columns + j;
      chromaMapA[index] = sumA;
      chromaMapB[index] = sumB;

      if (labRowBelow != nullptr) {
        const size_t below = index + columns;
        chromaMapA[below] = sumA - (static_cast<double>(labRowBelow[j][1]) - a) * weightSum;
        chromaMapB[below] = sumB - (static_cast<double>(labRowBelow[j][2]) - b) * weightSum;
      }
      if (j + 1 < columns) {
        const size_t right = index + 1;
        chromaMapA[right] = sumA - (static_cast<double>(labRow[j + 1][1]) - a) * weightSum;
        chromaMapB[right] = sumB - (static_cast<double>(labRow[j + 1][2]) - b) * weightSum;
      }
      if (labRowBelow != nullptr && j + 1 < columns) {
        const size_t diagonal = index + columns + 1;
        chromaMapA[diagonal] = sumA - (static_cast<double>(labRowBelow[j + 1][1]) - a) * weightSum;
        chromaMapB[diagonal] = sumB - (static_cast<double>(labRowBelow[j + 1][2]) - b) * weightSum;
      }
    }
  }

  NormaliseByLargestMagnitude(chromaMapA);
  NormaliseByLargestMagnitude(chromaMapB);
}

}  // namespace decolorize

// The seed grid: one seed per step × step strip of the image, the spare pixels of each axis
// spread evenly over its strips, each seed taking the colour of the pixel it sits on.
#include <cstddef>

#include "superpixel/slic.h"

namespace decolorize {
namespace {

// Strips of `step` pixels that fit along a side of `length` pixels, and the pixels left over.
// The rounded quotient can overshoot by one strip; it is then taken back.
void CountStrips(int32_t length, int32_t step, int32_t& strips, int32_t& spare) {
  strips = static_cast<int32_t>(static_cast<double>(length) / step + 0.5);
  spare = length - step * strips;
  if (spare < 0) {
    --strips;
    spare = length - step * strips;
  }
}

// Position of the seed of strip `index` along one axis.
int32_t StripCentre(int32_t index, int32_t step, double spread, int32_t halfStep) {
  return index * step + static_cast<int32_t>(index * spread) + halfStep;
}

}  // namespace

void SLIC::PlaceSeeds(std::vector<double>& seedL, std::vector<double>& seedA,
                      std::vector<double>& seedB, std::vector<double>& seedX,
                      std::vector<double>& seedY, const int32_t& step) {
  int32_t gridColumns = 0;
  int32_t spareColumns = 0;
  int32_t gridRows = 0;
  int32_t spareRows = 0;
  if (step >= 1) {
    CountStrips(width, step, gridColumns, spareColumns);
    CountStrips(height, step, gridRows, spareRows);
  }
  // A side shorter than one strip leaves no room for a seed (and nothing to spread over).
  if (gridColumns <= 0 || gridRows <= 0) {
    gridColumns = 0;
    gridRows = 0;
  }
  const size_t seedCount = static_cast<size_t>(gridColumns) * static_cast<size_t>(gridRows);
  seedL.resize(seedCount);
  seedA.resize(seedCount);
  seedB.resize(seedCount);
  seedX.resize(seedCount);
  seedY.resize(seedCount);
  if (seedCount == 0) {
    return;
  }

  const double spreadX = static_cast<double>(spareColumns) / gridColumns;
  const double spreadY = static_cast<double>(spareRows) / gridRows;
  const int32_t halfStep = step / 2;
  size_t n = 0;
  for (int32_t j = 0; j < gridRows; ++j) {
    const int32_t y = StripCentre(j, step, spreadY, halfStep);
    for (int32_t k = 0; k < gridColumns; ++k, ++n) {
      const int32_t x = StripCentre(k, step, spreadX, halfStep);
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
      const LabColour colour = LabAt(i);
      seedL[n] = colour.l;
      seedA[n] = colour.a;
      seedB[n] = colour.b;
      seedX[n] = x;
      seedY[n] = y;
    }
  }
}

}  // namespace decolorize

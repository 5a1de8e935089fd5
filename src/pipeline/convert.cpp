// The data flow of a conversion, top to bottom; each step is a stage function that takes its
// inputs and returns its result.
#include "pipeline/convert.h"

#include <utility>

#include "color/lab8.h"
#include "color/vac_lightness.h"
#include "decolor/chroma_rows.h"
#include "decolor/color_contrast.h"
#include "decolor/compose.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"

namespace decolorize {

Conversion ConvertImage(const cv::Mat& sourceImage, const ThreadSplitter& threads, bool stretch) {
  const int32_t width = sourceImage.cols;
  const int32_t height = sourceImage.rows;

  // The segmenter's planes are the largest buffers of a conversion, so the other per-pixel
  // images are made only once it is done, and each buffer goes as soon as its last reader has
  // finished. The order of independent steps changes no value.
  Superpixels superpixels = SegmentSuperpixels(sourceImage, threads);
  cv::Mat labImage = ConvertToLab8(sourceImage, threads);
  superpixels = DescribeSuperpixels(labImage, std::move(superpixels));
  SpatialWeights spatialWeights = BuildSpatialWeights(width, height, SpatialScale(width, height), threads);
  SetColorContrast(ComputeColorContrast(superpixels, spatialWeights), superpixels);
  // The maps are read row by row, derived from the full sums at the even pixels, instead of
  // being stored whole.
  const ChromaRows chromaMaps(BuildEvenGridSums(labImage, superpixels, spatialWeights, threads), labImage, threads);

  const cv::Mat vacImage = ComputeVacLightness(sourceImage, threads);
  Conversion conversion;
  conversion.superpixelCount = superpixels.superpixelCount;
  conversion.chromaWeights = SearchChromaWeights(vacImage, chromaMaps, superpixels, spatialWeights, threads);
  spatialWeights = SpatialWeights();
  superpixels = Superpixels();
  conversion.resultImage = ComposeResult(vacImage, chromaMaps, conversion.chromaWeights.chromaWeightA,
                                         conversion.chromaWeights.chromaWeightB);
  if (stretch) StretchToFullRange(conversion.resultImage);
  return conversion;
}

}  // namespace decolorize

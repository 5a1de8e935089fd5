// The data flow of a conversion, top to bottom; each step is a stage function that takes its
// inputs and returns its result.
#include "pipeline/convert.h"

#include "color/lab8.h"
#include "color/vac_lightness.h"
#include "decolor/color_contrast.h"
#include "decolor/compose.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"

namespace decolorize {

Conversion ConvertImage(const cv::Mat& sourceImage, const ThreadSplitter& threads, bool stretch) {
  const int32_t width = sourceImage.cols;
  const int32_t height = sourceImage.rows;

  const cv::Mat labImage = ConvertToLab8(sourceImage, threads);
  const cv::Mat vacImage = ComputeVacLightness(sourceImage, threads);
  const SpatialWeights spatialWeights =
      BuildSpatialWeights(width, height, SpatialScale(width, height), threads);
  Superpixels superpixels = BuildSuperpixels(sourceImage, labImage, threads);
  SetColorContrast(ComputeColorContrast(superpixels, spatialWeights), superpixels);
  const ChromaMaps chromaMaps = BuildChromaMaps(labImage, superpixels, spatialWeights, threads);

  Conversion conversion;
  conversion.superpixelCount = superpixels.superpixelCount;
  conversion.chromaWeights = SearchChromaWeights(vacImage, chromaMaps, superpixels, spatialWeights, threads);
  conversion.resultImage = ComposeResult(vacImage, chromaMaps, conversion.chromaWeights.chromaWeightA,
                                         conversion.chromaWeights.chromaWeightB);
  if (stretch) StretchToFullRange(conversion.resultImage);
  return conversion;
}

}  // namespace decolorize

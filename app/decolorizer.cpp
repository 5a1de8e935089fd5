// The converter's life: path set-up, image loading, the fixed order of the processing
// steps, and release of everything a run built.
#include "app/decolorizer.h"

#include <stdexcept>
#include <utility>

#include "app/image_io.h"
#include "app/path_split.h"
#include "color/lab8.h"
#include "color/vac_lightness.h"

namespace decolorize {

void Decolorizer::SetInputPath(std::string path) {
  inputPath = std::move(path);
  PathParts parts = SplitPath(inputPath);
  drive += parts.drive;
  directory += parts.directory;
  baseName += parts.baseName;
  extension += parts.extension;
  resultPath = ResultPathFor({drive, directory, baseName, extension});
}

void Decolorizer::LoadImages() {
  SetSourceImage(ReadColorImage(inputPath));
}

void Decolorizer::SetSourceImage(const cv::Mat& bgrImage) {
  if (bgrImage.empty() || bgrImage.type() != CV_8UC3) {
    throw std::invalid_argument("decolorize: the source image must be a non-empty 8-bit three-channel image");
  }
  sourceImage = bgrImage;
  width = sourceImage.cols;
  height = sourceImage.rows;
  // The pixel count is an int32 product in the original arithmetic; forming it in 64 bits
  // gives the same value wherever that product exists and avoids overflow beyond.
  spatialScale = 0.4 * static_cast<double>(static_cast<int64_t>(width) * height);
  weightTableSize = height < width ? width : height;
  // The Lab8 image is a second copy of the decoded pixels, overwritten in place later.
  labImage = sourceImage.clone();
  resultImage.create(height, width, CV_8UC1);
  vacImage.create(height, width, CV_8UC1);
}

// The data flow of a conversion: colour models, superpixels and their statistics, colour
// contrast, chroma maps, the weight search, and the composed, stretched grey.
void Decolorizer::Run() {
  ConvertToLab8(sourceImage, labImage);
  ComputeVacLightness(sourceImage, vacImage);
  BuildSpatialWeights();
  BuildSuperpixels();
  ComputeColorContrast();
  BuildChromaMaps();
  int32_t chromaWeightA = 0;
  int32_t chromaWeightB = 0;
  SearchChromaWeights(chromaWeightA, chromaWeightB);
  ComposeResult(resultImage, vacImage, chromaWeightA, chromaWeightB);
  StretchToFullRange(resultImage);
}

void Decolorizer::Release() {
  for (std::string* field : {&drive, &directory, &baseName, &extension, &inputPath, &resultPath}) {
    field->clear();
  }
  sourceImage.release();
  labImage.release();
  vacImage.release();
  resultImage.release();
  std::vector<int32_t>().swap(labels);
  std::vector<double>().swap(chromaMapA);
  std::vector<double>().swap(chromaMapB);
  std::vector<double>().swap(spatialWeights);
  std::vector<SuperpixelStats>().swap(superpixels);
  superpixelCount = 0;
}

}  // namespace decolorize

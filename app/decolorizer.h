// The converter of one run: input and result paths, the four images, the size-dependent
// settings and every table that the decolorization steps build and pass to each other.
//
// A run is SetInputPath, LoadImages (or SetSourceImage from code), Run, saving resultImage,
// Release. The steps of Run live in color/ and decolor/, one file per subject; they read
// and write the fields below directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace decolorize {

// Capacity of the superpixel table that a run always holds, whatever its label count. A
// segmentation with more labels grows the table (and the per-superpixel arrays of the search)
// to one record per label.
constexpr int32_t kMaxSuperpixels = 1500;

// One superpixel: its size, its centre and its mean colour. While the pixels are being
// accumulated the centre and the means hold plain sums.
struct SuperpixelStats {
  uint32_t pixelCount = 0;
  double centerRow = 0.0;     // sum of row indices / (pixelCount + 1)
  double centerColumn = 0.0;  // sum of column indices / (pixelCount + 1)
  double meanL = 0.0;         // mean Lab8 L byte × 100 / 255: L* on 0..100
  double meanA = 0.0;         // mean Lab8 a byte: a* + 128
  double meanB = 0.0;         // mean Lab8 b byte: b* + 128
  double colorContrast = 0.0; // normalised weighted colour contrast, 0..1
};

class Decolorizer {
 public:
  // --- Life of a run -------------------------------------------------------------------
  // Splits the path into its parts and forms resultPath.
  void SetInputPath(std::string path);
  // Decodes inputPath as 8-bit colour and sets up the images and size settings.
  // Throws IoError (app/image_io.h) naming the path when the file cannot be read as an image.
  void LoadImages();
  // The same set-up for an image that is already in memory (8-bit, three channels, BGR).
  void SetSourceImage(const cv::Mat& bgrImage);
  // All nine processing steps, in their fixed order.
  void Run();
  // Frees the images and tables (not the path strings).
  void Release();

  // --- Processing steps (decolor/) ------------------------------------------------------
  void BuildSpatialWeights();
  void BuildSuperpixels();
  void ComputeColorContrast();
  void BuildChromaMaps();
  void MeanGrayPerSuperpixel(const cv::Mat& image, int32_t weightA, int32_t weightB,
                             std::vector<double>& meanGray) const;
  void ComputeGrayContrast(std::vector<double>& grayContrast,
                           const std::vector<double>& meanGray) const;
  void SearchChromaWeights(int32_t& chromaWeightA, int32_t& chromaWeightB) const;
  void ComposeResult(cv::Mat& resultImage, const cv::Mat& vacImage, int32_t chromaWeightA,
                     int32_t chromaWeightB) const;
  void StretchToFullRange(cv::Mat& resultImage) const;

  // Weight of a row offset and a column offset between two positions: the table entry at
  // the truncated absolute differences.
  double SpatialWeight(double rowDifference, double columnDifference) const {
    const auto row = static_cast<size_t>(static_cast<int32_t>(std::fabs(rowDifference)));
    const auto column = static_cast<size_t>(static_cast<int32_t>(std::fabs(columnDifference)));
    return spatialWeights[row * static_cast<size_t>(weightTableSize) + column];
  }

  // --- Fields ---------------------------------------------------------------------------
  std::string drive;       // "X:" or empty
  std::string directory;   // up to and including the last '/' or '\', or empty
  std::string baseName;    // file name without its extension
  std::string extension;   // with its leading dot, or empty
  std::string inputPath;   // as received
  std::string resultPath;  // drive + directory + baseName + "_result" + extension

  cv::Mat sourceImage;  // CV_8UC3, blue-green-red
  cv::Mat labImage;     // CV_8UC3, Lab8 after ConvertToLab8
  cv::Mat resultImage;  // CV_8UC1, the output
  cv::Mat vacImage;     // CV_8UC1, the VAC lightness grey

  int32_t width = 0;
  int32_t height = 0;
  // Side of the square spatial weight table: the larger of width and height.
  int32_t weightTableSize = 0;
  // 0.4 × width × height (the pixel count, not its square root).
  double spatialScale = 0.0;

  // weightTableSize × weightTableSize, row-major: [rowOffset * weightTableSize + columnOffset].
  std::vector<double> spatialWeights;
  // height × width each, row-major: [r * width + c].
  std::vector<double> chromaMapA;
  std::vector<double> chromaMapB;

  // One label per pixel, row-major, values 0 .. superpixelCount - 1.
  std::vector<int32_t> labels;
  int32_t superpixelCount = 0;
  // At least kMaxSuperpixels records; records from superpixelCount on are zero.
  std::vector<SuperpixelStats> superpixels;
};

}  // namespace decolorize

// A look inside one conversion: everything the steps build on their way to the grey, for
// researchers who compare decolorization methods or want to see why a picture came out as it
// did. Like decolorize.h it needs nothing but the C++17 standard library.
//
//   decolorize::Analysis analysis = decolorize::Analyze(view);
//   // analysis.gray is what Decolorize(view) gives, byte for byte.
//
// An analysis holds every per-pixel map of the conversion (two of them in double precision)
// and so takes several times the memory of a plain conversion.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decolorize/decolorize.h"
#include "decolorize/export.h"

namespace decolorize {

// The superpixels, one entry per label in each vector (count entries).
struct SuperpixelTable {
  int32_t count = 0;
  std::vector<uint32_t> pixelCount;
  // Sum of the pixels' row (column) indices divided by pixelCount + 1.
  std::vector<double> centerRow;
  std::vector<double> centerColumn;
  // Mean colour in the 8-bit CIELAB encoding of the conversion: L* on 0..100, a* + 128 and
  // b* + 128 on 0..255.
  std::vector<double> meanL;
  std::vector<double> meanA;
  std::vector<double> meanB;
  // Distance-weighted colour contrast against all other superpixels, divided by the largest.
  std::vector<double> colorContrast;
};

// How long one step of the conversion took.
struct StepTime {
  std::string step;  // ConvertToLab8, ComputeVacLightness, ..., StretchToFullRange
  double seconds = 0.0;
};

struct Analysis {
  int32_t width = 0;
  int32_t height = 0;
  // The result, exactly as Decolorize gives it for the same view and options.
  GrayImage gray;
  // The base grey: the VAC lightness of each pixel.
  GrayImage vacGray;
  // The base grey plus the weighted chroma maps, clamped: the result before the stretch.
  GrayImage composedGray;
  // One superpixel label per pixel, row-major (r × width + c), 0 .. superpixels.count - 1.
  std::vector<int32_t> labels;
  // The two chroma offset maps, row-major, each scaled to a largest magnitude of 1.
  std::vector<double> chromaMapA;
  std::vector<double> chromaMapB;
  SuperpixelTable superpixels;
  // The chosen weights of the two maps and the error of every candidate pair, as in Report.
  int32_t chromaWeightA = 0;
  int32_t chromaWeightB = 0;
  std::array<std::array<double, kErrorTableSize>, kErrorTableSize> errorTable{};
  // The steps in the order they ran, with their wall-clock times (StretchToFullRange only
  // when options.stretch is set).
  std::vector<StepTime> stepTimes;
};

// The conversion of the view with every intermediate kept. Throws what Decolorize throws,
// for the same reasons.
DECOLORIZE_API Analysis Analyze(const ImageView& image, const Options& options = Options());

}  // namespace decolorize

// A side-by-side picture of one conversion for a quick look or a report: the input, its
// Rec. 601 luma (what a plain grey conversion gives), this tool's result and any greys made
// elsewhere (--compare-with), with a caption line underneath.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/output_set.h"
#include "core/image.h"

namespace decolorize {

// Height of the caption band under the panels, and the gap between panels.
constexpr int kCompareCaptionHeight = 24;
constexpr int kComparePanelGap = 4;
// What each grey of --compare-with adds to a conversion's peak, per pixel: the grey held from
// before the conversion (1), its panel made colour (3), its share of the picture (3) and of
// the picture's encoding (no more than as much again, 3).
constexpr uint64_t kCompareWithBytesPerPixel = 10;

// bgr: the input, three 8-bit channels; result and each of others: one 8-bit channel of its
// size, the others' panels after the result's. The picture has three 8-bit channels, is
// n × width + (n - 1) gaps wide for n panels and height + caption band high; the caption is
// cut to the width. Its text is drawn by OpenCV, in the codec plug-in: throws IoError naming
// path when that cannot be loaded.
Image ComparisonPicture(const Image& bgr, const Image& result, const std::vector<Image>& others,
                        const std::string& caption, const std::string& path);

// The caption of the comparison of one file: its name and what each panel shows, the other
// greys by their file names.
std::string ComparisonCaption(const std::string& inputPath, int chromaWeightA, int chromaWeightB,
                              const std::vector<std::string>& otherPaths);

// Stages the picture as the file at path among the input's outputs, in the format of its
// extension. Throws IoError naming the path and the reason.
void StageComparison(OutputSet& outputs, const std::string& path, const Image& bgr, const Image& result,
                     const std::vector<Image>& others, const std::string& caption);

}  // namespace decolorize

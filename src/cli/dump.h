// The look inside one conversion, written as files for people who want to see why a picture
// came out as it did: the intermediate images as pictures, the chroma maps both as viewable
// 16-bit PNGs and as exact float TIFFs, and the figures as JSON.
#pragma once

#include <cstdint>
#include <string>

#include "cli/output_set.h"
#include "core/image.h"
#include "decolorize/analysis.h"

namespace decolorize {

// What WriteDump writes into its folder, one file each.
constexpr const char* kDumpVacGray = "vac.png";                // the base grey
constexpr const char* kDumpLabels = "labels.png";              // 16-bit, one label per pixel
constexpr const char* kDumpBoundaries = "boundaries.png";      // superpixel edges over the input
constexpr const char* kDumpChromaMapA = "chroma_a.png";        // 16-bit, −1 → 0, 0 → 32768, 1 → 65535
constexpr const char* kDumpChromaMapB = "chroma_b.png";
constexpr const char* kDumpChromaMapATiff = "chroma_a.tiff";   // 32-bit float, the values themselves
constexpr const char* kDumpChromaMapBTiff = "chroma_b.tiff";
constexpr const char* kDumpComposedGray = "unstretched.png";   // the result before the stretch
constexpr const char* kDumpReport = "report.json";
constexpr const char* kDumpFiles[] = {kDumpVacGray,        kDumpLabels,         kDumpBoundaries,
                                      kDumpChromaMapA,     kDumpChromaMapB,     kDumpChromaMapATiff,
                                      kDumpChromaMapBTiff, kDumpComposedGray,   kDumpReport};

// The name of one input's dump folder: the input's file name without its extension
// ("photos/cat.jpg" → "cat"); the whole file name where that would leave "." or ".." (an
// input named "...png"), so that the folder stays inside the dump folder, and "input" for
// an empty one. Two inputs of one name get their folders told apart in the run's plan.
std::string DumpFolderName(const std::string& inputPath);

// A chroma map value in [−1, 1] on the 16-bit scale of the dump's PNGs.
uint16_t ChromaMapLevel(double value);

// The input with every pixel whose right or lower neighbour lies in another superpixel
// painted red. bgr: three 8-bit channels, of the analysis's size.
Image BoundariesOver(const Image& bgr, const Analysis& analysis);

// report.json: input path, size, superpixel count, the chosen weights, the error table (null
// for a pair without a defined error) and the seconds of every step.
std::string DumpReportJson(const std::string& inputPath, const Analysis& analysis);

// Stages all of the above in folder among the input's outputs, creating the folder (and its
// parents) if needed; each file is replaced only when the outputs are committed. Throws
// IoError naming the file and the reason.
void StageDump(OutputSet& outputs, const std::string& folder, const std::string& inputPath, const Image& bgr,
               const Analysis& analysis);

}  // namespace decolorize

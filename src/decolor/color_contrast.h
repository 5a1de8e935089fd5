// Superpixel colour contrast: how strongly each superpixel's mean colour differs from all
// others, nearer ones counting more, normalised to a largest value of 1. The weight search
// matches grey contrasts against these values.
#pragma once

#include <vector>

#include "core/thread_splitter.h"
#include "decolor/spatial_weights.h"
#include "decolor/superpixel_stats.h"

namespace decolorize {

// The colour contrast of each of the superpixelCount records, in [0, 1]. When there is no
// contrast at all (one superpixel, or all means equal) every value is 0.
std::vector<double> ComputeColorContrast(const Superpixels& superpixels, const SpatialWeights& weights);

// The fast form: the spatial weight of every pair of superpixels read from the pair matrix
// (row-major count × count, entry [i × count + j] the table's weight between centres i and j;
// see BuildPairWeights, which makes it symmetric), neighbouring superpixels side by side in
// vector lanes and over threads: the same values.
std::vector<double> ComputeColorContrastFromPairs(const Superpixels& superpixels, const std::vector<double>& pairWeights,
                                                  const ThreadSplitter& threads);

// Stores the contrasts in the records' colorContrast, where the weight search reads them.
void SetColorContrast(const std::vector<double>& colorContrast, Superpixels& superpixels);

}  // namespace decolorize

// A run over all inputs: N files at once with -j, the lines in input order, the progress line
// on a terminal and the summary of a batch.
#pragma once

#include <vector>

#include "cli/result_plan.h"
#include "cli/settings.h"

namespace decolorize {

// kExitSuccess when every result was written, else kExitFailure.
int RunBatch(const std::vector<FileJob>& jobs, const Settings& settings, int threads, int writeDelayMilliseconds);

}  // namespace decolorize

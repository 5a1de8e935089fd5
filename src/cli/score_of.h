// Scoring grey images that are already made, whichever tool made them, against their colour
// original: decolorize --score-of GREY.png [--score-of ...] COLOUR.png converts nothing and
// prints one JSON line of contrast scores per grey on standard output.
#pragma once

#include <string>


#include "cli/settings.h"

namespace decolorize {

// Scores every --score-of grey against the one input; one line on standard error for each
// file that cannot be read or does not match. Returns the exit status.
int RunScoreOf(const Settings& settings);

}  // namespace decolorize

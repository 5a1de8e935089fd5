// The contrast scores of one converted file as the single JSON line the command line prints
// on standard error, so that a run over many files can be collected with a line-based tool.
#pragma once

#include <string>

#include "core/image.h"
#include "decolorize/scores.h"

namespace decolorize {

// The scores of result (one 8-bit channel) against bgr (three, blue-green-red) at the
// library's default reduction.
ContrastScores ScoresOf(const Image& bgr, const Image& result);

// {"file": "PATH", "ccpr": X, "ccfr": Y, "e_score": Z} (the names of the Python module's
// scores), with null for a score that is not defined; no line break.
std::string ScoreLine(const std::string& path, const ContrastScores& scores);
// {"file": "GREY", "colour": "COLOUR", "ccpr": X, "ccfr": Y, "e_score": Z}: the scores of a
// grey image that was given, against its colour original.
std::string ScoreOfLine(const std::string& greyPath, const std::string& colourPath, const ContrastScores& scores);

}  // namespace decolorize

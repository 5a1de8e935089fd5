// Scoring a converted file and formatting the result as one JSON line.
#include "cli/score_line.h"

#include "cli/json_text.h"

namespace decolorize {

ContrastScores ScoresOf(const Image& bgr, const Image& result) {
  const ImageView colour{bgr.data, bgr.cols, bgr.rows, bgr.step, 3, ChannelOrder::kBgr};
  const ImageView gray{result.data, result.cols, result.rows, result.step, 1, ChannelOrder::kBgr};
  return ScoreContrast(colour, gray);
}

namespace {

// The three scores under the names the Python module gives them.
std::string ScoreFields(const ContrastScores& scores) {
  return "\"ccpr\": " + JsonNumber(scores.ccpr) + ", \"ccfr\": " + JsonNumber(scores.ccfr) +
         ", \"e_score\": " + JsonNumber(scores.eScore);
}

}  // namespace

std::string ScoreLine(const std::string& path, const ContrastScores& scores) {
  return "{\"file\": " + JsonString(path) + ", " + ScoreFields(scores) + "}";
}

std::string ScoreOfLine(const std::string& greyPath, const std::string& colourPath, const ContrastScores& scores) {
  return "{\"file\": " + JsonString(greyPath) + ", \"colour\": " + JsonString(colourPath) + ", " +
         ScoreFields(scores) + "}";
}

}  // namespace decolorize

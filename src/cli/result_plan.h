// Which result each input gets, worked out for the whole run before any file is read: names
// from -o, -d and -f, the format of each result, and the refusal of a result that would
// replace an input or another result.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/settings.h"
#include "files/image_files.h"

namespace decolorize {

struct FileJob {
  std::string input;          // as given; "-" is standard input
  std::string result;         // the path written, or "-" for standard output
  ResultFormat format;
  bool fromStandardInput() const { return input == "-"; }
  bool toStandardOutput() const { return result == "-"; }
};

// A plan that cannot be carried out: a usage error, reported before any work.
class PlanError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One job per input, in the order given. Throws PlanError naming the paths at fault.
std::vector<FileJob> PlanResults(const Settings& settings);

}  // namespace decolorize

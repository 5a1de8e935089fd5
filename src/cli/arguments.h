// The command line's options: declared in one place on a CLI11 parser, parsed into Settings.
// A new option is one more line in DeclareOptions and one more field in Settings.
#pragma once

#include <CLI/App.hpp>

#include "cli/settings.h"

namespace decolorize {

// Declares every option and the inputs on app, each bound to its field of settings.
void DeclareOptions(CLI::App& app, Settings& settings);

// Fills settings from the arguments. Returns kParsed when there is work to do; otherwise the
// run is over and the exit status is returned: 0 after --help or --version, 2 after a usage
// error, which has been reported in one line and a hint on standard error.
constexpr int kParsed = -1;
int ParseArguments(int argc, char** argv, Settings& settings);

}  // namespace decolorize

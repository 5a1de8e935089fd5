// The command-line program. decolorize IMAGE writes IMAGE's grey beside it as
// <name>_result<ext>; with options and several images it converts each in turn (see
// decolorize --help). Exit status 0 on success, 1 when any image cannot be read or its result
// cannot be written, 2 for a usage error (no image named, an unknown option or a bad value).
#pragma once

namespace decolorize {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunCommandLine(int argc, char** argv);

}  // namespace decolorize

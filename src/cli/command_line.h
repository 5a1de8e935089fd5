// The command-line program: decolorize IMAGE writes IMAGE's grey beside it as
// <name>_result<ext>. Exit status 0 on success, 1 when the image cannot be read or the
// result cannot be written, 2 when no image is named.
#pragma once

namespace decolorize {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int RunCommandLine(int argc, char** argv);

}  // namespace decolorize

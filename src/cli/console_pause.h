// The wait for a key press at the end of a run, so that a console opened for the run
// stays readable. Only a terminal is waited on: with standard input a pipe, a file or
// nothing at all, the wait is skipped and nothing is printed, so scripts never hang.
#pragma once

namespace decolorize {

void WaitForKeyPress();

}  // namespace decolorize

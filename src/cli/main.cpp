// Entry point of the decolorize command-line tool.
#include "cli/command_line.h"

int main(int argc, char** argv) {
  return decolorize::RunCommandLine(argc, argv);
}

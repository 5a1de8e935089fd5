// Entry point of the decolorize command-line tool.
#include "app/command_line.h"

int main(int argc, char** argv) {
  return decolorize::RunCommandLine(argc, argv);
}

// Entry point of the decolorize command-line tool.
#include "cli/command_line.h"
#include "cli/heap_reuse.h"

int main(int argc, char** argv) {
  decolorize::KeepFreedMemoryForReuse();
  return decolorize::RunCommandLine(argc, argv);
}

// The run of the command-line tool: echo the path, load, convert, save, release, wait
// for a key on a terminal. Every failure is reported once on standard error.
#include "app/command_line.h"

#include <iostream>
#include <new>
#include <string>

#include "app/console_pause.h"
#include "app/decolorizer.h"
#include "app/image_io.h"

namespace decolorize {

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) {
    std::cout << "no input image!!!" << std::endl;
    return kExitUsage;
  }
  // On Linux a path is a byte string: used and echoed exactly as given.
  const std::string path = argv[1];
  std::cout << path << std::endl;

  Decolorizer converter;
  converter.SetInputPath(path);
  try {
    converter.LoadImages();
    converter.Run();
    WriteImageAtomically(converter.resultPath, converter.resultImage);
  } catch (const IoError& error) {
    std::cerr << error.what() << std::endl;
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::cerr << "decolorize: not enough memory to convert '" << path << "'" << std::endl;
    return kExitFailure;
  }
  converter.Release();
  WaitForKeyPress();
  return kExitSuccess;
}

}  // namespace decolorize

// The run of the command-line tool: echo the path, read, convert, write, wait for a key on a
// terminal. Every failure is reported once on standard error.
#include "cli/command_line.h"

#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>

#include "cli/console_pause.h"
#include "cli/decoder_messages.h"
#include "decolorize/opencv.h"
#include "files/image_files.h"
#include "files/result_path.h"

namespace decolorize {
namespace {

// DECOLORIZE_THREADS=N sets the number of threads when it is a positive number; otherwise
// there is one per hardware thread.
int ThreadsFromEnvironment() {
  if (const char* value = std::getenv("DECOLORIZE_THREADS")) {
    const int threads = std::atoi(value);
    if (threads > 0) return threads;
  }
  return 0;
}

// The input decoded, with anything the decoder printed on the way folded into the one
// message about a file it could not decode.
cv::Mat ReadInput(const std::string& path) {
  DecoderMessages messages;
  try {
    cv::Mat image = ReadColorImage(path);
    messages.Collect();
    return image;
  } catch (const UndecodableImage& failure) {
    throw IoError(failure.MessageWith(messages.Collect()));
  }
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  if (argc < 2) {
    std::cout << "no input image!!!" << std::endl;
    return kExitUsage;
  }
  // On Linux a path is a byte string: used and echoed exactly as given.
  const std::string path = argv[1];
  std::cout << path << std::endl;

  ConversionPaths paths;
  paths.SetInputPath(path);
  try {
    const cv::Mat source = ReadInput(paths.inputPath);
    Options options;
    options.threads = ThreadsFromEnvironment();
    WriteImageAtomically(paths.resultPath, Decolorize(source, options));
  } catch (const IoError& error) {
    std::cerr << error.what() << std::endl;
    return kExitFailure;
  } catch (const std::invalid_argument& error) {
    const std::string reason = error.what();
    const std::string ownPrefix = "decolorize: ";
    std::cerr << "decolorize: cannot convert '" << path << "': "
              << (reason.rfind(ownPrefix, 0) == 0 ? reason.substr(ownPrefix.size()) : reason) << std::endl;
    return kExitFailure;
  } catch (const std::bad_alloc&) {
    std::cerr << "decolorize: not enough memory to convert '" << path << "'" << std::endl;
    return kExitFailure;
  }
  WaitForKeyPress();
  return kExitSuccess;
}

}  // namespace decolorize

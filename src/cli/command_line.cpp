// The run of the command-line tool: echo the path, check that the result's format can be
// written, read, check that the conversion fits in memory, convert, write, wait for a key on
// a terminal. Every failure is reported once, on one line of standard error.
#include "cli/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <thread>

#include "cli/console_pause.h"
#include "cli/decoder_messages.h"
#include "cli/memory_limit.h"
#include "cli/temporary_file_cleanup.h"
#include "decolorize/opencv.h"
#include "files/image_files.h"
#include "files/result_path.h"

namespace decolorize {
namespace {

// A whole number from 1 to most, written with digits only; 0 otherwise.
long WholeNumberUpTo(const char* text, long most) {
  if (*text == '\0') return 0;
  long number = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return 0;
    number = number * 10 + (*digit - '0');
    if (number > most) return 0;
  }
  return number;
}

// DECOLORIZE_THREADS=N sets the number of threads; there is one per hardware thread when it
// is not set, and, after a warning, when it is not a whole number from 1 to eight times the
// hardware threads (more only costs memory and time).
int ThreadsFromEnvironment() {
  const char* value = std::getenv("DECOLORIZE_THREADS");
  if (value == nullptr) return 0;
  const unsigned hardware = std::thread::hardware_concurrency();
  const long most = 8L * (hardware > 0 ? static_cast<long>(hardware) : 1L);
  const long threads = WholeNumberUpTo(value, most);
  if (threads == 0) {
    std::cerr << "decolorize: ignoring DECOLORIZE_THREADS='" << value << "': expected a whole number from 1 to "
              << most << std::endl;
  }
  return static_cast<int>(threads);
}

// A test hook, not a setting: DECOLORIZE_TEST_WRITE_DELAY_MS=N holds the write for N
// milliseconds (at most a minute) once the temporary file exists, so that the tests can stop
// the process at that moment. Anything else means no delay.
int WriteDelayForTests() {
  const char* value = std::getenv("DECOLORIZE_TEST_WRITE_DELAY_MS");
  return value == nullptr ? 0 : static_cast<int>(WholeNumberUpTo(value, 60 * 1000));
}

// A descriptor 0 or 2 that the process was started without is opened on /dev/null, so that no
// file the run opens takes its number and receives what is meant for the stream. A closed
// standard output is left closed, to be reported when the path is echoed.
void OpenMissingStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Writes the line to standard output and makes sure it got there: 0, or the errno of the
// failure (a full disk, a closed descriptor).
int PrintLine(const std::string& text) {
  std::fflush(stdout);
  const std::string line = text + "\n";
  return WriteAllBytes(STDOUT_FILENO, reinterpret_cast<const unsigned char*>(line.data()), line.size()) ? 0 : errno;
}

void ReportStandardOutputFailure(int error) {
  std::cerr << "decolorize: cannot write to standard output: " << std::strerror(error) << std::endl;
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
    const std::string decoderSaid = messages.Collect();
    if (UndecodableImage::SaysOutOfMemory(decoderSaid)) throw std::bad_alloc();
    throw IoError(failure.MessageWith(decoderSaid));
  }
}

// The whole run on one image, from the echo on: kExitSuccess or a failure already reported.
// Failures that are not about standard output are thrown.
int Convert(const char* argument) {
  const std::string path = argument;
  if (const int error = PrintLine(path)) {
    ReportStandardOutputFailure(error);
    return kExitFailure;
  }
  Options options;
  options.threads = ThreadsFromEnvironment();
  ConversionPaths paths;
  paths.SetInputPath(path);
  CheckResultFormat(paths.resultPath);
  const cv::Mat source = ReadInput(paths.inputPath);
  CheckMemoryFor(path, source.cols, source.rows, options.threads);
  const cv::Mat grey = Decolorize(source, options);
  TemporaryFileCleanup cleanup(WriteDelayForTests());
  WriteImageAtomically(paths.resultPath, grey, &cleanup);
  return kExitSuccess;
}

// The text of an exception from the library, whose own messages start with the tool's name.
const char* ReasonOf(const char* what) {
  const char ownPrefix[] = "decolorize: ";
  return std::strncmp(what, ownPrefix, sizeof ownPrefix - 1) == 0 ? what + sizeof ownPrefix - 1 : what;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  OpenMissingStandardStreams();
  if (argc < 2) {
    if (const int error = PrintLine("no input image!!!")) ReportStandardOutputFailure(error);
    return kExitUsage;
  }
  // On Linux a path is a byte string: used and echoed exactly as given. The handlers print
  // from it directly, as they may run with no memory left.
  const char* path = argv[1];
  int status = kExitFailure;
  try {
    status = Convert(path);
  } catch (const IoError& error) {
    std::cerr << error.what() << std::endl;
  } catch (const std::bad_alloc&) {
    std::cerr << "decolorize: not enough memory to convert '" << path << "'" << std::endl;
  } catch (const cv::Exception& error) {
    if (error.code == cv::Error::StsNoMem) {
      std::cerr << "decolorize: not enough memory to convert '" << path << "'" << std::endl;
    } else {
      std::cerr << "decolorize: cannot convert '" << path << "': " << ReasonOf(error.err.c_str()) << std::endl;
    }
  } catch (const std::exception& error) {
    std::cerr << "decolorize: cannot convert '" << path << "': " << ReasonOf(error.what()) << std::endl;
  } catch (...) {
    std::cerr << "decolorize: cannot convert '" << path << "': an unexpected failure" << std::endl;
  }
  if (status != kExitSuccess) return status;
  WaitForKeyPress();
  return kExitSuccess;
}

}  // namespace decolorize

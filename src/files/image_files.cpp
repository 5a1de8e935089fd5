// Image file input and output through OpenCV, with every failure reported once, by path
// and reason. Output goes through a temporary file so that a failed or interrupted write
// never leaves a truncated result behind.
#include "files/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "files/result_path.h"

namespace decolorize {
namespace {

constexpr int kTemporaryNameAttempts = 100;

std::string ReadFailure(const std::string& path, const std::string& reason) {
  return "decolorize: cannot read '" + path + "' as an image: " + reason;
}

[[noreturn]] void FailRead(const std::string& path, const std::string& reason) {
  throw IoError(ReadFailure(path, reason));
}

[[noreturn]] void FailWrite(const std::string& path, const std::string& reason) {
  throw IoError("decolorize: cannot write '" + path + "': " + reason);
}

// Opening the file first gives the precise reason (missing, no permission, a folder,
// empty) that the decoder would only report as "no image".
void CheckReadable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailRead(path, std::strerror(errno));
  }
  struct stat info {};
  const int statResult = ::fstat(fd, &info);
  const int statErrno = errno;
  ::close(fd);
  if (statResult != 0) {
    FailRead(path, std::strerror(statErrno));
  }
  if (S_ISDIR(info.st_mode)) {
    FailRead(path, std::strerror(EISDIR));
  }
  if (S_ISREG(info.st_mode) && info.st_size == 0) {
    FailRead(path, "the file is empty");
  }
}

std::vector<unsigned char> Encode(const std::string& path, const std::string& extension,
                                  const cv::Mat& image) {
  if (extension.empty() || extension == ".") {
    FailWrite(path, "the file name has no extension to choose an image format by");
  }
  std::vector<unsigned char> bytes;
  bool encoded = false;
  try {
    if (!cv::haveImageWriter(path)) {
      FailWrite(path, "no image format is known for the extension '" + extension + "'");
    }
    encoded = cv::imencode(extension, image, bytes);
  } catch (const cv::Exception& e) {
    FailWrite(path, "the image could not be encoded as '" + extension + "': " + e.err);
  }
  if (!encoded) {
    FailWrite(path, "the image could not be encoded as '" + extension + "'");
  }
  return bytes;
}

// Creates a new file beside the target, with the target's extension; the mode is the
// one a plain create would give (0666 less the umask).
int CreateTemporaryBeside(const PathParts& parts, std::string& temporaryPath) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string tag;
    for (int i = 0; i < 8; ++i) {
      tag += kDigits[generator() % (sizeof(kDigits) - 1)];
    }
    temporaryPath = parts.drive + parts.directory + ".decolorize-" + tag + parts.extension;
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

UndecodableImage::UndecodableImage(const std::string& path)
    : IoError(ReadFailure(path, "not a supported image format, or damaged data")), path_(path) {}

std::string UndecodableImage::MessageWith(const std::string& decoderSaid) const {
  if (decoderSaid.empty()) return what();
  return ReadFailure(path_, "damaged or unsupported data (" + decoderSaid + ")");
}

cv::Mat ReadColorImage(const std::string& path) {
  CheckReadable(path);
  cv::Mat image;
  try {
    image = cv::imread(path, cv::IMREAD_COLOR);
  } catch (const cv::Exception& e) {
    FailRead(path, e.err);
  }
  if (image.empty()) {
    throw UndecodableImage(path);
  }
  return image;
}

bool WriteAllBytes(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void WriteImageAtomically(const std::string& path, const cv::Mat& image) {
  const PathParts parts = SplitPath(path);
  const std::vector<unsigned char> bytes = Encode(path, parts.extension, image);

  std::string temporaryPath;
  const int fd = CreateTemporaryBeside(parts, temporaryPath);
  if (fd < 0) {
    FailWrite(path, std::strerror(errno));
  }
  const bool written = WriteAllBytes(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  const int closeErrno = errno;
  if (!written || !closed) {
    ::unlink(temporaryPath.c_str());
    FailWrite(path, std::strerror(!written ? writeErrno : closeErrno));
  }
  if (::rename(temporaryPath.c_str(), path.c_str()) != 0) {
    const int renameErrno = errno;
    ::unlink(temporaryPath.c_str());
    FailWrite(path, std::strerror(renameErrno));
  }
}

}  // namespace decolorize

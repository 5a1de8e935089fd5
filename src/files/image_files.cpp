// Image file input and output: JPEG and PNG through libjpeg-turbo and libpng, every other
// format through OpenCV's codecs in their plug-in, with every failure reported once, by path
// and reason. Output goes through a temporary file so that a failed or interrupted write
// never leaves a truncated result behind.
#include "files/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "files/codec_plugin.h"
#include "files/plugins.h"
#include "files/jpeg_codec.h"
#include "files/png_codec.h"
#include "files/result_path.h"
#include "files/sample_conversions.h"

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

// Closes a file descriptor when the scope is left, also by an exception.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

 private:
  int fd_;
};

// The whole file, through one open: a FIFO or a pipe can be read only once, and the decoder
// would only say "no image" where the system gives the precise reason (missing, no
// permission, a folder, empty).
std::vector<unsigned char> ReadAllBytes(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    FailRead(path, std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    FailRead(path, std::strerror(EISDIR));
  }
  // Reading a device such as /dev/zero would never end.
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
    FailRead(path, "a device, not an image file");
  }
  // A regular file is read in one piece (the one extra byte meets the end of the file); a pipe
  // grows as it comes. Both stop at a size beyond any image that could be converted (that
  // takes some 35 to 40 bytes a pixel), so that a huge file fails at once, as the signature check of
  // a decoder would have failed it, and an endless pipe cannot fill the memory.
  constexpr size_t kFirstChunk = 64 * 1024;
  constexpr size_t kLargestInput = size_t{2} << 30;
  const char* const tooLarge = "more than 2 GiB of data, too much for an image to convert";
  const bool sized = S_ISREG(info.st_mode) && info.st_size > 0;
  if (sized && static_cast<uintmax_t>(info.st_size) > kLargestInput) {
    FailRead(path, tooLarge);
  }
  std::vector<unsigned char> bytes(sized ? static_cast<size_t>(info.st_size) + 1 : kFirstChunk);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > kLargestInput) FailRead(path, tooLarge);
      bytes.resize(std::min(bytes.size() * 2, kLargestInput + 1));
    }
    const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (got < 0) {
      if (errno == EINTR) continue;
      FailRead(path, std::strerror(errno));
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used == 0) {
    FailRead(path, "the file is empty");
  }
  bytes.resize(used);
  return bytes;
}

std::string Lowercase(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

bool IsJpegExtension(const std::string& lower) { return lower == ".jpg" || lower == ".jpeg" || lower == ".jpe"; }

// The one line about a format whose codecs are in the plug-in, which could not be loaded.
std::string WithoutPlugin(const std::string& extension, const std::string& whyNot) {
  return PluginNotLoaded("the codecs for '" + extension + "' files", "OpenCV's", kCodecPluginFile, whyNot);
}

const CodecPlugin& PluginFor(const std::string& extension, bool writing, const std::string& path) {
  std::string whyNot;
  const CodecPlugin* plugin = LoadCodecPlugin(whyNot);
  if (plugin == nullptr) {
    if (writing) FailWrite(path, WithoutPlugin(extension, whyNot));
    FailRead(path, WithoutPlugin(extension, whyNot));
  }
  return *plugin;
}

std::vector<unsigned char> Encode(const std::string& path, const ResultFormat& format, const Image& image) {
  const std::string& extension = format.extension;
  if (extension.empty() || extension == ".") {
    FailWrite(path, "the file name has no extension to choose an image format by");
  }
  const std::string lower = Lowercase(extension);
  std::vector<unsigned char> bytes;
  std::string error;
  const bool eightBit = image.samples() == SampleType::kUint8;
  const bool eightOrSixteen = eightBit || image.samples() == SampleType::kUint16;
  const int channels = image.channels();
  if (lower == ".png" && eightOrSixteen && (channels == 1 || channels == 3 || channels == 4)) {
    const int threads = format.threads > 0 ? format.threads : static_cast<int>(std::thread::hardware_concurrency());
    if (!EncodePng(image, threads, bytes, error)) {
      FailWrite(path, "the image could not be encoded as '" + extension + "'" + (error.empty() ? "" : ": " + error));
    }
    return bytes;
  }
  if (IsJpegExtension(lower) && eightBit && (channels == 1 || channels == 3)) {
    if (!EncodeJpeg(image, format.quality, bytes, error)) {
      FailWrite(path, "the image could not be encoded as '" + extension + "'" + (error.empty() ? "" : ": " + error));
    }
    return bytes;
  }
  const CodecPlugin& plugin = PluginFor(extension, true, path);
  if (!plugin.haveWriter(extension)) {
    FailWrite(path, "no image format is known for the extension '" + extension + "'");
  }
  switch (plugin.encode(extension, image, format.quality, format.dotsPerInchX, format.dotsPerInchY, bytes, error)) {
    case PluginStatus::kDone:
      return bytes;
    case PluginStatus::kOutOfMemory:
      throw std::bad_alloc();
    case PluginStatus::kFailed:
      FailWrite(path, "the image could not be encoded as '" + extension + "': " + error);
    case PluginStatus::kNoImage:
      break;
  }
  FailWrite(path, "the image could not be encoded as '" + extension + "'");
}

// The bytes decoded by the codec their signature names: JPEG and PNG here, others in the
// plug-in, whose floating-point images come back as floats.
DecodedImage DecodeAny(const std::vector<unsigned char>& bytes, const std::string& path) {
  if (LooksLikeJpeg(bytes.data(), bytes.size())) return DecodeJpeg(bytes.data(), bytes.size());
  if (LooksLikePng(bytes.data(), bytes.size())) return DecodePng(bytes.data(), bytes.size());
  DecodedImage decoded;
  std::string message;
  switch (PluginFor("other", false, path).decode(bytes.data(), bytes.size(), decoded.image, message)) {
    case PluginStatus::kDone:
      break;
    case PluginStatus::kOutOfMemory:
      throw std::bad_alloc();
    case PluginStatus::kFailed:
      FailRead(path, message);
    case PluginStatus::kNoImage:
      decoded.image.release();
      break;
  }
  return decoded;
}

// The grey in the form the format's encoder takes: the PPM encoder wants three channels, the
// OpenEXR one floating-point samples; the Radiance one is given the same floating-point grey
// rather than left to convert on its own.
Image EncodableForm(const std::string& extension, const Image& grey) {
  const std::string lower = Lowercase(extension);
  if (lower == ".ppm") return ThreeChannelsOf(grey);
  if (lower == ".exr" || lower == ".hdr" || lower == ".pic") return UnitFloatsOf(grey);
  return grey;
}

// Keeps an observer told that the temporary file is gone on every way out of a write,
// exceptions included; by then it has been renamed or removed.
class TemporaryFileWatch {
 public:
  explicit TemporaryFileWatch(TemporaryFileObserver* observer) : observer_(observer) {}
  ~TemporaryFileWatch() { Gone(); }
  TemporaryFileWatch(const TemporaryFileWatch&) = delete;
  TemporaryFileWatch& operator=(const TemporaryFileWatch&) = delete;

  void MayExist(const std::string& path) {
    if (observer_ != nullptr) observer_->MayExist(path);
    watching_ = true;
  }
  void Created() {
    if (observer_ != nullptr) observer_->Created();
  }
  void Gone() {
    if (watching_ && observer_ != nullptr) observer_->Gone();
    watching_ = false;
  }
  // The file stays beyond the watch; whoever keeps it tells the observer when it is gone.
  void Keep() { watching_ = false; }

 private:
  TemporaryFileObserver* observer_;
  bool watching_ = false;
};

// Creates a new file beside the target, with the target's extension; the mode is the
// one a plain create would give (0666 less the umask). The watch hears of each name before
// its create is tried, so that no moment passes in which the file exists unannounced.
int CreateTemporaryBeside(const PathParts& parts, std::string& temporaryPath, TemporaryFileWatch& watch) {
  std::random_device entropy;
  std::mt19937_64 generator(entropy());
  const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    std::string tag;
    for (int i = 0; i < 8; ++i) {
      tag += kDigits[generator() % (sizeof(kDigits) - 1)];
    }
    temporaryPath = parts.drive + parts.directory + ".decolorize-" + tag + parts.extension;
    watch.MayExist(temporaryPath);
    const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      watch.Created();
      return fd;
    }
    const int openErrno = errno;
    watch.Gone();
    if (openErrno != EEXIST) {
      errno = openErrno;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

// A grey image big enough for every writer: the JPEG 2000 one refuses images smaller than its
// 32-pixel tiles.
constexpr int kProbeSide = 64;

}  // namespace

UndecodableImage::UndecodableImage(const std::string& path, const std::string& decoderSaid)
    : IoError(decoderSaid.empty() ? ReadFailure(path, "not a supported image format, or damaged data")
                                  : ReadFailure(path, "damaged or unsupported data (" + decoderSaid + ")")),
      path_(path),
      said_(decoderSaid) {}

std::string UndecodableImage::MessageWith(const std::string& decoderSaid) const {
  const std::string said = said_.empty() ? decoderSaid : decoderSaid.empty() ? said_ : said_ + "; " + decoderSaid;
  if (said.empty()) return what();
  return ReadFailure(path_, "damaged or unsupported data (" + said + ")");
}

const std::string& UndecodableImage::DecoderSaid() const { return said_; }

bool UndecodableImage::SaysOutOfMemory(const std::string& decoderSaid) {
  // OpenCV's own name for its allocation failure, and the words libpng, libtiff and libjpeg
  // use for theirs.
  std::string lower = decoderSaid;
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const char* words : {"insufficient memory", "out of memory", "not enough memory"}) {
    if (lower.find(words) != std::string::npos) return true;
  }
  return false;
}

std::vector<unsigned char> ReadImageBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    FailRead(path, std::strerror(errno));
  }
  const FileDescriptor closer(fd);
  return ReadAllBytes(fd, path);
}

std::vector<unsigned char> ReadImageBytesFrom(int fd, const std::string& name) { return ReadAllBytes(fd, name); }

Image DecodeColorImage(const std::vector<unsigned char>& bytes, const std::string& path, std::string* decoderSaid) {
  DecodedImage decoded = DecodeAny(bytes, path);
  if (decoded.outOfMemory) throw std::bad_alloc();
  if (decoded.image.empty()) throw UndecodableImage(path, decoded.said);
  decoded.image = EightBitOf(decoded.image);
  if (decoderSaid != nullptr) {
    // The warnings that concern the image; those about its text or EXIF chunks alone do not
    // make it damaged.
    decoderSaid->clear();
    size_t at = 0;
    while (at < decoded.said.size()) {
      size_t end = decoded.said.find("; ", at);
      if (end == std::string::npos) end = decoded.said.size();
      const std::string warning = decoded.said.substr(at, end - at);
      if (!IsAboutMetadataOnly(warning)) *decoderSaid += (decoderSaid->empty() ? "" : "; ") + warning;
      at = end + 2;
    }
  }
  return decoded.image;
}

bool IsAboutMetadataOnly(const std::string& line) {
  for (const char* chunk : {"tEXt: ", "zTXt: ", "iTXt: ", "eXIf: "}) {
    if (line.rfind(std::string("libpng warning: ") + chunk, 0) == 0) return true;
  }
  return false;
}

Image ReadColorImage(const std::string& path) { return DecodeColorImage(ReadImageBytes(path), path); }

bool IsTruncatedJpeg(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return false;
  // Markers before the first scan are segments with a length; inside entropy-coded data a
  // 0xFF byte is followed only by a stuffed 0x00 or a restart marker, so the first 0xFF 0xD9
  // after the start of the scan is the end of the image.
  size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (bytes[at] != 0xFF) return true;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9) return false;
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (marker == 0xDA) {
      for (size_t i = at + 2 + length; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) return false;
      }
      return true;
    }
    at += 2 + length;
  }
  return true;
}

ResultFormat FormatOfPath(const std::string& path) {
  ResultFormat format;
  format.extension = SplitPath(path).extension;
  return format;
}

std::vector<unsigned char> EncodeResult(const std::string& path, const ResultFormat& format, const Image& grey) {
  return Encode(path, format, EncodableForm(format.extension, grey));
}

void CheckResultFormat(const std::string& path) { CheckResultFormat(path, FormatOfPath(path)); }

bool IsWritableFormat(const std::string& extension) {
  try {
    CheckResultFormat("x" + extension, ResultFormat{extension, 0});
    return true;
  } catch (const IoError&) {
    return false;
  }
}

void CheckResultFormat(const std::string& path, const ResultFormat& format) {
  // One black image serves every check; the encoders only read it.
  static const std::vector<uint8_t> kBlack(kProbeSide * kProbeSide, 0);
  EncodeResult(path, format, Image::Borrowed(kBlack.data(), kProbeSide, kProbeSide, 1, kProbeSide));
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

std::vector<unsigned char> EncodeImage(const std::string& path, const Image& image) {
  return Encode(path, FormatOfPath(path), image);
}

StagedFile::StagedFile(const std::string& path, const std::vector<unsigned char>& bytes,
                       TemporaryFileObserver* observer)
    : path_(path), observer_(observer) {
  const PathParts parts = SplitPath(path);
  TemporaryFileWatch watch(observer);
  const int fd = CreateTemporaryBeside(parts, temporaryPath_, watch);
  if (fd < 0) {
    FailWrite(path, std::strerror(errno));
  }
  const bool written = WriteAllBytes(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int writeErrno = errno;
  const bool closed = ::close(fd) == 0;
  const int closeErrno = errno;
  if (!written || !closed) {
    ::unlink(temporaryPath_.c_str());
    watch.Gone();
    FailWrite(path, std::strerror(!written ? writeErrno : closeErrno));
  }
  watch.Keep();
  staged_ = true;
}

StagedFile::~StagedFile() { Remove(); }

void StagedFile::Commit() {
  if (!staged_) return;
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    const int renameErrno = errno;
    Remove();
    FailWrite(path_, std::strerror(renameErrno));
  }
  staged_ = false;
  if (observer_ != nullptr) observer_->Gone();
}

void StagedFile::Remove() noexcept {
  if (!staged_) return;
  ::unlink(temporaryPath_.c_str());
  staged_ = false;
  if (observer_ != nullptr) observer_->Gone();
}

void WriteImageAtomically(const std::string& path, const Image& image, TemporaryFileObserver* observer) {
  WriteBytesAtomically(path, EncodeImage(path, image), observer);
}

void WriteBytesAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                          TemporaryFileObserver* observer) {
  StagedFile(path, bytes, observer).Commit();
}

}  // namespace decolorize

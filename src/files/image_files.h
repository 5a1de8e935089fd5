// Reading an image file as 8-bit colour and writing an image file so that the target is
// either left as it was or replaced by a complete new file. Failures throw IoError with
// a one-line message that names the path and the reason; running out of memory throws
// std::bad_alloc, whichever library ran out.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace decolorize {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could be opened but not decoded. What the decoder itself said, if anything,
// can be added to the one message.
class UndecodableImage : public IoError {
 public:
  explicit UndecodableImage(const std::string& path);
  // The message with the decoder's own words in it.
  std::string MessageWith(const std::string& decoderSaid) const;
  // Whether those words say that memory ran out. OpenCV catches a failure inside a decoder,
  // prints it and reports no image, so that is the only trace an allocation failure there
  // leaves.
  static bool SaysOutOfMemory(const std::string& decoderSaid);

 private:
  std::string path_;
};

// The file decoded as CV_8UC3 blue-green-red, whatever its own depth or channel count, with
// its EXIF orientation applied and the first page of a multi-page file. The file is opened
// and read once, so a pipe or a FIFO works as well as a regular file. Throws IoError naming
// the path and the reason (UndecodableImage when the decoder found no image in it).
cv::Mat ReadColorImage(const std::string& path);

// The same from the bytes of a file already in memory; the messages name it by path.
cv::Mat DecodeColorImage(const std::vector<unsigned char>& bytes, const std::string& path);

// Throws the IoError that WriteImageAtomically would throw for the format of path when that
// format cannot take an 8-bit grey image at all: no extension, no writer for it, or a writer
// that refuses such an image. Takes a moment (a small image is encoded in memory), so a
// result that could never be written is refused before any decoding or conversion.
void CheckResultFormat(const std::string& path);

// Told about the temporary file of a write while it may exist, so that whoever handles the
// process's signals can remove it when the run is stopped half-way. The calls come from the
// writing thread, in the order MayExist, [Created], Gone, for each name tried.
class TemporaryFileObserver {
 public:
  virtual ~TemporaryFileObserver() = default;
  // The file at path is about to be created (exclusively, under a new random name); from now
  // on until Gone it may exist.
  virtual void MayExist(const std::string& path) noexcept = 0;
  // It exists and its bytes are about to be written.
  virtual void Created() noexcept {}
  // It no longer exists: renamed into place, removed after a failure, or never created.
  virtual void Gone() noexcept = 0;
};

// The bytes of the image encoded in the format that the path's extension selects (no encoder
// parameters), as WriteImageAtomically writes them; nothing is written.
std::vector<unsigned char> EncodeImage(const std::string& path, const cv::Mat& image);

// Encodes the image in the format that the path's extension selects (no encoder
// parameters), writes it to a temporary file in the same folder and renames that over
// the path only once every byte is on disk.
void WriteImageAtomically(const std::string& path, const cv::Mat& image,
                          TemporaryFileObserver* observer = nullptr);

// Writes all bytes to a file descriptor, retrying short writes; false with errno set on
// failure.
bool WriteAllBytes(int fd, const unsigned char* data, size_t size);

}  // namespace decolorize

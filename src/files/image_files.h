// Reading an image file as 8-bit colour and writing an image file so that the target is
// either left as it was or replaced by a complete new file. Failures throw IoError with
// a one-line message that names the path and the reason.
#pragma once

#include <stdexcept>
#include <string>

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

 private:
  std::string path_;
};

// The file decoded as CV_8UC3 blue-green-red, whatever its own depth or channel count.
// Throws IoError naming the path and the reason (UndecodableImage when the decoder found no
// image in it).
cv::Mat ReadColorImage(const std::string& path);

// Encodes the image in the format that the path's extension selects (no encoder
// parameters), writes it to a temporary file in the same folder and renames that over
// the path only once every byte is on disk.
void WriteImageAtomically(const std::string& path, const cv::Mat& image);

// Writes all bytes to a file descriptor, retrying short writes; false with errno set on
// failure.
bool WriteAllBytes(int fd, const unsigned char* data, size_t size);

}  // namespace decolorize

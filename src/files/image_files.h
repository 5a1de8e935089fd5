// Reading an image file as 8-bit colour and writing an image file so that the target is
// either left as it was or replaced by a complete new file, in a form its format can hold. Failures throw IoError with
// a one-line message that names the path and the reason; running out of memory throws
// std::bad_alloc, whichever library ran out.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "core/image.h"

namespace decolorize {

class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could be opened but not decoded. What the decoder itself said, if anything,
// can be added to the one message.
class UndecodableImage : public IoError {
 public:
  // decoderSaid: what the decoder said, if anything, which the message then holds.
  explicit UndecodableImage(const std::string& path, const std::string& decoderSaid = "");
  // The message with the decoder's own words in it, and what else it printed (decoderSaid).
  std::string MessageWith(const std::string& decoderSaid) const;
  const std::string& DecoderSaid() const;
  // Whether those words say that memory ran out. OpenCV catches a failure inside a decoder,
  // prints it and reports no image, so that is the only trace an allocation failure there
  // leaves.
  static bool SaysOutOfMemory(const std::string& decoderSaid);

 private:
  std::string path_;
  std::string said_;
};

// The whole file, through a single open, so that a pipe or a FIFO works as well as a regular
// file; a device, a folder, an empty file or more than 2 GiB are refused. Throws IoError
// naming the path and the reason.
std::vector<unsigned char> ReadImageBytes(const std::string& path);
// The same for an open descriptor (standard input), named in messages as name.
std::vector<unsigned char> ReadImageBytesFrom(int fd, const std::string& name);

// The bytes decoded as three 8-bit channels, blue-green-red, whatever their own depth or channel count, with
// the EXIF orientation applied and the first page of a multi-page file: the pixels
// cv::imdecode(IMREAD_COLOR) gives. 8- and 16-bit samples are brought to 8 bits as OpenCV's
// colour reading does; floating-point samples (PFM, EXR, HDR, 32-bit TIFF), whose range is
// 0..1, are mapped to 0..255, rounded and clamped. JPEG and PNG are decoded here (JPEG data
// that ends early as a file read decodes it: the rest is the decoder's grey); every other
// format through OpenCV's codecs, in a plug-in loaded on first use. Throws IoError naming
// the path (UndecodableImage when the decoder found no image in them, with its words). The
// warnings of a decoder that recovered from damaged data go to decoderSaid when given.
Image DecodeColorImage(const std::vector<unsigned char>& bytes, const std::string& path,
                       std::string* decoderSaid = nullptr);

// Whether a line a decoder printed concerns metadata it passed over, not the pixels: libpng's
// notes on text chunks (one beyond its size limit of 8 MB or its count of 1000, a bad
// checksum) and on eXIf chunks (a second one, which it passes over as OpenCV does, keeping the
// first). Such a file is not damaged; what of its metadata is carried has a limit of its own
// (files/metadata_blocks.h).
bool IsAboutMetadataOnly(const std::string& line);

// ReadImageBytes and DecodeColorImage in one.
Image ReadColorImage(const std::string& path);

// Whether the bytes are a JPEG stream that ends before its end-of-image marker. The decoder
// fills the missing rows without a word, so a cut-off JPEG is only found this way.
bool IsTruncatedJpeg(const std::vector<unsigned char>& bytes);

// How a result is encoded: the extension that chooses the format (".png"), for JPEG and WebP
// a quality from 1 to 100 (0: the encoder's default), and for TIFF the resolution in dots per
// inch that its header states (0: none).
// threads: how many may compress a large PNG (0: one per hardware thread); the bytes do not
// depend on it.
struct ResultFormat {
  std::string extension;
  int quality = 0;
  int dotsPerInchX = 0;
  int dotsPerInchY = 0;
  int threads = 0;
};

// The format that the extension of path selects, with the encoder's defaults.
ResultFormat FormatOfPath(const std::string& path);

// The grey encoded in the format, in the form the format holds: one 8-bit channel where the
// encoder takes it, the grey in three equal channels for PPM, and floating-point grey / 255
// for OpenEXR and Radiance HDR. grey: one channel of 8-bit samples. Throws IoError about
// writing path when the format has no encoder or it refuses the image.
std::vector<unsigned char> EncodeResult(const std::string& path, const ResultFormat& format, const Image& grey);

// Throws the IoError that WriteImageAtomically would throw for the format of path when that
// format cannot take an 8-bit grey image at all: no extension, no writer for it, or a writer
// that refuses such an image. Takes a moment (a small image is encoded in memory), so a
// result that could never be written is refused before any decoding or conversion.
void CheckResultFormat(const std::string& path);
void CheckResultFormat(const std::string& path, const ResultFormat& format);

// Whether a result can be written in the format of the extension (".png").
bool IsWritableFormat(const std::string& extension);

// Told about the temporary file of a write while it may exist, so that whoever handles the
// process's signals can remove it when the run is stopped half-way. The calls come from the
// thread that writes (and commits) the file, in the order MayExist, [Created], Gone, for
// each name tried.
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

// The image encoded in the format that the path's extension selects, with no encoder
// parameters: 8-bit samples in 1 (grey), 3 (blue-green-red) or 4 (and alpha) channels, or
// 16-bit or floating-point ones where the format holds them. Throws IoError about writing
// path when that fails.
std::vector<unsigned char> EncodeImage(const std::string& path, const Image& image);

// A file written whole, every byte on disk, under a temporary name in the folder of its
// path, but not yet in place: Commit renames it over the path, and the object's end removes
// it if it was not committed. So that several files can be put in place together, or none
// of them. The observer hears MayExist and Created while the file is made, and Gone once it
// is renamed or removed. Throws IoError naming path and the reason.
class StagedFile {
 public:
  StagedFile(const std::string& path, const std::vector<unsigned char>& bytes,
             TemporaryFileObserver* observer = nullptr);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Renames the file into place; on failure it is removed, and the IoError names path.
  void Commit();
  const std::string& Path() const { return path_; }

 private:
  void Remove() noexcept;

  std::string path_;
  std::string temporaryPath_;
  TemporaryFileObserver* observer_;
  bool staged_ = false;  // the temporary file exists and is this object's
};

// Encodes the image in the format that the path's extension selects (no encoder
// parameters), writes it to a temporary file in the same folder and renames that over
// the path only once every byte is on disk.
void WriteImageAtomically(const std::string& path, const Image& image,
                          TemporaryFileObserver* observer = nullptr);

// Writes the encoded bytes to a temporary file in the path's folder and renames that over the
// path once every byte is on disk.
void WriteBytesAtomically(const std::string& path, const std::vector<unsigned char>& bytes,
                          TemporaryFileObserver* observer = nullptr);

// Writes all bytes to a file descriptor, retrying short writes; false with errno set on
// failure.
bool WriteAllBytes(int fd, const unsigned char* data, size_t size);

}  // namespace decolorize

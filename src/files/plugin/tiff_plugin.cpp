// The TIFF plug-in: multi-page TIFF through libtiff, in memory both ways. Every page is read
// through libtiff's RGBA interface, which takes any photometric interpretation, bit depth and
// compression a page may have and gives 8-bit colour; a result page is one 8-bit grey channel.
// Exports one symbol, the table of its calls (see files/tiff_plugin.h); nothing thrown leaves
// it.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "files/plugin/guarded_call.h"
#include "files/tiff_plugin.h"

namespace decolorize {
namespace {

// The bytes libtiff reads from or writes to, with its position.
struct MemoryFile {
  // Set when reading: the caller's bytes, which are never written.
  const unsigned char* data = nullptr;  // reading
  // Set when writing: the vector the output grows in. While it is set, reads come from it as well,
  // so a read during writing sees the bytes written so far.
  std::vector<unsigned char>* out = nullptr;  // writing
  // size is the end of the data. It is the input's length, or the furthest byte written. A seek
  // may move at past it.
  uint64_t size = 0;
  uint64_t at = 0;
};

MemoryFile& FileOf(thandle_t handle) { return *static_cast<MemoryFile*>(handle); }

// Copies up to count bytes from at, fewer near the end and none at or past it. For example, 100
// bytes asked at offset 950 of 1000 gives 50.
tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count) {
  MemoryFile& file = FileOf(handle);
  if (count <= 0 || file.at >= file.size) return 0;
  const uint64_t taken = std::min<uint64_t>(static_cast<uint64_t>(count), file.size - file.at);
  const unsigned char* from = file.out != nullptr ? file.out->data() : file.data;
  std::memcpy(buffer, from + file.at, static_cast<size_t>(taken));
  file.at += taken;
  return static_cast<tmsize_t>(taken);
}

// A write past the end grows the vector, which zero-fills any gap a seek left. A failed growth
// returns -1, which libtiff takes as a write error.
tmsize_t WriteMemory(thandle_t handle, void* buffer, tmsize_t count) {
  MemoryFile& file = FileOf(handle);
  if (file.out == nullptr || count < 0) return -1;
  const uint64_t end = file.at + static_cast<uint64_t>(count);
  try {
    if (end > file.out->size()) file.out->resize(static_cast<size_t>(end));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::memcpy(file.out->data() + file.at, buffer, static_cast<size_t>(count));
  file.at = end;
  file.size = std::max<uint64_t>(file.size, end);
  return count;
}

// SEEK_SET and any other whence start from 0. No bound is applied, so at may pass size: a read
// there gives 0 bytes and a write grows the file.
toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = FileOf(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = file.at;
  if (whence == SEEK_END) base = file.size;
  file.at = base + offset;
  return file.at;
}

// Nothing to close: the bytes belong to the handle or to the caller.
int CloseMemory(thandle_t) { return 0; }
toff_t SizeOfMemory(thandle_t handle) { return FileOf(handle).size; }
// Returning 0 reports that no mapping exists, so libtiff reads through ReadMemory instead.
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages, kept for the one line about a failure instead of printed.
int KeepMessage(TIFF*, void* userData, const char*, const char* format, va_list arguments) {
  // Keeps only the first message since said was last cleared, formatted into at most 512 bytes, so
  // longer text is cut. Later messages are dropped.
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  auto* said = static_cast<std::string*>(userData);
  if (said->empty()) *said = text;
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The error handler is set on this open alone and writes into said, so each handle gathers its own
// messages. The options are freed once the open has been made.
TIFF* OpenMemory(MemoryFile& file, const char* mode, const char* name, std::string& said) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw std::bad_alloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepMessage, &said);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
  TIFF* tiff = TIFFClientOpenExt(name, mode, &file, ReadMemory, WriteMemory, SeekMemory, CloseMemory, SizeOfMemory,
                                 MapNothing, UnmapNothing, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// Prefers libtiff's own message over the fallback text.
std::string Reason(const std::string& said, const char* otherwise) { return said.empty() ? otherwise : said; }

}  // namespace

// The plug-in's handles. The messages libtiff leaves go to said, which each call clears first.
struct TiffDocumentHandle {
  // libtiff keeps a pointer to file while tiff is open, so the handle is made on the heap and
  // stays at one address until it is deleted.
  MemoryFile file;
  std::string said;
  TIFF* tiff = nullptr;
  int count = 0;
  // Closing here frees the TIFF, even when the handle is deleted after a failed call.
  ~TiffDocumentHandle() {
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

struct TiffResultHandle {
  // The output; file.out points here, which, like file, must not move while tiff is open.
  std::vector<unsigned char> bytes;
  MemoryFile file;
  std::string said;
  TIFF* tiff = nullptr;
  // pageCount is the number of pages promised at Create and is used for the page-number tag; page
  // counts the pages written so far.
  int pageCount = 0;
  int page = 0;
  ~TiffResultHandle() {
    if (tiff != nullptr) TIFFClose(tiff);
  }
};

namespace {

// Mode "rm" reads without memory mapping. The directory count is taken once and later bounds every
// page index.
int Open(const unsigned char* bytes, size_t size, const char* name, TiffDocumentHandle** document,
         PluginMessage* message) {
  *document = nullptr;
  return GuardedCall(message, [&] {
    auto opened = std::make_unique<TiffDocumentHandle>();
    opened->file.data = bytes;
    opened->file.size = size;
    opened->tiff = OpenMemory(opened->file, "rm", name, opened->said);
    if (opened->tiff == nullptr) throw CallFailure(Reason(opened->said, "not a TIFF file"));
    opened->count = TIFFNumberOfDirectories(opened->tiff);
    *document = opened.release();
  });
}

void Close(TiffDocumentHandle* document) { delete document; }

int PageCount(const TiffDocumentHandle* document) { return document->count; }

// Clears said so that any message belongs to this call. The index is checked against count before
// TIFFSetDirectory, which makes that page current for the field reads that follow.
void Select(TiffDocumentHandle& document, int page) {
  document.said.clear();
  if (page < 0 || page >= document.count || !TIFFSetDirectory(document.tiff, static_cast<tdir_t>(page))) {
    throw CallFailure(Reason(document.said, "the page cannot be found"));
  }
}

// The selected page's orientation: how its stored rows and columns lie on the page.
int OrientationOf(TIFF* tiff) {
  // The defaulted read covers a missing tag; a value outside the eight defined orientations is
  // taken as top-left.
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation : ORIENTATION_TOPLEFT;
}

TiffPageInfo InfoOf(TiffDocumentHandle& document, int page) {
  Select(document, page);
  TIFF* tiff = document.tiff;
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  // Each size must be from 1 to INT32_MAX so that it fits the int fields of TiffPageInfo.
  if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) throw CallFailure("the page has no size");
  TiffPageInfo info {};
  info.width = static_cast<int>(width);
  info.height = static_cast<int>(height);
  info.orientation = OrientationOf(tiff);
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  // Resolution is set only when both values are present and positive. Centimetres are multiplied
  // by 2.54, so 118.11 per centimetre gives 300 dots per inch. Any other unit but none counts as
  // inches; with no unit, the zeroed info keeps 0.
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0) {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    if (unit != RESUNIT_NONE) {
      info.dotsPerInchX = x * perInch;
      info.dotsPerInchY = y * perInch;
    }
  }
  return info;
}

int PageInfo(TiffDocumentHandle* document, int page, TiffPageInfo* info, PluginMessage* message) {
  return GuardedCall(message, [&] { *info = InfoOf(*document, page); });
}

// bgr must hold height rows of three times width bytes each, stride bytes apart, at the stored
// size. The whole page is decoded into a raster and then split into blue, green and red.
void ReadStored(TiffDocumentHandle& document, int page, unsigned char* bgr, size_t stride) {
  const TiffPageInfo info = InfoOf(document, page);
  char why[1024] = "";
  TIFFRGBAImage image;
  // When libtiff cannot handle the page's format, why receives its reason.
  if (!TIFFRGBAImageOK(document.tiff, why) || !TIFFRGBAImageBegin(&image, document.tiff, 0, why)) {
    throw CallFailure(why);
  }
  // The rows as stored, top first; libtiff's own orientation handling flips but cannot turn
  // a page a quarter, so the caller puts the page upright for every orientation alike.
  image.orientation = ORIENTATION_TOPLEFT;
  image.req_orientation = ORIENTATION_TOPLEFT;
  const size_t width = static_cast<size_t>(info.width);
  std::vector<uint32_t> raster;
  try {
    // One 32-bit word a pixel, so a page of 10000 by 10000 needs 400 MB. If the allocation fails,
    // the image is ended before the rethrow so its state is freed.
    raster.resize(width * static_cast<size_t>(info.height));
  } catch (...) {
    TIFFRGBAImageEnd(&image);
    throw;
  }
  document.said.clear();
  const int got = TIFFRGBAImageGet(&image, raster.data(), static_cast<uint32_t>(info.width),
                                   static_cast<uint32_t>(info.height));
  TIFFRGBAImageEnd(&image);
  // The image was already ended, so its buffers are freed whether or not decoding succeeded.
  if (!got) throw CallFailure(Reason(document.said, "the page data cannot be decoded"));
  for (int r = 0; r < info.height; ++r) {
    const uint32_t* from = raster.data() + static_cast<size_t>(r) * width;
    unsigned char* to = bgr + static_cast<size_t>(r) * stride;
    for (size_t c = 0; c < width; ++c) {
      // Each channel is taken from the packed word; alpha is dropped.
      to[3 * c] = static_cast<unsigned char>(TIFFGetB(from[c]));
      to[3 * c + 1] = static_cast<unsigned char>(TIFFGetG(from[c]));
      to[3 * c + 2] = static_cast<unsigned char>(TIFFGetR(from[c]));
    }
  }
}

int ReadPage(TiffDocumentHandle* document, int page, unsigned char* bgr, size_t stride, PluginMessage* message) {
  return GuardedCall(message, [&] { ReadStored(*document, page, bgr, stride); });
}

// A failure of libtiff while writing; its words about memory mean that memory ran out.
[[noreturn]] void FailWrite(const std::string& reason) {
  // Matching "emory" catches both "Memory" and "memory".
  if (reason.find("emory") != std::string::npos) throw std::bad_alloc();
  throw CallFailure(reason);
}

// Opens an empty in-memory file for writing. pageCount decides whether the page tags are written.
int Create(const char* name, int pageCount, TiffResultHandle** result, PluginMessage* message) {
  *result = nullptr;
  return GuardedCall(message, [&] {
    auto created = std::make_unique<TiffResultHandle>();
    created->pageCount = pageCount;
    created->file.out = &created->bytes;
    created->tiff = OpenMemory(created->file, "w", name, created->said);
    if (created->tiff == nullptr) FailWrite(Reason(created->said, "libtiff cannot start the file"));
    *result = created.release();
  });
}

void WritePage(TiffResultHandle& result, const unsigned char* grey, int width, int height, size_t stride,
               double dotsPerInchX, double dotsPerInchY) {
  // Every field is set again for each directory: 8-bit grey with black as 0, Deflate with a
  // horizontal predictor, which stays lossless.
  TIFF* tiff = result.tiff;
  result.said.clear();
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // Passing 0 lets libtiff choose the rows per strip from the row size.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  // Only a result of several pages marks its pages and numbers them from 0 out of pageCount; a
  // single page gets neither tag.
  if (result.pageCount > 1) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(result.page), static_cast<uint16_t>(result.pageCount));
  }
  if (dotsPerInchX > 0 && dotsPerInchY > 0) {
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(dotsPerInchX));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(dotsPerInchY));
  }
  // Rows are written in order from the top, since libtiff needs the scanlines of a compressed page
  // in sequence.
  for (int r = 0; r < height; ++r) {
    void* row = const_cast<unsigned char*>(grey + static_cast<size_t>(r) * stride);
    if (TIFFWriteScanline(tiff, row, static_cast<uint32_t>(r), 0) < 0) {
      FailWrite(Reason(result.said, "libtiff cannot write the page"));
    }
  }
  // Ends this page's directory so that the next AddPage begins a new one; page then counts it.
  if (!TIFFWriteDirectory(tiff)) FailWrite(Reason(result.said, "libtiff cannot finish the page"));
  ++result.page;
}

int AddPage(TiffResultHandle* result, const unsigned char* grey, int width, int height, size_t stride,
            double dotsPerInchX, double dotsPerInchY, PluginMessage* message) {
  return GuardedCall(message, [&] { WritePage(*result, grey, width, height, stride, dotsPerInchX, dotsPerInchY); });
}

// Closing writes the last of the file into bytes. tiff is set to null first, so the destructor
// does not close it a second time.
int Finish(TiffResultHandle* result, const unsigned char** bytes, size_t* size, PluginMessage* message) {
  return GuardedCall(message, [&] {
    TIFF* tiff = result->tiff;
    result->tiff = nullptr;
    if (tiff != nullptr) TIFFClose(tiff);
    // A message left by any step, the close included, fails the file, even when each call reported
    // success.
    if (!result->said.empty()) FailWrite(result->said);
    // Trims the vector to the bytes written. The pointer handed out stays valid until Destroy.
    result->bytes.resize(static_cast<size_t>(result->file.size));
    *bytes = result->bytes.data();
    *size = result->bytes.size();
  });
}

// Closes the TIFF if Finish never ran, through the handle's destructor.
void Destroy(TiffResultHandle* result) { delete result; }

// The functions must appear in the order of TiffPlugin's fields.
const TiffPlugin kPlugin = {Open, Close, PageCount, PageInfo, ReadPage, Create, AddPage, Finish, Destroy};

}  // namespace
}  // namespace decolorize

// The one exported symbol; it returns the table untyped for the loader to use.
extern "C" __attribute__((visibility("default"))) const void* decolorize_tiff_v1() { return &decolorize::kPlugin; }

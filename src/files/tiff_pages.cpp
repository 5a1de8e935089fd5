// Multi-page TIFF through the TIFF plug-in (libtiff), opened on the first TIFF: the pages of
// an input put upright as each one's orientation says, and a result of grey pages. The pixels
// cross the plug-in as plain rows of bytes, failures as its reason, which is given here in one
// line naming the file (and the page).
#include "files/tiff_pages.h"

#include <cstdint>
#include <utility>

#include "files/exif_orientation.h"
#include "files/image_files.h"
#include "files/plugins.h"
#include "files/tiff_plugin.h"

namespace decolorize {
namespace {

// The plug-in; throws the one line about the file, read or written, when it cannot be loaded.
const TiffPlugin& LoadTiffPlugin(const std::string& path, const char* doing) {
  return *static_cast<const TiffPlugin*>(LoadPluginFor(kTiffPluginFile, kTiffPluginEntry,
                                                       std::string("decolorize: cannot ") + doing + " '" + path + "': ",
                                                       "TIFF support", "libtiff"));
}

// EXIF's orientations from 5 on turn the page a quarter.
constexpr int kFirstTurned = 5;

class TiffPages : public PagedDocument {
 public:
  // Null document_ when the plug-in cannot open the bytes as TIFF.
  TiffPages(const TiffPlugin& plugin, const std::vector<unsigned char>& bytes, const std::string& path)
      : plugin_(plugin), path_(path) {
    PluginMessage message {};
    const int status = plugin_.open(bytes.data(), bytes.size(), path.c_str(), &document_, &message);
    if (status == kCallOutOfMemory) CheckCall(status, message, "");
  }
  ~TiffPages() override {
    if (document_ != nullptr) plugin_.close(document_);
  }
  TiffPages(const TiffPages&) = delete;
  TiffPages& operator=(const TiffPages&) = delete;

  bool IsOpen() const { return document_ != nullptr; }

  int PageCount() const override { return plugin_.pageCount(document_); }

  PageSize SizeOf(int page) override {
    const TiffPageInfo info = InfoOf(page);
    PageSize size;
    size.width = info.width;
    size.height = info.height;
    size.dotsPerInchX = info.dotsPerInchX;
    size.dotsPerInchY = info.dotsPerInchY;
    if (info.orientation >= kFirstTurned) {
      std::swap(size.width, size.height);
      std::swap(size.dotsPerInchX, size.dotsPerInchY);
    }
    return size;
  }

  Image Read(int page) override {
    const TiffPageInfo info = InfoOf(page);
    Image bgr(info.height, info.width, 3);
    PluginMessage message {};
    CheckCall(plugin_.readPage(document_, page, bgr.ptr(0), bgr.step, &message), message,
              PageLineStart(page));
    // TIFF's orientations are EXIF's.
    ApplyExifOrientation(info.orientation, bgr);
    return bgr;
  }

 private:
  TiffPageInfo InfoOf(int page) {
    TiffPageInfo info {};
    PluginMessage message {};
    CheckCall(plugin_.pageInfo(document_, page, &info, &message), message, PageLineStart(page));
    return info;
  }

  std::string PageLineStart(int page) const {
    return "decolorize: cannot read page " + std::to_string(page + 1) + " of '" + path_ + "': ";
  }

  const TiffPlugin& plugin_;
  std::string path_;
  TiffDocumentHandle* document_ = nullptr;
};

class TiffResult : public PagedResult {
 public:
  TiffResult(const std::string& path, int pageCount) : plugin_(LoadTiffPlugin(path, "write")), path_(path) {
    PluginMessage message {};
    CheckCall(plugin_.create(path.c_str(), pageCount, &result_, &message), message, LineStart());
  }
  ~TiffResult() override {
    if (result_ != nullptr) plugin_.destroy(result_);
  }
  TiffResult(const TiffResult&) = delete;
  TiffResult& operator=(const TiffResult&) = delete;

  void Add(const Image& grey, const PageSize& size) override {
    PluginMessage message {};
    CheckCall(plugin_.addPage(result_, grey.ptr(0), grey.cols, grey.rows, grey.step, size.dotsPerInchX,
                              size.dotsPerInchY, &message),
              message, LineStart());
  }

  std::vector<unsigned char> Finish() override {
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    PluginMessage message {};
    CheckCall(plugin_.finish(result_, &bytes, &size, &message), message, LineStart());
    return std::vector<unsigned char>(bytes, bytes + size);
  }

 private:
  std::string LineStart() const { return "decolorize: cannot write '" + path_ + "': "; }

  const TiffPlugin& plugin_;
  std::string path_;
  TiffResultHandle* result_ = nullptr;
};

}  // namespace

bool IsTiff(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 8) return false;
  const bool little = bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0;
  const bool big = bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && (bytes[3] == 42 || bytes[3] == 43);
  return little || big;
}

std::unique_ptr<PagedDocument> OpenTiffPages(const std::vector<unsigned char>& bytes, const std::string& path) {
  auto pages = std::make_unique<TiffPages>(LoadTiffPlugin(path, "read"), bytes, path);
  if (!pages->IsOpen()) return nullptr;
  return pages;
}

std::unique_ptr<PagedResult> NewTiffResult(const std::string& path, int pageCount) {
  return std::make_unique<TiffResult>(path, pageCount);
}

}  // namespace decolorize

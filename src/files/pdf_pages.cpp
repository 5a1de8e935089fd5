// The pages of a PDF and a PDF result through the PDF plug-in: the pixels cross it as plain
// rows of bytes, failures as the plug-in's reason, which is given here one line naming the file
// (and the page).
#include "files/pdf_pages.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "files/image_files.h"
#include "files/pdf_plugin.h"
#include "files/plugins.h"

namespace decolorize {
namespace {

// A page's size in pixels is its size in points times the dpi over this: a 612 × 792 point page at
// 150 dpi is 1275 × 1650 pixels.
constexpr double kPointsPerInch = 72.0;

// The plug-in; throws the one line about the file, read or written, when it cannot be loaded.
const PdfPlugin& LoadPdfPlugin(const std::string& path, const char* doing) {
  return *static_cast<const PdfPlugin*>(LoadPluginFor(kPdfPluginFile, kPdfPluginEntry,
                                                      std::string("decolorize: cannot ") + doing + " '" + path + "': ",
                                                      "PDF support", "poppler and cairo"));
}

class PdfPages : public PagedDocument {
 public:
  // The plug-in is loaded before the document is opened, so a missing plug-in is reported as such
  // rather than as an unreadable PDF.
  PdfPages(const std::vector<unsigned char>& bytes, const std::string& path, int dotsPerInch)
      : plugin_(LoadPdfPlugin(path, "read")), path_(path), dotsPerInch_(dotsPerInch) {
    PluginMessage message {};
    CheckCall(plugin_.open(bytes.data(), bytes.size(), &document_, &message), message,
          "decolorize: cannot read '" + path_ + "': ");
  }
  ~PdfPages() override {
    if (document_ != nullptr) plugin_.close(document_);
  }
  PdfPages(const PdfPages&) = delete;
  PdfPages& operator=(const PdfPages&) = delete;

  // Asked of the plug-in on each call; nothing is cached here.
  int PageCount() const override { return plugin_.pageCount(document_); }

  // The pixel size is rounded up, so no part of the page is cut off: 595.3 points at 100 dpi is
  // 826.8, giving 827 pixels.
  PageSize SizeOf(int index) override {
    PageSize size;
    PluginMessage message {};
    CheckCall(plugin_.pageSize(document_, index, &size.widthPoints, &size.heightPoints, &message), message,
          PageLineStart(index));
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!(size.widthPoints > 0) || !(size.heightPoints > 0)) FailPage(index, "the page has no size");
    size.dotsPerInchX = size.dotsPerInchY = dotsPerInch_;
    const double pixelsWide = std::ceil(size.widthPoints * dotsPerInch_ / kPointsPerInch);
    const double pixelsHigh = std::ceil(size.heightPoints * dotsPerInch_ / kPointsPerInch);
    // Checked on the doubles before the casts, since casting a value beyond int's range to int is
    // undefined.
    if (pixelsWide > INT_MAX / 4 || pixelsHigh > INT_MAX / 4) FailPage(index, "the page is too large at this --dpi");
    size.width = static_cast<int>(pixelsWide);
    size.height = static_cast<int>(pixelsHigh);
    return size;
  }

  Image Read(int index) override {
    PdfRenderingHandle* rendering = nullptr;
    PdfPixels pixels {};
    PluginMessage message {};
    CheckCall(plugin_.render(document_, index, dotsPerInch_, &rendering, &pixels, &message), message,
          PageLineStart(index));
    // Releases the plug-in's rendering when Read returns or throws; its rows are copied out before
    // that.
    const std::unique_ptr<PdfRenderingHandle, void (*)(PdfRenderingHandle*)> held(rendering, plugin_.release);
    Image bgr(pixels.height, pixels.width, 3);
    // Each row is copied on its own because the plug-in's stride may be wider than width × 3; only
    // width × 3 bytes of each row are taken.
    for (int r = 0; r < pixels.height; ++r) {
      std::memcpy(bgr.ptr(r), pixels.data + static_cast<size_t>(r) * pixels.stride,
                  static_cast<size_t>(pixels.width) * 3);
    }
    return bgr;
  }

 private:
  // Pages count from 1 in messages, so index 0 reads as page 1.
  std::string PageLineStart(int index) const {
    return "decolorize: cannot read page " + std::to_string(index + 1) + " of '" + path_ + "': ";
  }
  [[noreturn]] void FailPage(int index, const std::string& reason) const {
    throw IoError(PageLineStart(index) + reason);
  }

  const PdfPlugin& plugin_;
  std::string path_;
  double dotsPerInch_ = 0;
  PdfDocumentHandle* document_ = nullptr;
};

class PdfResult : public PagedResult {
 public:
  explicit PdfResult(const std::string& path) : plugin_(LoadPdfPlugin(path, "write")), path_(path) {
    PluginMessage message {};
    // The plug-in passes its output to AppendBytes with bytes_ as context, so the encoded file
    // gathers in bytes_ as it is written.
    CheckCall(plugin_.create(AppendBytes, &bytes_, &result_, &message), message, LineStart());
  }
  ~PdfResult() override {
    if (result_ != nullptr) plugin_.destroy(result_);
  }
  PdfResult(const PdfResult&) = delete;
  PdfResult& operator=(const PdfResult&) = delete;

  void Add(const Image& grey, const PageSize& size) override {
    PluginMessage message {};
    // grey.step is passed as the row stride, so padded rows are read correctly; the size in points
    // sets the printed page size.
    CheckCall(plugin_.addPage(result_, grey.ptr(0), grey.cols, grey.rows, grey.step, size.widthPoints,
                              size.heightPoints, &message),
              message, LineStart());
  }

  std::vector<unsigned char> Finish() override {
    PluginMessage message {};
    CheckCall(plugin_.finish(result_, &message), message, LineStart());
    // bytes_ is moved out, so the file's bytes are returned once.
    return std::move(bytes_);
  }

 private:
  // The bad_alloc is caught here so that it never unwinds through the plug-in's C code; 1 reports
  // the failure and 0 success.
  static int AppendBytes(void* context, const unsigned char* data, size_t size) {
    try {
      auto* bytes = static_cast<std::vector<unsigned char>*>(context);
      bytes->insert(bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    return 0;
  }
  std::string LineStart() const { return "decolorize: cannot write '" + path_ + "': "; }

  const PdfPlugin& plugin_;
  std::string path_;
  std::vector<unsigned char> bytes_;
  PdfResultHandle* result_ = nullptr;
};

}  // namespace

// Throws IoError from the constructor when the plug-in cannot be loaded or the PDF cannot be
// opened.
std::unique_ptr<PagedDocument> OpenPdfPages(const std::vector<unsigned char>& bytes, const std::string& path,
                                            int dotsPerInch) {
  return std::make_unique<PdfPages>(bytes, path, dotsPerInch);
}

std::unique_ptr<PagedResult> NewPdfResult(const std::string& path) { return std::make_unique<PdfResult>(path); }

}  // namespace decolorize

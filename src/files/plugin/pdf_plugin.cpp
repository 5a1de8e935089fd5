// The PDF plug-in: pages rendered through poppler's C++ interface (in memory, blue-green-red,
// on white paper, text and line art antialiased) and a PDF of grey pages through cairo, whose
// PDF writer stores an image whose pixels are all grey as a DeviceGray image with Flate,
// lossless. Exports one symbol, the table of its calls (see files/pdf_plugin.h); nothing
// thrown leaves it.
#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "files/pdf_plugin.h"
#include "files/plugin/guarded_call.h"

// The plug-in's handles.
struct decolorize::PdfDocumentHandle {
  // Owns the poppler document made from the caller's bytes, which under the header's contract stay
  // alive and unchanged until close.
  std::unique_ptr<poppler::document> document;
  // The page count, read once at Open; Page tests each index against it, so an index out of range
  // fails before poppler is asked for the page.
  int count = 0;
};

// Owns the rendered image. The PdfPixels handed out point into it, so they stay valid only until
// Release deletes the handle.
struct decolorize::PdfRenderingHandle {
  poppler::image image;
};

// The writer's state. Cairo's stream output goes to append and context through AppendBytes. The
// surface stays null until the first page, because a PDF surface is created with a page size.
struct decolorize::PdfResultHandle {
  decolorize::PdfAppend append = nullptr;
  void* context = nullptr;
  cairo_surface_t* surface = nullptr;
};

namespace decolorize {
namespace {

// Poppler's own messages about a damaged file would go to standard error; the one line
// about the file says what matters.
void QuietPoppler(const std::string&, void*) {}

// Installs the no-op error function; call_once runs this only once, even when several threads open
// PDFs together.
void SilencePoppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(QuietPoppler, nullptr); });
}

// The handle reaches *document only after every check has passed. On any throw, *document stays
// null and the unique_ptr frees the partial handle.
int Open(const unsigned char* bytes, size_t size, PdfDocumentHandle** document, PluginMessage* message) {
  *document = nullptr;
  return GuardedCall(message, [&] {
    SilencePoppler();
    // load_from_raw_data takes an int length, so a size above INT_MAX could not be passed.
    if (size > static_cast<size_t>(INT_MAX)) throw CallFailure("the file is too large for a PDF");
    auto opened = std::make_unique<PdfDocumentHandle>();
    opened->document.reset(
        poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes), static_cast<int>(size)));
    if (!opened->document) throw CallFailure("the PDF is damaged");
    // No password is ever tried, so a locked document fails here.
    if (opened->document->is_locked()) throw CallFailure("the PDF is encrypted and needs a password");
    opened->count = opened->document->pages();
    *document = opened.release();
  });
}

void Close(PdfDocumentHandle* document) { delete document; }

int PageCount(const PdfDocumentHandle* document) { return document->count; }

// Each call makes a new poppler page owned by the caller. An index below 0 or at or past count, or
// a page poppler cannot make, throws instead of returning null.
std::unique_ptr<poppler::page> Page(const PdfDocumentHandle& document, int index) {
  std::unique_ptr<poppler::page> page(index >= 0 && index < document.count ? document.document->create_page(index)
                                                                            : nullptr);
  if (!page) throw CallFailure("the page cannot be found");
  return page;
}

// page_rect gives the page's box before turning. A landscape or seascape page has its width and
// height swapped, so a 612 by 792 box turned landscape gives 792 by 612.
int PageSize(PdfDocumentHandle* document, int index, double* widthPoints, double* heightPoints, PluginMessage* message) {
  return GuardedCall(message, [&] {
    const std::unique_ptr<poppler::page> page = Page(*document, index);
    const poppler::rectf box = page->page_rect();
    double width = box.width();
    double height = box.height();
    const poppler::page::orientation_enum turn = page->orientation();
    if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(width, height);
    *widthPoints = width;
    *heightPoints = height;
  });
}

int Render(PdfDocumentHandle* document, int index, double dotsPerInch, PdfRenderingHandle** rendering,
           PdfPixels* pixels, PluginMessage* message) {
  *rendering = nullptr;
  return GuardedCall(message, [&] {
    const std::unique_ptr<poppler::page> page = Page(*document, index);
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // format_bgr24 matches PdfPixels' blue-green-red order, three bytes a pixel; the stride comes
    // from bytes_per_row rather than from three times the width.
    renderer.set_image_format(poppler::image::format_bgr24);
    auto rendered = std::make_unique<PdfRenderingHandle>();
    // Both axes are rendered at the same resolution, so a page 8.5 inches wide at 150 dots per
    // inch comes out 1275 pixels wide.
    rendered->image = renderer.render_page(page.get(), dotsPerInch, dotsPerInch);
    const poppler::image& image = rendered->image;
    // An invalid or empty image throws, so the caller never receives a page of zero size.
    if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) {
      throw CallFailure("poppler cannot render the page");
    }
    // The pixels point into the handle's image, which is why the caller may release the handle
    // only after it is done with them.
    pixels->data = reinterpret_cast<const unsigned char*>(image.const_data());
    pixels->width = image.width();
    pixels->height = image.height();
    pixels->stride = static_cast<size_t>(image.bytes_per_row());
    *rendering = rendered.release();
  });
}

void Release(PdfRenderingHandle* rendering) { delete rendering; }

// Turns a cairo status into the plug-in's exceptions. Running out of memory becomes bad_alloc,
// which GuardedCall reports as kCallOutOfMemory; any other failure becomes a CallFailure carrying
// cairo's text.
void Check(cairo_status_t status) {
  if (status == CAIRO_STATUS_SUCCESS) return;
  if (status == CAIRO_STATUS_NO_MEMORY) throw std::bad_alloc();
  throw CallFailure(cairo_status_to_string(status));
}

// Cairo's write callback forwards each chunk to the caller's append. A nonzero answer is reported
// to cairo as NO_MEMORY, matching PdfAppend's meaning that memory ran out.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  const auto* result = static_cast<const PdfResultHandle*>(closure);
  return result->append(result->context, data, length) == 0 ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_NO_MEMORY;
}

// Only records where the bytes go. The surface waits for the first page, since creating one needs
// a page size.
int Create(PdfAppend append, void* context, PdfResultHandle** result, PluginMessage* message) {
  *result = nullptr;
  return GuardedCall(message, [&] {
    auto created = std::make_unique<PdfResultHandle>();
    created->append = append;
    created->context = context;
    *result = created.release();
  });
}

// An opaque image whose red, green and blue are the grey, drawn over the whole page.
void DrawPage(PdfResultHandle& result, const unsigned char* grey, int width, int height, size_t stride,
              double widthPoints, double heightPoints) {
  // The first page creates the surface at its own size. Each later page resets the size before
  // drawing, so pages of mixed sizes each keep their own.
  if (result.surface == nullptr) {
    result.surface = cairo_pdf_surface_create_for_stream(AppendBytes, &result, widthPoints, heightPoints);
    // No creation date, which cairo would otherwise take from the clock: the same input
    // gives the same bytes.
    cairo_pdf_surface_set_metadata(result.surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
    cairo_pdf_surface_set_metadata(result.surface, CAIRO_PDF_METADATA_CREATOR, "decolorize");
  } else {
    cairo_pdf_surface_set_size(result.surface, widthPoints, heightPoints);
  }
  // A failed creation still returns a surface, one in an error state, so its status is checked
  // here.
  Check(cairo_surface_status(result.surface));
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  const cairo_status_t made = cairo_surface_status(image);
  if (made != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    Check(made);
  }
  // Flush comes before the pixels are written directly and mark_dirty comes after, as cairo
  // requires when an image surface's data is changed by hand.
  cairo_surface_flush(image);
  unsigned char* pixels = cairo_image_surface_get_data(image);
  const int imageStride = cairo_image_surface_get_stride(image);
  for (int r = 0; r < height; ++r) {
    const unsigned char* from = grey + static_cast<size_t>(r) * stride;
    auto* to = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(r) * static_cast<size_t>(imageStride));
    // RGB24 holds a pixel in a 32-bit word. Multiplying by 0x010101 copies the grey byte into red,
    // green and blue, so 0x80 becomes 0x808080.
    for (int c = 0; c < width; ++c) to[c] = 0x010101u * from[c];
  }
  cairo_surface_mark_dirty(image);
  cairo_t* drawing = cairo_create(result.surface);
  // Scales pixels to points so the image covers the page exactly: a page 1275 pixels wide on 612
  // points gets 0.48 point per pixel.
  cairo_scale(drawing, widthPoints / width, heightPoints / height);
  cairo_set_source_surface(drawing, image, 0, 0);
  // Nearest filtering keeps each pixel's grey as it is, instead of blending it with its neighbours
  // when the image is scaled.
  cairo_pattern_set_filter(cairo_get_source(drawing), CAIRO_FILTER_NEAREST);
  cairo_paint(drawing);
  // Ends this page; the next AddPage starts a new page on the same surface.
  cairo_show_page(drawing);
  // The status is read before the context is destroyed. The context and the temporary image are
  // both freed before Check can throw, so a failure leaks neither.
  const cairo_status_t drawn = cairo_status(drawing);
  cairo_destroy(drawing);
  cairo_surface_destroy(image);
  Check(drawn);
  Check(cairo_surface_status(result.surface));
}

int AddPage(PdfResultHandle* result, const unsigned char* grey, int width, int height, size_t stride,
            double widthPoints, double heightPoints, PluginMessage* message) {
  return GuardedCall(message, [&] { DrawPage(*result, grey, width, height, stride, widthPoints, heightPoints); });
}

// Without a page there is no surface and so no PDF. Finishing writes the end of the file through
// AppendBytes, and the surface's status is checked afterwards.
int Finish(PdfResultHandle* result, PluginMessage* message) {
  return GuardedCall(message, [&] {
    if (result->surface == nullptr) throw CallFailure("no pages");
    cairo_surface_finish(result->surface);
    Check(cairo_surface_status(result->surface));
  });
}

// Accepts null, and destroys the surface only if a page made one, so it may follow a failed or
// unfinished write.
void Destroy(PdfResultHandle* result) {
  if (result == nullptr) return;
  if (result->surface != nullptr) cairo_surface_destroy(result->surface);
  delete result;
}

// The functions must appear in the order of PdfPlugin's fields.
const PdfPlugin kPlugin = {Open, Close, PageCount, PageSize, Render, Release, Create, AddPage, Finish, Destroy};

}  // namespace
}  // namespace decolorize

// The one exported symbol, named as kPdfPluginEntry; it returns the table untyped for the loader
// to use.
extern "C" __attribute__((visibility("default"))) const void* decolorize_pdf_v1() { return &decolorize::kPlugin; }

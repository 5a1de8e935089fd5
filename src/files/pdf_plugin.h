// The interface between the image-file layer and its PDF plug-in (plugin/pdf_plugin.cpp),
// which links poppler and cairo and is opened only when a PDF is read or written, so that other
// runs never load them and the libraries they link. Only plain C types cross it: sizes,
// strides, byte pointers, handles the plug-in owns and the text of a failure.
#pragma once

#include <stddef.h>

#include "files/plugin_call.h"

namespace decolorize {

// The file name of the plug-in and the name of the one symbol it exports, a function that
// gives its PdfPlugin table.
constexpr const char* kPdfPluginFile = "decolorize-pdf.so";
constexpr const char* kPdfPluginEntry = "decolorize_pdf_v1";

// What the plug-in holds: an open PDF, a rendered page, a PDF being written.
struct PdfDocumentHandle;
struct PdfRenderingHandle;
struct PdfResultHandle;

// A rendered page: height rows of width blue-green-red pixels, stride bytes apart.
struct PdfPixels {
  const unsigned char* data;
  int width;
  int height;
  size_t stride;
};

// Where the bytes of a PDF being written go, as they are made: 0 when they were kept, anything
// else when memory ran out.
using PdfAppend = int (*)(void* context, const unsigned char* data, size_t size);

// Each call but close, pageCount, release and destroy gives a PluginCallStatus.
struct PdfPlugin {
  // The PDF in bytes, which stay alive and unchanged until close; no password is ever tried.
  int (*open)(const unsigned char* bytes, size_t size, PdfDocumentHandle** document, PluginMessage* message);
  void (*close)(PdfDocumentHandle* document);
  int (*pageCount)(const PdfDocumentHandle* document);
  // The page's size in points (1/72 inch) as it is shown, turned as the page says.
  int (*pageSize)(PdfDocumentHandle* document, int page, double* widthPoints, double* heightPoints,
                  PluginMessage* message);
  // The page rendered at dotsPerInch on white paper, text and line art antialiased; the
  // pixels stay valid until release.
  int (*render)(PdfDocumentHandle* document, int page, double dotsPerInch, PdfRenderingHandle** rendering,
                PdfPixels* pixels, PluginMessage* message);
  void (*release)(PdfRenderingHandle* rendering);

  // A PDF of grey pages, its bytes handed to append as they are made.
  int (*create)(PdfAppend append, void* context, PdfResultHandle** result, PluginMessage* message);
  // One grey page (height rows of width bytes, stride bytes apart) drawn over a page of the
  // printed size, kept lossless.
  int (*addPage)(PdfResultHandle* result, const unsigned char* grey, int width, int height, size_t stride,
                 double widthPoints, double heightPoints, PluginMessage* message);
  // The end of the file, after the last page.
  int (*finish)(PdfResultHandle* result, PluginMessage* message);
  void (*destroy)(PdfResultHandle* result);
};

}  // namespace decolorize

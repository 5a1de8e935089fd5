// The interface between the image-file layer and its TIFF plug-in (plugin/tiff_plugin.cpp),
// which links libtiff and is opened only when a TIFF is read or a result of several pages is
// written as TIFF, so that other runs never load libtiff and the libraries it links. Only
// plain C types cross it: sizes, strides, byte pointers, handles the plug-in owns and the text
// of a failure.
#pragma once

#include <stddef.h>

#include "files/plugin_call.h"

namespace decolorize {

// The file name of the plug-in and the name of the one symbol it exports, a function that
// gives its TiffPlugin table.
constexpr const char* kTiffPluginFile = "decolorize-tiff.so";
constexpr const char* kTiffPluginEntry = "decolorize_tiff_v1";

// What the plug-in holds: an open TIFF, a TIFF being written.
struct TiffDocumentHandle;
struct TiffResultHandle;

// A page as it is stored.
struct TiffPageInfo {
  int width;
  int height;
  // How the stored rows and columns lie on the page, 1 to 8 as EXIF counts (1: upright; from
  // 5 on turned a quarter); 1 where the page states none or another value.
  int orientation;
  // Its resolution in dots per inch, along the stored rows and columns (0: not stated).
  double dotsPerInchX;
  double dotsPerInchY;
};

// Each call but close, pageCount and destroy gives a PluginCallStatus, a failure with
// libtiff's own words when it said any.
struct TiffPlugin {
  // TIFF bytes, which stay alive and unchanged until close; name names them in libtiff's words.
  int (*open)(const unsigned char* bytes, size_t size, const char* name, TiffDocumentHandle** document,
              PluginMessage* message);
  void (*close)(TiffDocumentHandle* document);
  int (*pageCount)(const TiffDocumentHandle* document);
  int (*pageInfo)(TiffDocumentHandle* document, int page, TiffPageInfo* info, PluginMessage* message);
  // The page's pixels as stored (pageInfo's width and height), rows top first, as 8-bit
  // blue-green-red, whatever its photometric interpretation, depth and compression; rows
  // stride bytes apart.
  int (*readPage)(TiffDocumentHandle* document, int page, unsigned char* bgr, size_t stride, PluginMessage* message);

  // A TIFF of pageCount 8-bit grey pages (lossless Deflate with the horizontal predictor);
  // name names it in libtiff's words.
  int (*create)(const char* name, int pageCount, TiffResultHandle** result, PluginMessage* message);
  // The next page (height rows of width bytes, stride bytes apart), with its resolution when
  // both are above 0.
  int (*addPage)(TiffResultHandle* result, const unsigned char* grey, int width, int height, size_t stride,
                 double dotsPerInchX, double dotsPerInchY, PluginMessage* message);
  // The end of the file: its bytes, which stay valid until destroy.
  int (*finish)(TiffResultHandle* result, const unsigned char** bytes, size_t* size, PluginMessage* message);
  void (*destroy)(TiffResultHandle* result);
};

}  // namespace decolorize

// Multi-page TIFF through libtiff, in the TIFF plug-in opened on the first TIFF: every page of
// an input, read from the bytes in memory, and a result of grey pages. OpenCV's own TIFF
// reading sees only a file's first page.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/paged_document.h"

namespace decolorize {

// Whether the bytes start as a TIFF file (classic or BigTIFF, either byte order).
bool IsTiff(const std::vector<unsigned char>& bytes);

// The pages of TIFF bytes, which must stay alive and unchanged while it is used; path names
// the file in messages. Null when libtiff cannot open them (the image decoder then has its own
// word about them); throws IoError naming the file when the TIFF plug-in cannot be loaded.
std::unique_ptr<PagedDocument> OpenTiffPages(const std::vector<unsigned char>& bytes, const std::string& path);

// A TIFF result of 8-bit grey pages (lossless Deflate with the horizontal predictor), each
// with its resolution when stated and its page number of pageCount; path names the result in
// messages. Throws IoError naming the file when the TIFF plug-in cannot be loaded.
std::unique_ptr<PagedResult> NewTiffResult(const std::string& path, int pageCount);

}  // namespace decolorize

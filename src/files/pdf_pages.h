// PDF in and out, for the tool only, through the PDF plug-in (poppler renders the pages of an
// input, cairo writes a PDF of grey pages), which is opened on the first PDF: poppler is GPL,
// so neither it nor the plug-in is ever part of the library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/paged_document.h"

namespace decolorize {

// The pages of PDF bytes, which must stay alive and unchanged while it is used, rendered at
// dotsPerInch. Throws IoError naming the file for a damaged PDF, for one that needs a
// password (none is ever asked for) and when the PDF plug-in cannot be loaded.
std::unique_ptr<PagedDocument> OpenPdfPages(const std::vector<unsigned char>& bytes, const std::string& path,
                                            int dotsPerInch);

// A PDF result: each grey page drawn over a page of its printed size, kept lossless (Flate).
// Throws IoError naming the file when the PDF plug-in cannot be loaded.
std::unique_ptr<PagedResult> NewPdfResult(const std::string& path);

}  // namespace decolorize

// PNG files through libpng and zlib: decoded to the 8-bit blue-green-red that OpenCV's PNG
// reader gives, and encoded with the settings of OpenCV's PNG writer (SUB filter, zlib level 1,
// run-length strategy). A large 8-bit grey image is compressed in pieces of rows on several
// threads instead, joined into one zlib stream.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "files/decoded_image.h"

namespace decolorize {

// Whether the bytes begin with the PNG signature.
bool LooksLikePng(const unsigned char* data, size_t size);

// Decodes as three 8-bit channels, blue-green-red: grey repeated, palettes expanded, alpha and tRNS
// dropped, 16-bit samples cut to their high byte, fewer than 8 bits expanded, interlacing
// undone, the orientation of an eXIf chunk applied. What libpng says comes back as "libpng warning: ..." / "libpng error: ...".
DecodedImage DecodePng(const unsigned char* data, size_t size);

// Encodes an image of 8- or 16-bit samples and one (grey), three (blue-green-red) or four
// (with alpha) channels. Through libpng, byte for byte what OpenCV writes, unless the image
// is an 8-bit grey one of more than kPiecewisePngBytes: then its rows are filtered and
// compressed the same way in pieces of kPngPieceRows rows, on up to `threads` threads; the
// pieces depend on the image alone, so the bytes are the same at any thread count. False
// with the reason in error when libpng refuses the image.
constexpr size_t kPiecewisePngBytes = size_t{1} << 20;
constexpr int kPngPieceRows = 256;
bool EncodePng(const Image& image, int threads, std::vector<unsigned char>& bytes, std::string& error);

}  // namespace decolorize

// Images read beside a conversion, to be shown or scored with it: grey images made elsewhere
// (by another tool, or an earlier run) and the colour image they belong to.
#pragma once

#include <string>
#include <vector>

#include "core/image.h"

namespace decolorize {

// The bytes decoded as DecodeColorImage decodes them, with what the decoder prints on the way
// folded into the one message about a file it cannot decode (IoError naming the path), or
// std::bad_alloc when it ran out of memory. When decoderSaid is given, it gets the sign that
// the decoder recovered only part of a damaged file: its own warnings, then what it printed.
Image DecodeNamingDecoderWords(const std::vector<unsigned char>& bytes, const std::string& path,
                               std::string* decoderSaid = nullptr);

// The image file as one 8-bit channel of grey. A file of three or four channels counts as
// grey when its colour channels are equal at every pixel (alpha ignored), as many tools write
// their greys. Throws IoError naming the path and the reason: unreadable, not grey, or (when
// width and height are not 0) not of that size, for which what names the image it must match.
// What a decoder prints on the way becomes part of the message; the caller keeps other
// threads off standard error meanwhile.
Image ReadGreyImage(const std::string& path, int32_t width, int32_t height, const std::string& what);

}  // namespace decolorize

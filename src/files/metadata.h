// The metadata of an input carried into its result: resolution, EXIF (with the orientation
// reset to upright, since the pixels have already been turned), XMP and comments, wherever the
// result's format can hold them. A colour profile is left behind: it does not describe a grey
// image.
#pragma once

#include <optional>
#include <vector>

namespace decolorize {

// Dots per inch, across and down.
struct Resolution {
  double x = 0;
  double y = 0;
};

// The input's resolution: from its EXIF, else from a PNG's pHYs chunk or a JPEG's JFIF
// density; none when it states none in absolute units.
std::optional<Resolution> ResolutionOf(const std::vector<unsigned char>& input);

// The encoded result with the input's metadata added. Metadata that cannot be read or
// written is left out; the result itself is never lost for it. A TIFF result gets its
// resolution from the encoder instead (see ResultFormat), since Exiv2 leaves the tags that
// describe a TIFF's image as the encoder wrote them.
std::vector<unsigned char> CarryMetadata(const std::vector<unsigned char>& input, std::vector<unsigned char> result);

}  // namespace decolorize

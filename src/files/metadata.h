// The metadata of an input carried into its result: resolution, EXIF (with the orientation
// reset to upright, since the pixels have already been turned), XMP and comments, wherever the
// result's format can hold them. A colour profile is left behind: it does not describe a grey
// image.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace decolorize {

// Dots per inch, across and down.
struct Resolution {
  double x = 0;
  double y = 0;
};

// What is carried of an input, read from its bytes before they are let go: its resolution
// (from EXIF, else from a PNG's pHYs chunk or a JPEG's JFIF density; none when it states none
// in absolute units) and its EXIF, XMP and comment as Exiv2 reads them (none for a format
// Exiv2 does not know or bytes it cannot read).
class InputMetadata {
 public:
  static InputMetadata Read(const std::vector<unsigned char>& input);

  std::optional<Resolution> resolution;

  // The encoded result with this metadata added where its format holds it. Metadata that
  // cannot be written is left out; the result itself is never lost for it. A TIFF result
  // gets its resolution from the encoder instead (see ResultFormat), since Exiv2 leaves the
  // tags that describe a TIFF's image as the encoder wrote them.
  std::vector<unsigned char> AddTo(std::vector<unsigned char> result) const;

 private:
  struct Tags;
  std::shared_ptr<const Tags> tags_;
};

}  // namespace decolorize

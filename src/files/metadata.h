// The metadata of an input carried into its result: resolution, EXIF (with the orientation
// reset to upright, since the pixels have already been turned), XMP and comments, wherever the
// result's format can hold them. A colour profile is left behind: it does not describe a grey
// image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace decolorize {

struct MetadataTagsHandle;

// Dots per inch, across and down.
struct Resolution {
  double x = 0;
  double y = 0;
};

// What is carried of an input, read from its bytes before they are let go: its resolution
// (from EXIF, else from a PNG's pHYs chunk or a JPEG's JFIF density; none when it states none
// in absolute units) and its EXIF, XMP and comment as Exiv2 reads them (none for a format
// Exiv2 does not know or bytes it cannot read). A block of metadata larger than
// kLargestMetadataBlock (files/metadata_blocks.h) is left behind before Exiv2 reads the file.
// Exiv2 is in the metadata plug-in (files/metadata_plugin.h), opened only when the input's
// blocks may hold metadata that is carried or the result is a TIFF; when it cannot be loaded
// then, Read and AddTo throw IoError in one line naming the file (name) and the reason, so
// that no result goes out without the metadata it would carry. A default-constructed one
// carries nothing (--strip).
class InputMetadata {
 public:
  // Takes the input's bytes, which it changes: it is the last to read them.
  static InputMetadata Read(std::vector<unsigned char>&& input, const std::string& name);

  std::optional<Resolution> resolution;
  // The blocks left behind for their size, one for each kind ("XMP packet of 300.0 MB").
  std::vector<std::string> dropped;
  // The memory that holding the carried metadata and writing it into the result may take.
  uint64_t memoryNeed = 0;

  // The encoded result with this metadata added where its format holds it. Metadata that
  // cannot be written is left out; the result itself is never lost for it. A TIFF result
  // gets its resolution from the encoder instead (see ResultFormat), since Exiv2 leaves the
  // tags that describe a TIFF's image as the encoder wrote them.
  std::vector<unsigned char> AddTo(std::vector<unsigned char> result, const std::string& name) const;

 private:
  // Whether it was read (and not stripped), and the EXIF, XMP and comment it carries, held
  // by the plug-in (null: none).
  bool carried_ = false;
  std::shared_ptr<const MetadataTagsHandle> tags_;
};

}  // namespace decolorize

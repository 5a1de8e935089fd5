// The metadata of an input carried into its result: resolution, EXIF (with the orientation
// reset to upright, since the pixels have already been turned), XMP and comments, wherever the
// result's format can hold them. A colour profile is left behind: it does not describe a grey
// image.
#pragma once

#include <string>
#include <vector>

namespace decolorize {

// The encoded result with the input's metadata added. Metadata that cannot be read or
// written is left out; the result itself is never lost for it.
std::vector<unsigned char> CarryMetadata(const std::vector<unsigned char>& input, std::vector<unsigned char> result,
                                         const std::string& resultExtension);

}  // namespace decolorize

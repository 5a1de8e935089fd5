// Metadata carried with Exiv2.
#include "files/metadata.h"

namespace decolorize {

std::vector<unsigned char> CarryMetadata(const std::vector<unsigned char>&, std::vector<unsigned char> result,
                                         const std::string&) {
  return result;
}

}  // namespace decolorize

// The EXIF orientation of a decoded image and the turn that makes it upright, read and
// applied exactly as OpenCV's readers do, so that an image decoded here is the one
// cv::imdecode gives.
#pragma once

#include <cstddef>

#include "core/image.h"

namespace decolorize {

// The orientation (1..8; anything else is left alone) that the first orientation entry of
// the TIFF-structured EXIF block states, or 0 for none. The block is walked the way OpenCV's
// EXIF reader walks it: the entries of the first directory in order, stopping at the first
// one whose value lies outside the block; an orientation entry met before that counts.
int ExifOrientation(const unsigned char* tiff, size_t size);

// The image turned upright for the orientation, as OpenCV turns it: 2 mirrored left to right,
// 3 turned half a turn, 4 mirrored top to bottom, 5 transposed, 6 turned a quarter clockwise,
// 7 transposed the other way, 8 turned a quarter counter-clockwise. TIFF's orientation tag
// takes the same values. Any pixel size; the image is replaced by a new one.
void ApplyExifOrientation(int orientation, Image& image);

}  // namespace decolorize

// The blocks of metadata in an input's file (EXIF, XMP, comments, colour profiles), found by
// walking the file's own structure before Exiv2 reads it: a block larger than
// kLargestMetadataBlock is taken out, so that what Exiv2 holds of a file stays bounded.
//
// Why 4 MiB: a camera's EXIF, maker note included, has to fit in the 64 KiB of one JPEG
// segment, and the XMP packets of editors, with their edit history, run to some hundreds of
// KiB. Exiv2 takes about 14 times a packet's size while it parses and writes it again, so a
// block of 4 MiB may cost some 56 MiB, while a packet of 300 MB would cost 4 GB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace decolorize {

constexpr size_t kLargestMetadataBlock = size_t{4} << 20;

// What Exiv2 may take, at most, for each byte of metadata it holds (measured: a 60 MB XMP
// packet in a PNG raised the peak resident memory by 13 times its size).
constexpr uint64_t kMetadataMemoryFactor = 14;

struct MetadataBlocks {
  // A line's worth on each block taken out that would have been carried ("XMP packet of
  // 300.0 MB"), one for each kind of block, naming the largest. Blocks that are never carried
  // (colour profiles, IPTC) go without a word.
  std::vector<std::string> dropped;
  // The bytes of the blocks left in, decompressed.
  uint64_t keptBytes = 0;
};

// Takes the blocks larger than the limit out of the bytes of a PNG, JPEG, TIFF, WebP or JPEG
// 2000 file (out of the chunks, segments, boxes or tag values that hold them), in place.
// The bytes are meant for Exiv2 alone from then on: the pixels may not decode from them.
// Bytes of other formats, or that are not what they seem, are left as they are.
MetadataBlocks DropOversizedMetadata(std::vector<unsigned char>& bytes, size_t limit = kLargestMetadataBlock);

// Whether Exiv2 may find EXIF, XMP or a comment in the bytes: false only where that is
// certain, for a JPEG whose segments up to its scan hold no APP1, APP13 or comment, a PNG
// whose chunks up to IEND are all of the pixels and their colours, and the formats Exiv2
// reads nothing from (BMP, PNM, PFM, Sun raster, OpenEXR, Radiance HDR). Every other file,
// or one whose structure does not walk to its end, may.
bool MayHoldCarriedMetadata(const std::vector<unsigned char>& bytes);

}  // namespace decolorize

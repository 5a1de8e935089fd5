// The walk over the structure of each format that carries metadata: PNG chunks, JPEG
// segments, TIFF tag values, WebP chunks and JPEG 2000 boxes. Compressed PNG text is measured
// by inflating it (zlib), up to just past the limit. Every length is checked against the end
// of the bytes before it is used: a file that is cut short or lies ends the walk there.
#include "files/metadata_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

namespace decolorize {
namespace {

using Bytes = std::vector<unsigned char>;
using Range = std::pair<size_t, size_t>;  // [begin, end)

uint32_t Big32(const Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
         static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

uint32_t Little32(const Bytes& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at + 3]) << 24 | static_cast<uint32_t>(bytes[at + 2]) << 16 |
         static_cast<uint32_t>(bytes[at + 1]) << 8 | bytes[at];
}

void PutLittle32(Bytes& bytes, size_t at, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(word >> (8 * i));
}

bool StartsWith(const Bytes& bytes, size_t at, size_t end, const char* text, size_t length) {
  return at + length <= end && std::memcmp(&bytes[at], text, length) == 0;
}

std::string Megabytes(uint64_t size) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(size) / 1e6);
  return text;
}

// What the walk found, and the ranges of bytes it takes out.
class Findings {
 public:
  explicit Findings(size_t limit) : limit_(limit) {}

  size_t Limit() const { return limit_; }

  // A block of the kind and size: kept, or dropped (and named when it would be carried).
  // Returns whether it is dropped.
  bool Weigh(const char* kind, uint64_t size, bool carried) {
    if (size <= limit_) {
      if (carried) kept_ += size;
      return false;
    }
    if (carried) {
      auto found = std::find_if(largest_.begin(), largest_.end(), [kind](const auto& entry) { return entry.first == kind; });
      if (found == largest_.end()) {
        largest_.emplace_back(kind, size);
      } else {
        found->second = std::max(found->second, size);
      }
    }
    return true;
  }

  void Remove(size_t begin, size_t end) { removed_.emplace_back(begin, end); }

  // The bytes without the removed ranges, and what is said of them.
  MetadataBlocks Finish(Bytes& bytes) {
    std::sort(removed_.begin(), removed_.end());
    size_t to = 0, from = 0;
    for (const Range& range : removed_) {
      if (range.first < from) continue;  // overlapping: already gone
      std::memmove(bytes.data() + to, bytes.data() + from, range.first - from);
      to += range.first - from;
      from = range.second;
    }
    if (!removed_.empty()) {
      std::memmove(bytes.data() + to, bytes.data() + from, bytes.size() - from);
      bytes.resize(to + bytes.size() - from);
    }
    MetadataBlocks blocks;
    blocks.keptBytes = kept_;
    for (const auto& [kind, size] : largest_) blocks.dropped.push_back(kind + " of " + Megabytes(size));
    return blocks;
  }

 private:
  size_t limit_;
  uint64_t kept_ = 0;
  std::vector<std::pair<std::string, uint64_t>> largest_;
  std::vector<Range> removed_;
};

// The size of zlib data once inflated, counted up to cap.
uint64_t InflatedSize(const unsigned char* data, size_t size, uint64_t cap) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return 0;
  unsigned char scratch[64 * 1024];
  uint64_t total = 0;
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT32_MAX));
  for (;;) {
    stream.next_out = scratch;
    stream.avail_out = sizeof scratch;
    const int status = inflate(&stream, Z_NO_FLUSH);
    total += sizeof scratch - stream.avail_out;
    if (status != Z_OK || total > cap) break;
  }
  inflateEnd(&stream);
  return total;
}

// PNG: the text chunks (tEXt, zTXt, iTXt: XMP, EXIF as a raw profile, comments), eXIf and
// the colour profile iCCP. A chunk is removed whole.
void WalkPng(const Bytes& bytes, Findings& findings) {
  const uint64_t cap = findings.Limit() + uint64_t{1};
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = Big32(bytes, at);
    if (length > bytes.size() - at - 12) break;
    const size_t data = at + 8, end = data + length;
    const bool text = StartsWith(bytes, at + 4, end, "tEXt", 4) || StartsWith(bytes, at + 4, end, "zTXt", 4) ||
                      StartsWith(bytes, at + 4, end, "iTXt", 4);
    const bool profile = StartsWith(bytes, at + 4, end, "iCCP", 4);
    if (StartsWith(bytes, at + 4, end, "IEND", 4)) break;
    if (StartsWith(bytes, at + 4, end, "eXIf", 4)) {
      if (findings.Weigh("EXIF block", length, true)) findings.Remove(at, end + 4);
    } else if (text || profile) {
      const unsigned char* keyEnd = static_cast<const unsigned char*>(std::memchr(&bytes[data], 0, length));
      const size_t afterKey = keyEnd == nullptr ? end : static_cast<size_t>(keyEnd - bytes.data()) + 1;
      const std::string key(bytes.begin() + static_cast<std::ptrdiff_t>(data),
                            bytes.begin() + static_cast<std::ptrdiff_t>(keyEnd == nullptr ? end : afterKey - 1));
      uint64_t size = length;
      if (profile || StartsWith(bytes, at + 4, end, "zTXt", 4)) {
        if (afterKey + 1 <= end) size = InflatedSize(&bytes[afterKey + 1], end - afterKey - 1, cap);
      } else if (StartsWith(bytes, at + 4, end, "iTXt", 4) && afterKey + 2 <= end && bytes[afterKey] != 0) {
        // Compressed: after the flag and method come the language and the translated key.
        size_t textAt = afterKey + 2;
        for (int field = 0; field < 2 && textAt < end; ++field) {
          const void* zero = std::memchr(&bytes[textAt], 0, end - textAt);
          textAt = zero == nullptr ? end : static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes.data()) + 1;
        }
        if (textAt < end) size = InflatedSize(&bytes[textAt], end - textAt, cap);
      }
      const char* kind = profile                                ? "colour profile"
                         : key == "XML:com.adobe.xmp"           ? "XMP packet"
                         : key.rfind("Raw profile type", 0) == 0 ? "raw profile"
                                                                 : "text chunk";
      const bool carried = !profile && key != "Raw profile type iptc" && key != "Raw profile type 8bim";
      if (findings.Weigh(kind, size, carried)) findings.Remove(at, end + 4);
    }
    at = end + 4;
  }
}

// JPEG: each segment is at most 64 KiB, and Exiv2 reads the first EXIF, XMP and comment
// segment only; it joins all colour profile and Photoshop (IPTC) segments, though, which are
// removed together when they add up to more than the limit.
void WalkJpeg(Bytes& bytes, Findings& findings) {
  std::vector<Range> profile, photoshop;
  uint64_t profileSize = 0, photoshopSize = 0;
  bool exif = false, xmp = false, comment = false;
  for (size_t at = 2; at + 4 <= bytes.size();) {
    if (bytes[at] != 0xFF) break;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) break;
    const size_t data = at + 4, end = at + 2 + length;
    if (marker == 0xE1 && !exif && StartsWith(bytes, data, end, "Exif\0\0", 6)) {
      exif = true;
      findings.Weigh("EXIF block", length - 2, true);
    } else if (marker == 0xE1 && !xmp && StartsWith(bytes, data, end, "http://ns.adobe.com/xap/1.0/\0", 29)) {
      xmp = true;
      findings.Weigh("XMP packet", length - 2, true);
    } else if (marker == 0xFE && !comment) {
      comment = true;
      findings.Weigh("comment", length - 2, true);
    } else if (marker == 0xE2 && StartsWith(bytes, data, end, "ICC_PROFILE\0", 12)) {
      profile.emplace_back(at, end);
      profileSize += length - 2;
    } else if (marker == 0xED && StartsWith(bytes, data, end, "Photoshop 3.0\0", 14)) {
      photoshop.emplace_back(at, end);
      photoshopSize += length - 2;
    }
    at = end;
  }
  // Turned into APP15 segments, which Exiv2 passes over.
  if (findings.Weigh("colour profile", profileSize, false)) {
    for (const Range& segment : profile) bytes[segment.first + 1] = 0xEF;
  }
  if (findings.Weigh("IPTC block", photoshopSize, false)) {
    for (const Range& segment : photoshop) bytes[segment.first + 1] = 0xEF;
  }
}

// TIFF: every tag value of every IFD Exiv2 reads (the chain of pages, the Exif, GPS and
// interoperability IFDs, sub-IFDs). A value too large gets a count of 0; the offsets and
// sizes of the image data are not metadata and are left alone.
void WalkTiff(Bytes& bytes, Findings& findings) {
  const bool little = bytes[0] == 'I';
  const auto word16 = [&bytes, little](size_t at) -> uint32_t {
    return little ? (bytes[at] | bytes[at + 1] << 8) : (bytes[at] << 8 | bytes[at + 1]);
  };
  const auto word32 = [&bytes, little](size_t at) { return little ? Little32(bytes, at) : Big32(bytes, at); };
  if (word16(2) != 42) return;
  constexpr size_t kMostIfds = 256;
  std::vector<uint32_t> pending = {word32(4)};
  std::set<uint32_t> seen;
  while (!pending.empty() && seen.size() < kMostIfds) {
    const uint32_t ifd = pending.back();
    pending.pop_back();
    if (ifd < 8 || static_cast<uint64_t>(ifd) + 2 > bytes.size() || !seen.insert(ifd).second) continue;
    const size_t entries = std::min<size_t>(word16(ifd), (bytes.size() - ifd - 2) / 12);
    for (size_t i = 0; i < entries; ++i) {
      const size_t entry = ifd + 2 + 12 * i;
      const uint32_t tag = word16(entry), type = word16(entry + 2), count = word32(entry + 4);
      static const uint8_t kTypeSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
      const uint64_t size = type < sizeof kTypeSizes ? uint64_t{kTypeSizes[type]} * count : 0;
      const bool pointer = tag == 0x8769 || tag == 0x8825 || tag == 0xA005 || tag == 0x014A;
      if (pointer && (type == 4 || type == 13)) {
        if (size <= 4) {
          pending.push_back(word32(entry + 8));
        } else {
          const uint32_t at = word32(entry + 8);
          for (uint32_t k = 0; k < count && k < kMostIfds && static_cast<uint64_t>(at) + 4 * k + 4 <= bytes.size(); ++k) {
            pending.push_back(word32(at + 4 * k));
          }
        }
      }
      const bool imageData = tag == 0x0111 || tag == 0x0117 || tag == 0x0144 || tag == 0x0145 || tag == 0x0120 ||
                             tag == 0x0121 || pointer;
      if (imageData || size <= 4) continue;
      const bool notCarried = tag == 0x83BB || tag == 0x8649 || tag == 0x8773;  // IPTC, Photoshop, colour profile
      const char* kind = tag == 0x02BC ? "XMP packet" : tag == 0x8773 ? "colour profile" : notCarried ? "IPTC block" : "EXIF value";
      if (findings.Weigh(kind, size, !notCarried)) {
        for (size_t k = 0; k < 4; ++k) bytes[entry + 4 + k] = 0;
      }
    }
    const size_t next = ifd + 2 + 12 * entries;
    if (next + 4 <= bytes.size()) pending.push_back(word32(next));
  }
}

// WebP: the EXIF, XMP and colour profile chunks, removed whole (the file's size is mended).
void WalkWebp(Bytes& bytes, Findings& findings) {
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint64_t size = Little32(bytes, at + 4);
    const uint64_t padded = size + (size & 1);
    if (size > bytes.size() - at - 8) break;
    const size_t end = static_cast<size_t>(std::min<uint64_t>(at + 8 + padded, bytes.size()));
    const bool exif = StartsWith(bytes, at, end, "EXIF", 4), xmp = StartsWith(bytes, at, end, "XMP ", 4);
    if (exif || xmp || StartsWith(bytes, at, end, "ICCP", 4)) {
      if (findings.Weigh(exif ? "EXIF block" : xmp ? "XMP packet" : "colour profile", size, exif || xmp)) {
        findings.Remove(at, end);
      }
    }
    at = end;
  }
}

// JPEG 2000: the UUID boxes of EXIF, XMP and IPTC, removed whole.
void WalkJp2(const Bytes& bytes, Findings& findings) {
  static const unsigned char kXmpUuid[] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                           0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t length = Big32(bytes, at);
    size_t header = 8;
    if (length == 1) {
      if (at + 16 > bytes.size()) break;
      length = uint64_t{Big32(bytes, at + 8)} << 32 | Big32(bytes, at + 12);
      header = 16;
    } else if (length == 0) {
      length = bytes.size() - at;
    }
    if (length < header || length > bytes.size() - at) break;
    const size_t end = at + static_cast<size_t>(length);
    if (StartsWith(bytes, at + 4, end, "uuid", 4) && length >= header + 16) {
      const size_t uuid = at + header;
      const bool exif = StartsWith(bytes, uuid, end, "JpgTiffExif->JP2", 16);
      const bool xmp = std::memcmp(&bytes[uuid], kXmpUuid, 16) == 0;
      if (findings.Weigh(exif ? "EXIF block" : xmp ? "XMP packet" : "IPTC block", length - header - 16, exif || xmp)) {
        findings.Remove(at, end);
      }
    }
    at = end;
  }
}

// A JPEG's segments up to its scan: whether one may hold EXIF or XMP (APP1), a Photoshop block
// (APP13) or a comment, or the walk does not reach the scan.
bool JpegMayHoldMetadata(const Bytes& bytes) {
  for (size_t at = 2; at + 4 <= bytes.size();) {
    if (bytes[at] != 0xFF) return true;
    const unsigned char marker = bytes[at + 1];
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    if (marker == 0xE1 || marker == 0xED || marker == 0xFE) return true;
    const size_t length = static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2 || at + 2 + length > bytes.size()) return true;
    at += 2 + length;
  }
  return true;
}

// A PNG's chunks up to IEND: whether one is other than those of the pixels and their colours
// (text, eXIf, or one unknown), or the walk does not reach IEND.
bool PngMayHoldMetadata(const Bytes& bytes) {
  static const char* const kPixelChunks[] = {"IHDR", "PLTE", "IDAT", "tRNS", "gAMA", "cHRM", "sRGB", "iCCP",
                                             "sBIT", "bKGD", "pHYs", "hIST", "sPLT", "tIME", "oFFs", "pCAL",
                                             "sCAL", "acTL", "fcTL", "fdAT", "cICP", "mDCv", "cLLi"};
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = Big32(bytes, at);
    if (length > bytes.size() - at - 12) return true;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return false;
    bool pixels = false;
    for (const char* type : kPixelChunks) pixels = pixels || std::memcmp(&bytes[at + 4], type, 4) == 0;
    if (!pixels) return true;
    at += 12 + length;
  }
  return true;
}

}  // namespace

bool MayHoldCarriedMetadata(const std::vector<unsigned char>& bytes) {
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const size_t size = bytes.size();
  const auto startsWith = [&bytes, size](const char* text, size_t length) {
    return size >= length && std::memcmp(bytes.data(), text, length) == 0;
  };
  if (size >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return PngMayHoldMetadata(bytes);
  if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) return JpegMayHoldMetadata(bytes);
  const bool pnm = size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
  const bool pfm = startsWith("PF", 2) || startsWith("Pf", 2);
  const bool bmp = startsWith("BM", 2);
  const bool sunRaster = startsWith("\x59\xA6\x6A\x95", 4);
  const bool openExr = startsWith("\x76\x2F\x31\x01", 4);
  const bool radiance = startsWith("#?", 2);
  return !(pnm || pfm || bmp || sunRaster || openExr || radiance);
}

MetadataBlocks DropOversizedMetadata(std::vector<unsigned char>& bytes, size_t limit) {
  Findings findings(limit);
  static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const unsigned char kJp2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' ', '\r', '\n', 0x87, '\n'};
  const size_t size = bytes.size();
  if (size >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) {
    WalkPng(bytes, findings);
  } else if (size >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
    WalkJpeg(bytes, findings);
  } else if (size >= 8 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
    WalkTiff(bytes, findings);
  } else if (size >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(&bytes[8], "WEBP", 4) == 0) {
    WalkWebp(bytes, findings);
  } else if (size >= 12 && std::memcmp(bytes.data(), kJp2, 12) == 0) {
    WalkJp2(bytes, findings);
  }
  const bool webp = size >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0;
  MetadataBlocks blocks = findings.Finish(bytes);
  if (webp && bytes.size() != size && bytes.size() >= 8) {
    PutLittle32(bytes, 4, static_cast<uint32_t>(bytes.size() - 8));
  }
  return blocks;
}

}  // namespace decolorize

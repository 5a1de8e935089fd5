// Metadata carried with Exiv2, through the metadata plug-in, plus the two resolution records
// Exiv2 does not handle: a PNG's pHYs chunk and the density of a JPEG's JFIF header. The
// resolution is taken from EXIF when the input has it there, else from those records, and
// written to wherever the result's format keeps it. The plug-in is opened only for an input
// whose own blocks may hold metadata that is carried, and for a TIFF result, whose encoder's
// tags Exiv2 writes again with the input's.
#include "files/metadata.h"

#include "files/metadata_blocks.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "files/image_files.h"
#include "files/metadata_plugin.h"
#include "files/plugins.h"

namespace decolorize {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr unsigned char kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The resolutions carried: from 1 to a million dots per inch, far past any scanner or printer.
// Beyond them a value would wrap around in the records it is written to (EXIF's rationals in
// hundredths, a PNG's 32-bit pixels per metre, a JFIF's 16 bits, the TIFF encoder's int).
constexpr double kLeastDotsPerInch = 1;
constexpr double kMostDotsPerInch = 1e6;

std::optional<Resolution> Plausible(const Resolution& resolution) {
  const auto inRange = [](double dpi) { return dpi >= kLeastDotsPerInch && dpi <= kMostDotsPerInch; };
  if (!inRange(resolution.x) || !inRange(resolution.y)) return std::nullopt;
  return resolution;
}

uint32_t BigEndian32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void PutBigEndian32(unsigned char* bytes, uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (24 - 8 * i));
}

uint32_t Crc32(const unsigned char* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool IsPng(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

// The offset of the first chunk of the type, or 0.
size_t FindPngChunk(const std::vector<unsigned char>& bytes, const char* type) {
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const size_t length = BigEndian32(&bytes[at]);
    if (std::memcmp(&bytes[at + 4], type, 4) == 0) return at + 12 + length <= bytes.size() ? at : 0;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return 0;
    at += 12 + length;
  }
  return 0;
}

std::optional<Resolution> PngResolution(const std::vector<unsigned char>& bytes) {
  if (!IsPng(bytes)) return std::nullopt;
  const size_t at = FindPngChunk(bytes, "pHYs");
  if (at == 0 || BigEndian32(&bytes[at]) != 9 || bytes[at + 16] != 1) return std::nullopt;  // 1: per metre
  return Plausible({BigEndian32(&bytes[at + 8]) * kMetresPerInch, BigEndian32(&bytes[at + 12]) * kMetresPerInch});
}

// A pHYs chunk after the header chunk, replacing one that is there.
void SetPngResolution(std::vector<unsigned char>& bytes, const Resolution& resolution) {
  if (!IsPng(bytes) || bytes.size() < 33) return;
  if (const size_t old = FindPngChunk(bytes, "pHYs")) {
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(old), bytes.begin() + static_cast<std::ptrdiff_t>(old + 21));
  }
  unsigned char chunk[21] = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
  PutBigEndian32(chunk + 8, static_cast<uint32_t>(std::lround(resolution.x / kMetresPerInch)));
  PutBigEndian32(chunk + 12, static_cast<uint32_t>(std::lround(resolution.y / kMetresPerInch)));
  chunk[16] = 1;
  PutBigEndian32(chunk + 17, Crc32(chunk + 4, 13));
  const size_t afterHeader = 8 + 12 + BigEndian32(&bytes[8]);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(afterHeader), chunk, chunk + sizeof chunk);
}

// The offset of a JPEG's JFIF APP0 segment right after its start, or 0.
size_t JfifSegment(const std::vector<unsigned char>& bytes) {
  if (bytes.size() < 20 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF || bytes[3] != 0xE0) return 0;
  return std::memcmp(&bytes[6], "JFIF\0", 5) == 0 ? 2 : 0;
}

std::optional<Resolution> JfifResolution(const std::vector<unsigned char>& bytes) {
  const size_t at = JfifSegment(bytes);
  if (at == 0) return std::nullopt;
  const unsigned char units = bytes[at + 11];
  const double x = bytes[at + 12] << 8 | bytes[at + 13];
  const double y = bytes[at + 14] << 8 | bytes[at + 15];
  if (units == 1) return Plausible({x, y});
  if (units == 2) return Plausible({x * 2.54, y * 2.54});
  return std::nullopt;
}

void SetJfifResolution(std::vector<unsigned char>& bytes, const Resolution& resolution) {
  const size_t at = JfifSegment(bytes);
  if (at == 0) return;
  const long x = std::lround(resolution.x);
  const long y = std::lround(resolution.y);
  if (x < 1 || y < 1 || x > 0xFFFF || y > 0xFFFF) return;
  bytes[at + 11] = 1;  // dots per inch
  bytes[at + 12] = static_cast<unsigned char>(x >> 8);
  bytes[at + 13] = static_cast<unsigned char>(x & 0xFF);
  bytes[at + 14] = static_cast<unsigned char>(y >> 8);
  bytes[at + 15] = static_cast<unsigned char>(y & 0xFF);
}

// The plug-in; throws the one line about the file when it cannot be loaded: a run that would
// carry metadata fails rather than lose it.
const MetadataPlugin& LoadMetadataPlugin(const std::string& lineStart) {
  std::string whyNot;
  const auto* plugin =
      static_cast<const MetadataPlugin*>(LoadPlugin(kMetadataPluginFile, kMetadataPluginEntry, whyNot));
  if (plugin == nullptr) {
    throw IoError(lineStart + PluginNotLoaded("metadata support", "Exiv2", kMetadataPluginFile, whyNot) +
                  " (--strip converts without the metadata)");
  }
  return *plugin;
}

// A TIFF's bytes, or what Exiv2 might take for one.
bool MayBeTiff(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 2 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
}

}  // namespace

InputMetadata InputMetadata::Read(std::vector<unsigned char>&& input, const std::string& name) {
  const MetadataBlocks blocks = DropOversizedMetadata(input);
  InputMetadata metadata;
  metadata.carried_ = true;
  metadata.dropped = blocks.dropped;
  metadata.memoryNeed = blocks.keptBytes * kMetadataMemoryFactor;
  if (MayHoldCarriedMetadata(input)) {
    const std::string lineStart = "decolorize: cannot read the metadata of '" + name + "': ";
    const MetadataPlugin& plugin = LoadMetadataPlugin(lineStart);
    MetadataTagsHandle* tags = nullptr;
    int hasResolution = 0;
    Resolution exifResolution;
    PluginMessage message {};
    CheckCall(plugin.read(input.data(), input.size(), &tags, &hasResolution, &exifResolution.x, &exifResolution.y,
                          &message),
              message, lineStart);
    metadata.tags_ = std::shared_ptr<const MetadataTagsHandle>(tags, plugin.release);
    if (hasResolution != 0) metadata.resolution = Plausible(exifResolution);
  }
  if (!metadata.resolution) metadata.resolution = PngResolution(input);
  if (!metadata.resolution) metadata.resolution = JfifResolution(input);
  return metadata;
}

std::vector<unsigned char> InputMetadata::AddTo(std::vector<unsigned char> result, const std::string& name) const {
  if (!carried_) return result;
  if (tags_ || MayBeTiff(result)) {
    const std::string lineStart = "decolorize: cannot write the metadata into '" + name + "': ";
    const MetadataPlugin& plugin = LoadMetadataPlugin(lineStart);
    unsigned char* written = nullptr;
    size_t writtenSize = 0;
    PluginMessage message {};
    CheckCall(plugin.addTo(tags_.get(), result.data(), result.size(), resolution ? 1 : 0,
                           resolution ? resolution->x : 0.0, resolution ? resolution->y : 0.0, &written,
                           &writtenSize, &message),
              message, lineStart);
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(written, plugin.freeBytes);
    if (written != nullptr) result.assign(written, written + writtenSize);
  }
  if (resolution) {
    SetPngResolution(result, *resolution);
    SetJfifResolution(result, *resolution);
  }
  return result;
}

}  // namespace decolorize

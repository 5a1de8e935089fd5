// The metadata plug-in: what Exiv2 reads of an input's EXIF, XMP and comment, the part of it
// that is carried, and the result with it written in. Exports one symbol, the table of its
// calls (see files/metadata_plugin.h); nothing thrown leaves it.
#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>

#include "files/metadata_plugin.h"
#include "files/plugin/guarded_call.h"

struct decolorize::MetadataTagsHandle {
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  std::string comment;
};

namespace decolorize {
namespace {

constexpr uint16_t kUpright = 1;

// The resolution of the EXIF's main image, in dots per inch; false when it states none in
// absolute units.
bool ExifResolution(const Exiv2::ExifData& exif, double* dotsPerInchX, double* dotsPerInchY) {
  const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
  const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
  if (x == exif.end() || y == exif.end() || x->count() == 0 || y->count() == 0) return false;
  const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
  const long unitCode = unit == exif.end() || unit->count() == 0 ? 2 : unit->toLong();  // 2: inches, the default
  const double scale = unitCode == 3 ? 2.54 : 1.0;
  if (unitCode != 2 && unitCode != 3) return false;
  *dotsPerInchX = x->toFloat() * scale;
  *dotsPerInchY = y->toFloat() * scale;
  return true;
}

Exiv2::URational Rational(double value) { return {static_cast<int32_t>(std::lround(value * 100)), 100}; }

void SetExifResolution(Exiv2::ExifData& exif, double dotsPerInchX, double dotsPerInchY) {
  exif["Exif.Image.XResolution"] = Rational(dotsPerInchX);
  exif["Exif.Image.YResolution"] = Rational(dotsPerInchY);
  exif["Exif.Image.ResolutionUnit"] = uint16_t{2};
}

// The EXIF groups carried: the main image's IFD, the Exif, GPS and interoperability IFDs and
// the camera's maker note. The others describe other images of the input's file: its
// thumbnail (which is in colour), further pages (Image2, Image3), sub-images such as a raw
// file's full-size data (SubImage1 ...) and a JPEG's multi-picture index (MpfInfo), whose
// offsets point into the input. Written into a TIFF result they would become pages whose
// data lies nowhere.
bool IsCarriedGroup(const std::string& group) {
  return group == "Image" || group == "Photo" || group == "GPSInfo" || group == "Iop" ||
         Exiv2::ExifTags::isMakerGroup(group);
}

// The tags of the main image's IFD that describe the input's own pixels, their place in the
// file and its pages; the result's encoder writes its own.
bool IsPixelLayoutTag(uint16_t tag) {
  static const uint16_t kLayoutTags[] = {
      0x00FE /* NewSubfileType */, 0x00FF /* SubfileType */, 0x0100 /* ImageWidth */, 0x0101 /* ImageLength */,
      0x0102 /* BitsPerSample */, 0x0103 /* Compression */, 0x0106 /* PhotometricInterpretation */,
      0x0107 /* Threshholding */, 0x0108 /* CellWidth */, 0x0109 /* CellLength */, 0x010A /* FillOrder */,
      0x0111 /* StripOffsets */, 0x0115 /* SamplesPerPixel */, 0x0116 /* RowsPerStrip */,
      0x0117 /* StripByteCounts */, 0x0118 /* MinSampleValue */, 0x0119 /* MaxSampleValue */,
      0x011C /* PlanarConfiguration */, 0x0122 /* GrayResponseUnit */, 0x0123 /* GrayResponseCurve */,
      0x0124 /* T4Options */, 0x0125 /* T6Options */, 0x0129 /* PageNumber */, 0x012D /* TransferFunction */,
      0x013D /* Predictor */, 0x0140 /* ColorMap */, 0x0142 /* TileWidth */, 0x0143 /* TileLength */,
      0x0144 /* TileOffsets */, 0x0145 /* TileByteCounts */, 0x014A /* SubIFDs */, 0x014C /* InkSet */,
      0x0152 /* ExtraSamples */, 0x0153 /* SampleFormat */, 0x0154 /* SMinSampleValue */,
      0x0155 /* SMaxSampleValue */, 0x015B /* JPEGTables */, 0x0200 /* JPEGProc */,
      0x0201 /* JPEGInterchangeFormat */, 0x0202 /* JPEGInterchangeFormatLength */, 0x0211 /* YCbCrCoefficients */,
      0x0212 /* YCbCrSubSampling */, 0x0213 /* YCbCrPositioning */, 0x0214 /* ReferenceBlackWhite */,
      0x8773 /* InterColorProfile */};
  for (const uint16_t layoutTag : kLayoutTags) {
    if (tag == layoutTag) return true;
  }
  // The DNG tags describe raw sensor data (its levels, colour matrices and profiles); a TIFF
  // result that kept DNGVersion would claim to be a raw file.
  return (tag >= 0xC612 && tag <= 0xC7EE) || (tag >= 0xCD2D && tag <= 0xCD3B);
}

// The same for the Exif IFD: the pixel size and colour space of the input.
bool IsPixelDescriptionTag(uint16_t tag) {
  return tag == 0xA002 /* PixelXDimension */ || tag == 0xA003 /* PixelYDimension */ || tag == 0xA001 /* ColorSpace */;
}

constexpr uint16_t kOrientationTag = 0x0112;

// What is carried of the input's EXIF: everything of the carried groups but what describes the
// input's own pixels and their place in the file. Each entry comes once (a file may hold a tag
// twice, in one IFD or in two EXIF blocks), the first as Exiv2 read it, and an orientation,
// wherever it is, says upright.
Exiv2::ExifData CarriedExif(const Exiv2::ExifData& input) {
  Exiv2::ExifData exif;
  std::set<std::string> seen;
  for (const Exiv2::Exifdatum& datum : input) {
    const std::string group = datum.groupName();
    if (!IsCarriedGroup(group)) continue;
    if (group == "Image" && IsPixelLayoutTag(datum.tag())) continue;
    if (group == "Photo" && IsPixelDescriptionTag(datum.tag())) continue;
    if (datum.count() == 0 || !seen.insert(datum.key()).second) continue;  // an empty value carries nothing
    exif.add(datum);
  }
  for (Exiv2::Exifdatum& datum : exif) {
    // A new value of the tag's own type: the input's may be of any type (text, say), which
    // readers would take as something else than upright.
    if (datum.tag() == kOrientationTag && datum.groupName() == "Image") datum = static_cast<uint16_t>(kUpright);
  }
  return exif;
}

// Exiv2 prints its warnings to standard error and its XMP toolkit must be set up once before
// it is used from several threads.
void PrepareExiv2() {
  static std::once_flag prepared;
  std::call_once(prepared, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

void ReadTags(const unsigned char* bytes, size_t size, MetadataTagsHandle& tags, int* hasResolution,
              double* dotsPerInchX, double* dotsPerInchY) {
  PrepareExiv2();
  try {
    const auto source = Exiv2::ImageFactory::open(bytes, static_cast<long>(size));
    source->readMetadata();
    tags.exif = source->exifData();
    tags.xmp = source->xmpData();
    tags.comment = source->comment();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Unknown to Exiv2 or unreadable: only the resolution records can be carried.
  }
  *hasResolution = ExifResolution(tags.exif, dotsPerInchX, dotsPerInchY) ? 1 : 0;
  tags.exif = CarriedExif(tags.exif);
  // XMP may repeat the orientation, and some readers take it from there.
  const auto xmpOrientation = tags.xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
  if (xmpOrientation != tags.xmp.end()) xmpOrientation->setValue(std::to_string(kUpright));
}

// The result with the tags written in, in *written; left null when it stays as it is.
void WriteTags(const MetadataTagsHandle& tags, const unsigned char* result, size_t size, int hasResolution,
               double dotsPerInchX, double dotsPerInchY, unsigned char** written, size_t* writtenSize) {
  PrepareExiv2();
  Exiv2::ExifData exif = tags.exif;
  try {
    const auto target = Exiv2::ImageFactory::open(result, static_cast<long>(size));
    target->readMetadata();
    if (hasResolution != 0 && !exif.empty()) SetExifResolution(exif, dotsPerInchX, dotsPerInchY);
    if (target->imageType() == Exiv2::ImageType::tiff) {
      // The encoder's own tags stay; the input's are added to them.
      Exiv2::ExifData merged = target->exifData();
      for (const Exiv2::Exifdatum& datum : exif) merged[datum.key()] = datum.value();
      exif = merged;
    }
    if (!exif.empty() || !tags.xmp.empty() || !tags.comment.empty()) {
      const auto writable = [&target](Exiv2::MetadataId id) {
        return target->checkMode(id) == Exiv2::amWrite || target->checkMode(id) == Exiv2::amReadWrite;
      };
      if (writable(Exiv2::mdExif)) target->setExifData(exif);
      if (writable(Exiv2::mdXmp)) target->setXmpData(tags.xmp);
      if (writable(Exiv2::mdComment)) target->setComment(tags.comment);
      target->writeMetadata();
      Exiv2::BasicIo& io = target->io();
      io.open();
      io.seek(0, Exiv2::BasicIo::beg);
      const Exiv2::DataBuf bytes = io.read(static_cast<long>(io.size()));
      io.close();
      // What Exiv2 wrote must read back: from tags it read but cannot encode, it may write a
      // block that no reader takes, and then the result goes without metadata.
      if (bytes.size_ > 0) {
        Exiv2::ImageFactory::open(bytes.pData_, bytes.size_)->readMetadata();
        auto* copy = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(bytes.size_)));
        if (copy == nullptr) throw std::bad_alloc();
        std::memcpy(copy, bytes.pData_, static_cast<size_t>(bytes.size_));
        *written = copy;
        *writtenSize = static_cast<size_t>(bytes.size_);
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A format Exiv2 cannot write, or a write it refused: the result stays as it was encoded.
  }
}

int Read(const unsigned char* bytes, size_t size, MetadataTagsHandle** tags, int* hasResolution,
         double* dotsPerInchX, double* dotsPerInchY, PluginMessage* message) {
  *tags = nullptr;
  *hasResolution = 0;
  return GuardedCall(message, [&] {
    auto* read = new MetadataTagsHandle();
    try {
      ReadTags(bytes, size, *read, hasResolution, dotsPerInchX, dotsPerInchY);
    } catch (...) {
      delete read;
      throw;
    }
    *tags = read;
  });
}

void Release(MetadataTagsHandle* tags) { delete tags; }

int AddTo(const MetadataTagsHandle* tags, const unsigned char* result, size_t size, int hasResolution,
          double dotsPerInchX, double dotsPerInchY, unsigned char** written, size_t* writtenSize,
          PluginMessage* message) {
  *written = nullptr;
  *writtenSize = 0;
  return GuardedCall(message, [&] {
    static const MetadataTagsHandle kNone;
    WriteTags(tags != nullptr ? *tags : kNone, result, size, hasResolution, dotsPerInchX, dotsPerInchY, written,
              writtenSize);
  });
}

void FreeBytes(unsigned char* bytes) { std::free(bytes); }

const MetadataPlugin kPlugin = {Read, Release, AddTo, FreeBytes};

}  // namespace
}  // namespace decolorize

extern "C" __attribute__((visibility("default"))) const void* decolorize_metadata_v1() { return &decolorize::kPlugin; }

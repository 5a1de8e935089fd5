// Metadata from input to result through the built program: resolution, a comment, EXIF with
// the orientation made upright and XMP, on PNG, JPEG and TIFF; none with --strip; never a
// colour profile.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/metadata_files.h"
#include "tests/run_tool.h"
#include "tests/test_files.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

// The program's exit status; what it printed goes with the run.
int RunQuietly(const std::vector<std::string>& arguments, const fs::path& cwd) { return RunTool(arguments, cwd).status; }

// What the tests put into an input and look for in its result.
struct Tags {
  double dpi = 0;
  std::string comment;      // the file's own comment (JPEG, PNG)
  std::string description;  // Exif.Image.ImageDescription
  long orientation = 0;
  std::string xmpTitle;
  bool icc = false;
};

Tags ReadTags(const fs::path& path) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  Tags tags;
  const Exiv2::ExifData& exif = image->exifData();
  const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
  if (x != exif.end()) tags.dpi = x->toFloat();
  const auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
  if (description != exif.end()) tags.description = description->toString();
  const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
  if (orientation != exif.end()) tags.orientation = orientation->toLong();
  const auto title = image->xmpData().findKey(Exiv2::XmpKey("Xmp.dc.title"));
  if (title != image->xmpData().end()) tags.xmpTitle = title->toString();
  if (image->checkMode(Exiv2::mdComment) != Exiv2::amNone) tags.comment = image->comment();
  tags.icc = image->iccProfileDefined();
  return tags;
}

// The 4-byte big-endian word at offset.
uint32_t WordAt(const std::string& bytes, size_t offset) {
  uint32_t word = 0;
  for (size_t i = 0; i < 4; ++i) word = word << 8 | static_cast<unsigned char>(bytes[offset + i]);
  return word;
}

class MetadataTest : public testing::Test {
 protected:
  void SetUp() override { Exiv2::XmpParser::initialize(); }

  // An image with 300 dpi, a comment where the format has one, a description, an upright
  // turn (orientation 1 on the pixels as stored: OpenCV would turn any other) and a title,
  // and a colour profile.
  void WriteTaggedImage(const std::string& name) {
    const fs::path path = folder_ / name;
    // Exiv2 leaves a TIFF's resolution tags to the encoder.
    const std::vector<int> tiffResolution = {cv::IMWRITE_TIFF_RESUNIT, 2, cv::IMWRITE_TIFF_XDPI, 300,
                                             cv::IMWRITE_TIFF_YDPI, 300};
    ASSERT_TRUE(cv::imwrite(path.string(), ColourfulImage(48, 40), path.extension() == ".tif" ? tiffResolution : std::vector<int>()));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    exif["Exif.Image.XResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.YResolution"] = Exiv2::URational(300, 1);
    exif["Exif.Image.ResolutionUnit"] = uint16_t{2};
    exif["Exif.Image.ImageDescription"] = "a chart of colours";
    exif["Exif.Image.Orientation"] = uint16_t{1};
    image->setExifData(exif);
    Exiv2::XmpData xmp;
    xmp["Xmp.dc.title"] = "Colour chart";
    image->setXmpData(xmp);
    if (image->checkMode(Exiv2::mdComment) == Exiv2::amReadWrite) image->setComment("scanned at the office");
    const std::vector<Exiv2::byte> profile(200, 7);
    Exiv2::DataBuf icc(profile.data(), static_cast<long>(profile.size()));
    if (image->checkMode(Exiv2::mdIccProfile) == Exiv2::amReadWrite) image->setIccProfile(icc, false);
    image->writeMetadata();
  }

  TemporaryFolder temporary_{"decolorize-meta"};
  const fs::path folder_ = temporary_.Path();
};

TEST_F(MetadataTest, ResolutionCommentExifAndXmpAreCarriedAndTheProfileIsNot) {
  const struct {
    const char* input;
    const char* result;
    bool hasComment;
  } kCases[] = {{"in.png", "in_result.png", true}, {"in.jpg", "in_result.jpg", true}, {"in.tif", "in_result.tif", false},
                {"in.jpg", "in_result.png", true}, {"in.png", "in_result.tif", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.input) + " -> " + c.result);
    WriteTaggedImage(c.input);
    ASSERT_EQ(RunQuietly({c.input, "-o", c.result}, folder_), 0);
    const Tags tags = ReadTags(folder_ / c.result);
    EXPECT_NEAR(tags.dpi, 300.0, 0.01);
    EXPECT_EQ(tags.description, "a chart of colours");
    EXPECT_EQ(tags.orientation, 1);
    EXPECT_EQ(tags.xmpTitle, "lang=\"x-default\" Colour chart");
    if (c.hasComment) {
      EXPECT_EQ(tags.comment, "scanned at the office");
    }
    EXPECT_FALSE(tags.icc);
    EXPECT_EQ(cv::imread((folder_ / c.result).string(), cv::IMREAD_UNCHANGED).type(), CV_8UC1);

    ASSERT_EQ(RunQuietly({"--strip", c.input, "-o", c.result}, folder_), 0);
    const Tags stripped = ReadTags(folder_ / c.result);
    EXPECT_EQ(stripped.description, "");
    EXPECT_EQ(stripped.xmpTitle, "");
    EXPECT_EQ(stripped.comment, "");
    fs::remove(folder_ / c.input);
    fs::remove(folder_ / c.result);
  }
}

// A photo that EXIF says is to be shown turned is decoded turned; its result says upright.
TEST_F(MetadataTest, OrientationIsResetSinceThePixelsAreTurned) {
  WriteTaggedImage("turned.jpg");
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open((folder_ / "turned.jpg").string());
  image->readMetadata();
  image->exifData()["Exif.Image.Orientation"] = uint16_t{6};  // a quarter turn clockwise
  image->writeMetadata();
  ASSERT_EQ(RunQuietly({"turned.jpg"}, folder_), 0);
  EXPECT_EQ(ReadTags(folder_ / "turned_result.jpg").orientation, 1);
  EXPECT_EQ(cv::imread((folder_ / "turned_result.jpg").string()).size(), cv::Size(40, 48));
}

// Every orientation entry of a result's EXIF, as Exiv2 lists them (a tag twice in an IFD, or
// in two EXIF blocks, is listed twice); one that is not a SHORT counts as -1.
std::vector<long> OrientationsOf(const fs::path& path) {
  Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
  image->readMetadata();
  std::vector<long> orientations;
  for (const Exiv2::Exifdatum& datum : image->exifData()) {
    if (datum.tag() != 0x0112 || datum.groupName() != "Image") continue;
    orientations.push_back(datum.typeId() == Exiv2::unsignedShort ? datum.toLong() : -1);
  }
  return orientations;
}

// An orientation given twice, in one IFD or in two EXIF blocks of the file, or given as text,
// is given once in the result, upright and as a SHORT, whatever the result's format; the
// pixels are turned as OpenCV turns them.
TEST_F(MetadataTest, AnOrientationGivenTwiceComesOnceAndUpright) {
  using crafted::ExifBlock;
  const cv::Mat image = ColourfulImage(64, 48);
  const std::string turned = ExifBlock({{0x0112, 6}}, "turned");
  const std::string twiceInOneIfd = ExifBlock({{0x0112, 6}, {0x0112, 6}}, "turned");
  const std::string asText = ExifBlock({{0x0112, 6, true}}, "turned");
  const struct {
    const char* name;
    std::string bytes;
  } kInputs[] = {
      {"ifd.png", crafted::PngWith(image, {crafted::PngChunk("eXIf", twiceInOneIfd)})},
      {"chunks.png", crafted::PngWith(image, {crafted::PngChunk("eXIf", turned), crafted::PngChunk("eXIf", turned)})},
      {"ifd.jpg", crafted::JpegWith(image, {twiceInOneIfd})},
      {"segments.jpg", crafted::JpegWith(image, {turned, turned})},
      {"chunks.webp", crafted::WebpWith(image, {turned, turned})},
      {"boxes.jp2", crafted::Jp2With(image, {turned, turned})},
      {"text.png", crafted::PngWith(image, {crafted::PngChunk("eXIf", asText)})},
      {"text.jp2", crafted::Jp2With(image, {asText})},
  };
  for (const auto& input : kInputs) {
    WriteFile(folder_ / input.name, input.bytes);
    const cv::Size decoded = cv::imread((folder_ / input.name).string()).size();
    ASSERT_FALSE(decoded.empty()) << input.name;
    for (const char* extension : {".png", ".jpg", ".tif", ".webp"}) {
      SCOPED_TRACE(std::string(input.name) + " -> " + extension);
      const std::string result = std::string("out") + extension;
      ASSERT_EQ(RunQuietly({input.name, "-o", result}, folder_), 0);
      EXPECT_EQ(OrientationsOf(folder_ / result), std::vector<long>{1});
      EXPECT_EQ(cv::imread((folder_ / result).string()).size(), decoded);
      fs::remove(folder_ / result);
    }
  }
  // A second eXIf chunk is metadata passed over, not damage, even under --strict.
  EXPECT_EQ(RunQuietly({"--strict", "chunks.png", "-o", "strict.png"}, folder_), 0);
}

// The input's own layout stays behind: one page of a TIFF of three pages, with a DNG's
// raw-data tags and its sub-image, gives a TIFF result of one valid page (as libtiff's own
// tool reads it) with the input's description, and no trace of a second image.
TEST_F(MetadataTest, ATiffOfSeveralPagesGivesAValidTiffOfThePageConverted) {
  std::vector<cv::Mat> pages;
  for (int page = 0; page < 3; ++page) pages.push_back(ColourfulImage(48, 40 + 8 * page));
  ASSERT_TRUE(cv::imwritemulti((folder_ / "pages.tif").string(), pages));
  {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open((folder_ / "pages.tif").string());
    image->readMetadata();
    image->exifData()["Exif.Image.DNGVersion"] = Exiv2::byte{1};
    image->exifData()["Exif.Image.ImageDescription"] = "three pages";
    image->writeMetadata();
  }
  for (const char* result : {"one.tif", "one.png"}) {
    SCOPED_TRACE(result);
    ASSERT_EQ(RunQuietly({"pages.tif", "--page", "1", "-o", result}, folder_), 0);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open((folder_ / result).string());
    image->readMetadata();
    std::set<std::string> groups;
    for (const Exiv2::Exifdatum& datum : image->exifData()) groups.insert(datum.groupName());
    EXPECT_EQ(groups, std::set<std::string>{"Image"});
    const Exiv2::ExifData& exif = image->exifData();
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.DNGVersion")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Image.PageNumber")), exif.end());
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription")), exif.end());
  }
  const std::string command = "tiffinfo '" + (folder_ / "one.tif").string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string said;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) said.append(buffer, got);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 0) << said;
  size_t directories = 0;
  for (size_t at = said.find("TIFF Directory"); at != std::string::npos; at = said.find("TIFF Directory", at + 1)) {
    ++directories;
  }
  EXPECT_EQ(directories, 1u) << said;
  EXPECT_EQ(said.find("Image Length: 40"), said.find("Image Length: ")) << said;
}

// A block of metadata larger than the limit of 4 MiB is left behind with one line naming the
// file and the block, in every format that holds one; the rest of the metadata is carried.
TEST_F(MetadataTest, AnXmpPacketOfMoreThanFourMebibytesIsLeftBehindWithOneLine) {
  const std::string words(5 << 20, 'w');
  for (const char* name : {"big.png", "big.tif", "big.webp", "big.jp2"}) {
    SCOPED_TRACE(name);
    const fs::path path = folder_ / name;
    ASSERT_TRUE(cv::imwrite(path.string(), ColourfulImage(64, 48)));
    {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.string());
      image->readMetadata();
      image->exifData()["Exif.Image.ImageDescription"] = "a chart of colours";
      Exiv2::XmpData xmp;
      xmp["Xmp.dc.description"] = words;
      image->setXmpData(xmp);
      image->writeMetadata();
    }
    for (const char* result : {"out.png", "out.tif"}) {
      const ToolRun run = RunTool({"--strict", name, "-o", result}, folder_);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err, std::string("decolorize: '") + name + "': its XMP packet of 5.2 MB is not carried (a block " +
                               "of metadata may take 4 MiB at most)\n");
      const Tags tags = ReadTags(folder_ / result);
      EXPECT_EQ(tags.description, "a chart of colours");
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open((folder_ / result).string());
      image->readMetadata();
      EXPECT_TRUE(image->xmpData().empty());
    }
  }
}

// libpng passes over text chunks beyond its own limits (8 MB, 1000 chunks) and says so; the
// file is not damaged for that, and --strict takes it. The packet is over the metadata limit.
TEST_F(MetadataTest, PngTextBeyondLibpngsLimitsIsNoDamage) {
  const cv::Mat image = ColourfulImage(64, 48);
  const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(9 << 20, ' ') + "</x:xmpmeta>";
  std::vector<std::string> notes;
  for (int i = 0; i < 20000; ++i) notes.push_back(crafted::PngChunk("tEXt", "Note" + std::string(1, '\0') + std::to_string(i)));
  const struct {
    const char* name;
    std::string bytes;
    std::string said;
  } kCases[] = {
      {"packet.png", crafted::PngWith(image, {crafted::PngTextChunk("XML:com.adobe.xmp", packet)}),
       "decolorize: 'packet.png': its XMP packet of 9.4 MB is not carried (a block of metadata may take 4 MiB at most)\n"},
      {"notes.png", crafted::PngWith(image, notes), ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(folder_ / c.name, c.bytes);
    const ToolRun run = RunTool({"--strict", c.name, "-o", "out.png"}, folder_);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, c.said);
    EXPECT_EQ(cv::imread((folder_ / "out.png").string()).size(), image.size());
  }
}

// A resolution beyond any device's (here the most a PNG can state, 109 million dots per inch)
// is not carried, rather than wrapped around in the records it would be written to.
TEST_F(MetadataTest, AnAbsurdResolutionIsNotCarried) {
  std::string phys;
  crafted::PutBig32(phys, 0xFFFFFFFFu);
  crafted::PutBig32(phys, 0xFFFFFFFFu);
  phys += '\x01';  // per metre
  WriteFile(folder_ / "dense.png", crafted::PngWith(ColourfulImage(64, 48), {crafted::PngChunk("pHYs", phys),
                                                                            crafted::PngChunk("eXIf", crafted::ExifBlock({}, "dense"))}));
  for (const char* result : {"out.png", "out.tif"}) {
    SCOPED_TRACE(result);
    ASSERT_EQ(RunQuietly({"dense.png", "-o", result}, folder_), 0);
    const Tags tags = ReadTags(folder_ / result);
    EXPECT_EQ(tags.description, "dense");
    EXPECT_EQ(tags.dpi, 0);
    EXPECT_EQ(ReadFile(folder_ / result).find("pHYs"), std::string::npos);
  }
}

// The resolution records that applications read besides EXIF: a PNG's pHYs chunk and a
// JPEG's JFIF density, from one to the other.
TEST_F(MetadataTest, PngAndJfifResolutionRecordsAreCarried) {
  WriteTaggedImage("in.jpg");
  ASSERT_EQ(RunQuietly({"in.jpg", "-o", "out.png"}, folder_), 0);
  const std::string png = ReadFile(folder_ / "out.png");
  const size_t at = png.find("pHYs");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(WordAt(png, at + 4), 11811u);  // pixels per metre at 300 dpi
  EXPECT_EQ(WordAt(png, at + 8), 11811u);
  EXPECT_EQ(png[at + 12], 1);

  // A PNG with only a pHYs chunk (no EXIF) gives a JPEG with that density in its JFIF header.
  ASSERT_EQ(RunQuietly({"--strip", "in.jpg", "-o", "plain.png"}, folder_), 0);
  std::string plain = ReadFile(folder_ / "plain.png");
  ASSERT_EQ(plain.find("pHYs"), std::string::npos);
  std::string chunk("\0\0\0\x09pHYs\0\0\x2e\x23\0\0\x2e\x23\x01", 21 - 4);  // 11811 per metre
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 4; i < chunk.size(); ++i) {
    crc ^= static_cast<unsigned char>(chunk[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc = ~crc;
  for (int i = 0; i < 4; ++i) chunk += static_cast<char>(crc >> (24 - 8 * i));
  plain.insert(8 + 12 + WordAt(plain, 8), chunk);  // after the header chunk
  WriteFile(folder_ / "dense.png", plain);
  ASSERT_FALSE(cv::imread((folder_ / "dense.png").string()).empty());
  ASSERT_EQ(RunQuietly({"dense.png", "-o", "dense.jpg"}, folder_), 0);
  const std::string jpeg = ReadFile(folder_ / "dense.jpg");
  ASSERT_EQ(jpeg.compare(6, 5, std::string("JFIF\0", 5)), 0);
  EXPECT_EQ(jpeg[13], 1);  // dots per inch
  EXPECT_EQ(static_cast<unsigned char>(jpeg[14]) << 8 | static_cast<unsigned char>(jpeg[15]), 300);
}

}  // namespace
}  // namespace decolorize

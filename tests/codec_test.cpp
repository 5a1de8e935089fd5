// The JPEG and PNG codecs of the image-file layer against OpenCV's: every kind of file is
// generated here, decoded by both, and must give the same pixels to the bit; a JPEG cut short
// decodes as OpenCV's file read decodes it; results are written byte for byte as OpenCV
// writes them, or for a large grey PNG, to the same pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "files/image_files.h"
#include "files/sample_conversions.h"
#include "tests/test_files.h"
#include "tests/test_images.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

// A JPEG as libjpeg writes it with the given colour spaces, sampling and coding.
struct JpegKind {
  const char* name;
  J_COLOR_SPACE input;   // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  J_COLOR_SPACE stored;  // JCS_YCbCr, JCS_GRAYSCALE, JCS_RGB, JCS_CMYK or JCS_YCCK
  int h0, v0;            // sampling of the first component (the others 1 x 1)
  bool progressive;
  int restartRows;
  bool arithmetic;
  int orientation;  // 0: no EXIF
  bool adobeInverted = false;
};

// An EXIF APP1 segment with the orientation as its one entry, little- or big-endian.
std::vector<unsigned char> ExifWithOrientation(int orientation, bool bigEndian) {
  std::vector<unsigned char> exif = {'E', 'x', 'i', 'f', 0, 0};
  auto u16 = [&](unsigned v) {
    if (bigEndian) {
      exif.push_back(static_cast<unsigned char>(v >> 8));
      exif.push_back(static_cast<unsigned char>(v));
    } else {
      exif.push_back(static_cast<unsigned char>(v));
      exif.push_back(static_cast<unsigned char>(v >> 8));
    }
  };
  auto u32 = [&](unsigned v) {
    if (bigEndian) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    } else {
      u16(v & 0xFFFF);
      u16(v >> 16);
    }
  };
  exif.push_back(bigEndian ? 'M' : 'I');
  exif.push_back(bigEndian ? 'M' : 'I');
  u16(0x2A);
  u32(8);
  u16(1);
  u16(0x0112);  // orientation
  u16(3);       // SHORT
  u32(1);
  u16(static_cast<unsigned>(orientation));
  u16(0);
  u32(0);  // no next directory
  return exif;
}

std::vector<unsigned char> WriteJpeg(const cv::Mat& bgr, const JpegKind& kind, int quality = 88) {
  jpeg_compress_struct info {};
  jpeg_error_mgr errors {};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(bgr.cols);
  info.image_height = static_cast<JDIMENSION>(bgr.rows);
  const int components = kind.input == JCS_GRAYSCALE ? 1 : kind.input == JCS_CMYK ? 4 : 3;
  info.input_components = components;
  info.in_color_space = kind.input;
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, kind.stored);
  jpeg_set_quality(&info, quality, TRUE);
  info.comp_info[0].h_samp_factor = kind.h0;
  info.comp_info[0].v_samp_factor = kind.v0;
  for (int i = 1; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  if (kind.progressive) jpeg_simple_progression(&info);
  info.restart_in_rows = kind.restartRows;
  info.arith_code = kind.arithmetic ? TRUE : FALSE;
  if (kind.adobeInverted) info.write_Adobe_marker = TRUE;
  jpeg_start_compress(&info, TRUE);
  if (kind.orientation > 0) {
    const std::vector<unsigned char> exif = ExifWithOrientation(kind.orientation, kind.orientation % 2 == 0);
    jpeg_write_marker(&info, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
  }
  std::vector<unsigned char> row(static_cast<size_t>(bgr.cols) * components);
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const cv::Vec3b p = in[x];
      unsigned char* out = row.data() + static_cast<size_t>(x) * components;
      if (components == 1) {
        out[0] = p[1];
      } else if (components == 3) {
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
      } else {
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = static_cast<unsigned char>((x * 7 + y * 3) & 0xFF);
      }
    }
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<unsigned char> bytes(buffer, buffer + size);
  free(buffer);
  return bytes;
}

// What both decoders give must be the same image, to the byte.
void ExpectSamePixels(const cv::Mat& ours, const cv::Mat& theirs) {
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(ours.type(), CV_8UC3);
  ASSERT_EQ(theirs.type(), CV_8UC3);
  ASSERT_EQ(ours.size(), theirs.size());
  cv::Mat differs;
  cv::compare(ours.reshape(1), theirs.reshape(1), differs, cv::CMP_NE);
  EXPECT_EQ(cv::countNonZero(differs), 0);
}

// A whole file decodes, without a word about damage, to what cv::imdecode gives.
void ExpectDecodedAsOpenCvDecodes(const std::vector<unsigned char>& bytes, const std::string& name) {
  std::string said;
  const cv::Mat ours = MatOf(DecodeColorImage(bytes, name, &said));
  EXPECT_EQ(said, "");
  ExpectSamePixels(ours, cv::imdecode(bytes, cv::IMREAD_COLOR));
}

TEST(CodecTest, JpegDecodesAsOpenCvDecodesIt) {
  const JpegKind kKinds[] = {
      {"baseline 4:2:0", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 0},
      {"baseline 4:2:2", JCS_RGB, JCS_YCbCr, 2, 1, false, 0, false, 0},
      {"baseline 4:4:0", JCS_RGB, JCS_YCbCr, 1, 2, false, 0, false, 0},
      {"baseline 4:4:4", JCS_RGB, JCS_YCbCr, 1, 1, false, 0, false, 0},
      {"4:1:1", JCS_RGB, JCS_YCbCr, 4, 1, false, 0, false, 0},
      {"progressive 4:2:0", JCS_RGB, JCS_YCbCr, 2, 2, true, 0, false, 0},
      {"progressive 4:4:4", JCS_RGB, JCS_YCbCr, 1, 1, true, 0, false, 0},
      {"restart markers", JCS_RGB, JCS_YCbCr, 2, 2, false, 1, false, 0},
      {"progressive with restart markers", JCS_RGB, JCS_YCbCr, 2, 1, true, 2, false, 0},
      {"arithmetic coding", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, true, 0},
      {"grey", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1, false, 0, false, 0},
      {"progressive grey", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1, true, 0, false, 0},
      {"RGB stored as RGB", JCS_RGB, JCS_RGB, 1, 1, false, 0, false, 0},
      {"CMYK", JCS_CMYK, JCS_CMYK, 1, 1, false, 0, false, 0},
      {"YCCK", JCS_CMYK, JCS_YCCK, 2, 2, false, 0, false, 0},
      {"progressive YCCK", JCS_CMYK, JCS_YCCK, 1, 1, true, 0, false, 0},
      {"orientation 1", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 1},
      {"orientation 2", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 2},
      {"orientation 3", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 3},
      {"orientation 4", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 4},
      {"orientation 5", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 5},
      {"orientation 6", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 6},
      {"orientation 7", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 7},
      {"orientation 8", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 8},
      {"orientation 9 (none)", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 9},
      {"grey, orientation 6", JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1, true, 0, false, 6},
  };
  // Odd sides, so that the last blocks of rows and columns are partial.
  const cv::Mat photo = PhotoLikeImage(83, 61);
  for (const JpegKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    ExpectDecodedAsOpenCvDecodes(WriteJpeg(photo, kind), "kind.jpg");
  }
}

// A decoded image large enough for large pages lies in the conversion's kind of buffer, on a
// large-page boundary; a copy shares it and keeps it when the first lets go (the sanitizer
// build sees every buffer freed once).
TEST(CodecTest, DecodedImagesLieInLargePageBuffers) {
  constexpr uintptr_t kLargePage = uintptr_t{1} << 21;
  const cv::Mat photo = PhotoLikeImage(1200, 900);  // 3.2 MB of pixels
  std::vector<unsigned char> jpeg;
  std::vector<unsigned char> png;
  ASSERT_TRUE(cv::imencode(".jpg", photo, jpeg));
  ASSERT_TRUE(cv::imencode(".png", photo, png));
  for (const auto* bytes : {&jpeg, &png}) {
    SCOPED_TRACE(bytes == &jpeg ? "JPEG" : "PNG");
    Image image = DecodeColorImage(*bytes, "large");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(image.data) % kLargePage, 0u);
    const cv::Mat expected = cv::imdecode(*bytes, cv::IMREAD_COLOR);
    const Image shared = image;
    image.release();
    ExpectSamePixels(MatOf(shared), expected);
  }
}

// A JPEG cut short or with damaged data decodes as OpenCV decodes the file: what the decoder
// gives for missing data (grey) where OpenCV's decode from memory repeats the last row.
TEST(CodecTest, DamagedJpegDecodesAsTheFileRead) {
  TemporaryFolder folder("decolorize-codec");
  const cv::Mat photo = PhotoLikeImage(96, 80);
  const JpegKind baseline = {"baseline", JCS_RGB, JCS_YCbCr, 2, 2, false, 0, false, 0};
  const JpegKind progressive = {"progressive", JCS_RGB, JCS_YCbCr, 2, 2, true, 0, false, 0};
  const std::vector<unsigned char> plain = WriteJpeg(photo, baseline);
  const std::vector<unsigned char> layered = WriteJpeg(photo, progressive);
  std::vector<unsigned char> corrupt = plain;
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 30; ++i) corrupt[i] = 0x5A;
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } kCases[] = {
      {"baseline cut in half", {plain.begin(), plain.begin() + static_cast<long>(plain.size() / 2)}},
      {"baseline without its end marker", {plain.begin(), plain.end() - 2}},
      {"progressive cut at two thirds", {layered.begin(), layered.begin() + static_cast<long>(layered.size() * 2 / 3)}},
      {"corrupt data", corrupt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.Path() / "damaged.jpg";
    WriteFile(path, std::string(c.bytes.begin(), c.bytes.end()));
    std::string said;
    const cv::Mat ours = MatOf(DecodeColorImage(c.bytes, path.string(), &said));
    if (c.bytes.size() < plain.size()) {
      EXPECT_NE(said, "") << "the decoder's warning";
    }
    ExpectSamePixels(ours, cv::imread(path.string(), cv::IMREAD_COLOR));
  }
  // The missing half of the cut baseline JPEG is the decoder's mid grey, not the last row
  // repeated.
  const std::vector<unsigned char> half(plain.begin(), plain.begin() + static_cast<long>(plain.size() / 2));
  const cv::Mat ours = MatOf(DecodeColorImage(half, "half.jpg"));
  EXPECT_EQ(ours.at<cv::Vec3b>(ours.rows - 1, ours.cols / 2), cv::Vec3b(128, 128, 128));
}

// A PNG as libpng writes it: colour type, bit depth, palette with or without transparency,
// interlacing.
struct PngKind {
  const char* name;
  int colourType;
  int bitDepth;
  bool transparency;  // tRNS: per palette entry, or one grey / RGB value
  bool interlaced;
  int orientation;  // 0: no eXIf chunk
  int secondOrientation = 0;  // a second eXIf chunk, before the image data, where not 0
};

std::vector<unsigned char> WritePng(const cv::Mat& bgr, const PngKind& kind) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<unsigned char> bytes;
  png_set_write_fn(
      png, &bytes,
      [](png_structp p, png_bytep data, size_t size) {
        auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
        out->insert(out->end(), data, data + size);
      },
      nullptr);
  const int width = bgr.cols, height = bgr.rows;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), kind.bitDepth,
               kind.colourType, kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  const int levels = 1 << std::min(kind.bitDepth, 8);
  std::vector<png_color> palette;
  if (kind.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < levels; ++i) {
      palette.push_back(png_color{static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                                  static_cast<png_byte>(i * 91)});
    }
    png_set_PLTE(png, info, palette.data(), levels);
  }
  std::vector<png_byte> alphas(static_cast<size_t>(levels));
  for (int i = 0; i < levels; ++i) alphas[static_cast<size_t>(i)] = static_cast<png_byte>(i * 53);
  png_color_16 transparent {};
  transparent.gray = 1;
  transparent.red = 10, transparent.green = 20, transparent.blue = 30;
  if (kind.transparency) {
    png_set_tRNS(png, info, alphas.data(), kind.colourType == PNG_COLOR_TYPE_PALETTE ? levels : 0, &transparent);
  }
  std::vector<png_byte> exif;
  if (kind.orientation > 0) {
    const std::vector<unsigned char> segment = ExifWithOrientation(kind.orientation, false);
    exif.assign(segment.begin() + 6, segment.end());
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
  }
  png_write_info(png, info);
  if (kind.secondOrientation > 0) {
    const std::vector<unsigned char> segment = ExifWithOrientation(kind.secondOrientation, false);
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("eXIf"), segment.data() + 6, segment.size() - 6);
  }
  const int channels = png_get_channels(png, info);
  const int bytesPerSample = kind.bitDepth == 16 ? 2 : 1;
  const size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<png_byte> image(rowBytes * static_cast<size_t>(height));
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    png_bytep row = image.data() + rowBytes * static_cast<size_t>(y);
    rows[static_cast<size_t>(y)] = row;
    const cv::Vec3b* in = bgr.ptr<cv::Vec3b>(y);
    if (kind.bitDepth < 8) {
      // Packed samples: index or grey level from the pixel.
      for (int x = 0; x < width; ++x) {
        const int value = (in[x][0] + in[x][1] * 3 + in[x][2]) % levels;
        const int bit = x * kind.bitDepth;
        row[bit / 8] = static_cast<png_byte>(row[bit / 8] | (value << (8 - kind.bitDepth - bit % 8)));
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      for (int k = 0; k < channels; ++k) {
        const int sample = kind.colourType == PNG_COLOR_TYPE_PALETTE ? in[x][0] % levels
                           : k < 3 ? in[x][2 - k % 3] : (x * 5 + y) & 0xFF;
        // 16-bit samples: the high byte and a low byte that rounding would carry.
        png_bytep out = row + (static_cast<size_t>(x) * channels + k) * bytesPerSample;
        out[0] = static_cast<png_byte>(sample);
        if (bytesPerSample == 2) out[1] = static_cast<png_byte>(0x80 + (x & 0x7F));
      }
    }
  }
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

TEST(CodecTest, PngDecodesAsOpenCvDecodesIt) {
  const PngKind kKinds[] = {
      {"grey 1 bit", PNG_COLOR_TYPE_GRAY, 1, false, false, 0},
      {"grey 2 bits", PNG_COLOR_TYPE_GRAY, 2, false, false, 0},
      {"grey 4 bits", PNG_COLOR_TYPE_GRAY, 4, false, false, 0},
      {"grey 8 bits", PNG_COLOR_TYPE_GRAY, 8, false, false, 0},
      {"grey 16 bits", PNG_COLOR_TYPE_GRAY, 16, false, false, 0},
      {"grey with tRNS", PNG_COLOR_TYPE_GRAY, 8, true, false, 0},
      {"grey + alpha 8 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0},
      {"grey + alpha 16 bits", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 0},
      {"palette 1 bit", PNG_COLOR_TYPE_PALETTE, 1, false, false, 0},
      {"palette 2 bits", PNG_COLOR_TYPE_PALETTE, 2, false, false, 0},
      {"palette 4 bits", PNG_COLOR_TYPE_PALETTE, 4, false, false, 0},
      {"palette 8 bits", PNG_COLOR_TYPE_PALETTE, 8, false, false, 0},
      {"palette with tRNS", PNG_COLOR_TYPE_PALETTE, 8, true, false, 0},
      {"palette 4 bits with tRNS", PNG_COLOR_TYPE_PALETTE, 4, true, false, 0},
      {"RGB 8 bits", PNG_COLOR_TYPE_RGB, 8, false, false, 0},
      {"RGB 16 bits", PNG_COLOR_TYPE_RGB, 16, false, false, 0},
      {"RGB with tRNS", PNG_COLOR_TYPE_RGB, 8, true, false, 0},
      {"RGBA 8 bits", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0},
      {"RGBA 16 bits", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 0},
      {"RGB interlaced", PNG_COLOR_TYPE_RGB, 8, false, true, 0},
      {"grey 2 bits interlaced", PNG_COLOR_TYPE_GRAY, 2, false, true, 0},
      {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 4, true, true, 0},
      {"RGBA 16 bits interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, true, 0},
      {"RGB with eXIf orientation 6", PNG_COLOR_TYPE_RGB, 8, false, false, 6},
      // libpng passes over the second, as OpenCV's reader does: the first orientation holds.
      {"RGB with two eXIf chunks, orientation 6 then 3", PNG_COLOR_TYPE_RGB, 8, false, false, 6, 3},
  };
  const cv::Mat photo = PhotoLikeImage(45, 31);
  for (const PngKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    ExpectDecodedAsOpenCvDecodes(WritePng(photo, kind), "kind.png");
  }
}

// Results are the bytes OpenCV's writers give with their default settings (and the quality
// asked for), except a large grey PNG, whose rows are compressed in pieces: its pixels are the
// same and its size within a fraction of a percent.
TEST(CodecTest, EncodesAsOpenCvEncodes) {
  cv::Mat noisy(45, 67, CV_8UC3);
  cv::randu(noisy, 0, 256);
  cv::Mat grey, deep, alpha;
  cv::extractChannel(noisy, grey, 1);
  noisy.convertTo(deep, CV_16U, 257.0);
  cv::cvtColor(noisy, alpha, cv::COLOR_BGR2BGRA);
  const struct {
    const char* extension;
    cv::Mat image;
    int quality;
  } kCases[] = {
      {".png", grey, 0},  {".png", noisy, 0}, {".png", alpha, 0}, {".png", deep, 0}, {".PNG", grey, 0},
      {".jpg", grey, 0},  {".jpg", noisy, 0}, {".jpeg", grey, 1}, {".jpg", noisy, 50}, {".jpe", noisy, 100},
      {".JPG", grey, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.extension << " " << c.image.channels() << " channels, quality " << c.quality);
    ResultFormat format;
    format.extension = c.extension;
    format.quality = c.quality;
    std::vector<unsigned char> theirs;
    std::vector<int> parameters;
    if (c.quality > 0) parameters = {cv::IMWRITE_JPEG_QUALITY, c.quality};
    ASSERT_TRUE(cv::imencode(c.extension, c.image, theirs, parameters));
    EXPECT_TRUE(EncodeResult("result" + std::string(c.extension), format, ImageOf(c.image)) == theirs);
  }

  const cv::Mat photo = PhotoLikeImage(1600, 1200);
  cv::Mat large;
  cv::cvtColor(photo, large, cv::COLOR_BGR2GRAY);
  std::vector<unsigned char> theirs;
  ASSERT_TRUE(cv::imencode(".png", large, theirs));
  std::vector<unsigned char> first;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ResultFormat format;
    format.extension = ".png";
    format.threads = threads;
    const std::vector<unsigned char> ours = EncodeResult("large.png", format, ImageOf(large));
    if (first.empty()) first = ours;
    EXPECT_TRUE(ours == first) << "the bytes do not depend on the threads";
    const cv::Mat decoded = cv::imdecode(ours, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(decoded.type(), CV_8UC1);
    EXPECT_EQ(cv::countNonZero(decoded != large), 0);
    EXPECT_LT(std::abs(static_cast<double>(ours.size()) / theirs.size() - 1.0), 0.005)
        << ours.size() << " bytes against OpenCV's " << theirs.size();
  }
}

// Floating-point samples (0..1) come to 8 bits, and 8-bit ones go to float / 255, as OpenCV's
// conversions give them, to the bit: the halves between levels and their neighbours, the ends
// of the range and beyond, NaN and the infinities, and a spread of others; as single values and
// through whole images of three channels.
TEST(CodecTest, SampleConversionsAreOpenCvs) {
  std::vector<float> values = {std::nanf(""), INFINITY, -INFINITY, 1e10f, -1e10f, 0.0f, -0.0f, 1.0f, 1.2f, -0.1f,
                               2147483648.0f / 255.0f, 2147483520.0f / 255.0f};
  for (int level = 0; level < 256; ++level) {
    const float half = (static_cast<float>(level) + 0.5f) / 255.0f;
    values.insert(values.end(), {half, std::nextafter(half, 2.0f), std::nextafter(half, -2.0f)});
  }
  cv::RNG rng(7);
  while (values.size() % 3 != 0 || values.size() < 30000) values.push_back(rng.uniform(-0.2f, 1.2f));
  const cv::Mat floats(1, static_cast<int>(values.size() / 3), CV_32FC3, values.data());
  cv::Mat theirs;
  floats.convertTo(theirs, CV_8U, 255.0);
  const cv::Mat ours = MatOf(EightBitOf(ImageOf(floats)));
  ASSERT_EQ(ours.type(), CV_8UC3);
  EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(EightBitOfUnitFloat(values[i]), theirs.data[i]) << values[i];
  }

  cv::Mat levels(1, 256, CV_8UC1);
  for (int level = 0; level < 256; ++level) levels.at<uint8_t>(0, level) = static_cast<uint8_t>(level);
  cv::Mat unit;
  levels.convertTo(unit, CV_32F, 1.0 / 255.0);
  const cv::Mat ourUnit = MatOf(UnitFloatsOf(ImageOf(levels)));
  ASSERT_EQ(ourUnit.type(), CV_32FC1);
  EXPECT_EQ(std::memcmp(ourUnit.data, unit.data, 256 * sizeof(float)), 0);
}

}  // namespace
}  // namespace decolorize

// The size a PNG or JPEG header states, read without decoding: what the decoder then finds,
// and nothing for other formats or bytes too short or too broken to say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "files/image_header.h"
#include "tests/test_images.h"

namespace decolorize {
namespace {

// Encodes in memory with OpenCV; a failed encode is recorded as a test failure but still returns
// empty bytes, so the case then fails on its own. Parameters are OpenCV flag and value pairs.
std::vector<unsigned char> Encoded(const cv::Mat& image, const std::string& extension,
                                   const std::vector<int>& parameters = {}) {
  std::vector<unsigned char> bytes;
  EXPECT_TRUE(cv::imencode(extension, image, bytes, parameters));
  return bytes;
}

TEST(ImageHeaderTest, StatesTheDecodedSizeOfPngAndJpeg) {
  // Width and height differ, so a header reader that swapped the two fields would fail every case.
  const cv::Mat image = PhotoLikeImage(37, 23);
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  cv::Mat grey;
  // Channel 1 alone gives a single-channel image, so the grey cases store grey colour types rather
  // than three-channel colour.
  cv::extractChannel(image, grey, 1);
  const std::vector<Case> cases = {
      {"PNG", Encoded(image, ".png")},
      {"grey PNG", Encoded(grey, ".png")},
      {"JPEG", Encoded(image, ".jpg")},
      {"progressive JPEG", Encoded(image, ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1})},
      {"grey JPEG", Encoded(grey, ".jpg")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<StatedSize> size = StatedImageSize(c.bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 37u);
    EXPECT_EQ(size->height, 23u);
  }
}

TEST(ImageHeaderTest, SaysNothingWithoutAReadableHeader) {
  const cv::Mat image = PhotoLikeImage(16, 9);
  const std::vector<unsigned char> png = Encoded(image, ".png");
  const std::vector<unsigned char> jpeg = Encoded(image, ".jpg");
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  };
  const std::vector<Case> cases = {
      {"empty", {}},
      {"BMP", Encoded(image, ".bmp")},
      {"PNG cut inside IHDR", std::vector<unsigned char>(png.begin(), png.begin() + 20)},
      {"JPEG cut before its frame", std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 4)},
      {"JPEG start marker alone", {0xFF, 0xD8}},
      {"JPEG with a zero segment length", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0x00, 0x00}},
      {"JPEG whose scan comes first", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08, 0, 0, 0, 0, 0, 0}},
      {"bytes between segments", {0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(StatedImageSize(c.bytes).has_value());
  }
}

}  // namespace
}  // namespace decolorize

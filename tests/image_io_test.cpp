// Reading and writing image files: what the converter receives for unusual files, the
// size settings it derives, and result files that are byte for byte what OpenCV's own
// writer makes, written whole or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "decolor/spatial_weights.h"
#include "files/image_files.h"
#include "pipeline/decolorizer.h"
#include "tests/test_files.h"
#include "tests/mat_stages.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder; folder_ is declared after temporary_, so it is
// initialised only once the folder exists.
class ImageIoTest : public testing::Test {
 protected:
  TemporaryFolder temporary_{"decolorize-io"};
  const fs::path folder_ = temporary_.Path();
};

TEST_F(ImageIoTest, EveryFileArrivesAsEightBitColour) {
  const struct {
    const char* name;
    cv::Mat image;
    cv::Vec3b pixel;  // blue, green, red as decoded
  } kFiles[] = {
      {"grey.png", cv::Mat(7, 5, CV_8UC1, cv::Scalar(90)), {90, 90, 90}},
      {"deep.png", cv::Mat(7, 5, CV_16UC3, cv::Scalar(65535, 0, 32768)), {255, 0, 128}},
      {"alpha.png", cv::Mat(7, 5, CV_8UC4, cv::Scalar(10, 20, 30, 0)), {10, 20, 30}},
      {"plain.ppm", cv::Mat(7, 5, CV_8UC3, cv::Scalar(1, 2, 3)), {1, 2, 3}},
  };
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    const fs::path path = folder_ / file.name;
    ASSERT_TRUE(cv::imwrite(path.string(), file.image));
    const cv::Mat image = MatOf(ReadColorImage(path.string()));
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.size(), cv::Size(5, 7));
    const cv::Mat expected(image.size(), CV_8UC3, cv::Scalar(file.pixel[0], file.pixel[1], file.pixel[2]));
    // reshape(1) turns three channels into one so countNonZero can compare every channel value
    // separately.
    EXPECT_EQ(cv::countNonZero(image.reshape(1) != expected.reshape(1)), 0);

    // A deep copy is taken so the check after conversion can show that the converter never wrote
    // into the image it was given.
    const cv::Mat decoded = image.clone();
    Decolorizer converter;
    converter.SetSourceImage(ImageOf(image));
    EXPECT_EQ(converter.width, 5);
    EXPECT_EQ(converter.height, 7);
    converter.ConvertToLab8();
    EXPECT_EQ(converter.labImage.channels(), 3);
    EXPECT_EQ(cv::Size(converter.labImage.cols, converter.labImage.rows), image.size());
    // Comparing data pointers shows that the Lab8 image has its own buffer rather than sharing the
    // source's.
    EXPECT_NE(converter.labImage.data, image.data) << "the Lab8 image must not be the source";
    EXPECT_EQ(cv::countNonZero(image.reshape(1) != decoded.reshape(1)), 0) << "the source must stay unchanged";
  }
}

TEST(SizeSettingsTest, FollowTheImageSize) {
  const struct {
    int width, height;
    double spatialScale;
    int32_t weightTableSize;
  } kCases[] = {{640, 480, 122880.0, 640}, {480, 640, 122880.0, 640}, {500, 500, 100000.0, 500}, {1, 1, 0.4, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // The doubles are compared exactly, so the scale must come out as the same value with no
    // rounding difference.
    EXPECT_EQ(SpatialScale(c.width, c.height), c.spatialScale);
    EXPECT_EQ(WeightTableSize(c.width, c.height), c.weightTableSize);
    Decolorizer converter;
    // cv::Mat takes rows then columns, so height comes first here.
    const cv::Mat black(c.height, c.width, CV_8UC3, cv::Scalar(0));
    converter.SetSourceImage(ImageOf(black));
    EXPECT_EQ(converter.width, c.width);
    EXPECT_EQ(converter.height, c.height);
    EXPECT_EQ(converter.spatialScale, c.spatialScale);
    EXPECT_EQ(converter.weightTableSize, c.weightTableSize);
    converter.ComputeVacLightness();
    EXPECT_EQ(converter.vacImage.channels(), 1);
    EXPECT_EQ(cv::Size(converter.vacImage.cols, converter.vacImage.rows), cv::Size(c.width, c.height));
  }
}

TEST_F(ImageIoTest, WritesTheSameBytesAsOpenCvsWriter) {
  cv::Mat grey(37, 53, CV_8UC1);
  cv::randu(grey, 0, 256);
  for (const char* extension : {".png", ".jpg", ".bmp", ".tif", ".pgm", ".ppm", ".webp", ".jp2", ".ras", ".pbm"}) {
    // Formats that this OpenCV build cannot write are skipped, not failed.
    if (!cv::haveImageWriter(std::string("x") + extension)) continue;
    SCOPED_TRACE(extension);
    const fs::path ours = folder_ / (std::string("ours") + extension);
    const fs::path theirs = folder_ / (std::string("theirs") + extension);
    bool theyWrote = false;
    // OpenCV's writer may either throw or return false for an image a format cannot hold; both
    // count as not written.
    try {
      theyWrote = cv::imwrite(theirs.string(), grey);
    } catch (const cv::Exception&) {
    }
    if (!theyWrote) {
      // A format that cannot hold a grey image (PPM) fails in both writers.
      EXPECT_THROW(WriteImageAtomically(ours.string(), ImageOf(grey)), IoError);
      // This drops anything OpenCV's failed write may have left, so only files from successful
      // writes remain.
      fs::remove(theirs);
      continue;
    }
    WriteImageAtomically(ours.string(), ImageOf(grey));
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
  }
  // Only the two written files of each format remain: no temporary file is left.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename();
    // rfind with position 0 is a prefix test, so any leftover temporary file with another name
    // fails here.
    EXPECT_TRUE(name.rfind("ours", 0) == 0 || name.rfind("theirs", 0) == 0) << name;
  }
}

TEST_F(ImageIoTest, FailedWriteLeavesTheOldFile) {
  // The unknown extension makes encoding fail, and the existing file's contents "old" must survive
  // untouched.
  const fs::path target = folder_ / "keep.nosuchformat";
  std::ofstream(target) << "old";
  EXPECT_THROW(WriteImageAtomically(target.string(), ImageOf(cv::Mat(2, 2, CV_8UC1, cv::Scalar(0)))), IoError);
  EXPECT_EQ(ReadFile(target), "old");
  // A missing parent folder makes the write fail before any file can be created.
  EXPECT_THROW(WriteImageAtomically((folder_ / "no" / "such" / "folder.png").string(), ImageOf(cv::Mat(2, 2, CV_8UC1))),
               IoError);
}

TEST(WriteAllBytesTest, ReportsAFullDevice) {
  // Every write to the Linux device /dev/full fails with ENOSPC.
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  const unsigned char bytes[16] = {};
  // errno is cleared first so the check below sees only what WriteAllBytes left.
  errno = 0;
  EXPECT_FALSE(WriteAllBytes(fd, bytes, sizeof bytes));
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
}

TEST_F(ImageIoTest, ReadErrorNamesThePathAndReason) {
  try {
    ReadColorImage((folder_ / "absent.png").string());
    FAIL() << "no error";
  } catch (const UndecodableImage&) {
    FAIL() << "a missing file is not one that failed to decode";
  } catch (const IoError& error) {
    // The reason is the system's text for the open failure, appended after the path.
    EXPECT_EQ(std::string(error.what()),
              "decolorize: cannot read '" + (folder_ / "absent.png").string() + "' as an image: No such file or directory");
  }
}

// A file that opens but holds no image: the error says so, and what the decoder printed is
// folded into that one message by whoever captured it.
TEST_F(ImageIoTest, UndecodableFileCarriesTheDecoderWords) {
  const fs::path path = folder_ / "text.png";
  std::ofstream(path) << "not an image";
  const std::string prefix = "decolorize: cannot read '" + path.string() + "' as an image: ";
  try {
    ReadColorImage(path.string());
    FAIL() << "no error";
  } catch (const UndecodableImage& error) {
    EXPECT_EQ(std::string(error.what()), prefix + "not a supported image format, or damaged data");
    // Empty decoder text leaves the message exactly as thrown.
    EXPECT_EQ(error.MessageWith(""), error.what());
    // Non-empty decoder text changes the reason wording and is appended in parentheses.
    EXPECT_EQ(error.MessageWith("libpng error: bad signature"),
              prefix + "damaged or unsupported data (libpng error: bad signature)");
  }
}

}  // namespace
}  // namespace decolorize

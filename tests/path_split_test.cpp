// The path table: how an input path splits and which result path it gives.
#include <gtest/gtest.h>

#include "files/result_path.h"

namespace decolorize {
namespace {

struct PathCase {
  const char* path;
  const char* drive;
  const char* directory;
  const char* baseName;
  const char* extension;
  const char* resultPath;
};

class PathSplitTest : public testing::TestWithParam<PathCase> {};

TEST_P(PathSplitTest, SplitsAndFormsTheResultPath) {
  const PathCase& c = GetParam();
  ConversionPaths paths;
  paths.SetInputPath(c.path);
  EXPECT_EQ(paths.inputPath, c.path);
  EXPECT_EQ(paths.drive, c.drive);
  EXPECT_EQ(paths.directory, c.directory);
  EXPECT_EQ(paths.baseName, c.baseName);
  EXPECT_EQ(paths.extension, c.extension);
  EXPECT_EQ(paths.resultPath, c.resultPath);

  // The plain split and the result path formed from its parts agree with the table.
  const PathParts parts = SplitPath(c.path);
  EXPECT_EQ(parts.drive, c.drive);
  EXPECT_EQ(parts.directory, c.directory);
  EXPECT_EQ(parts.baseName, c.baseName);
  EXPECT_EQ(parts.extension, c.extension);
  EXPECT_EQ(ResultPathFor(parts), c.resultPath);
}

// One set of paths serves one input after another: a second path replaces every part of the
// first instead of being appended to it.
TEST(ConversionPathsTest, SecondInputPathReplacesTheFirst) {
  ConversionPaths paths;
  paths.SetInputPath("D:photos/scans/catdog.jpg");
  paths.SetInputPath("x.png");
  EXPECT_EQ(paths.inputPath, "x.png");
  EXPECT_EQ(paths.drive, "");
  EXPECT_EQ(paths.directory, "");
  EXPECT_EQ(paths.baseName, "x");
  EXPECT_EQ(paths.extension, ".png");
  EXPECT_EQ(paths.resultPath, "x_result.png");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathSplitTest,
    testing::Values(
        PathCase{"D:\\pics\\cat.jpg", "D:", "\\pics\\", "cat", ".jpg", "D:\\pics\\cat_result.jpg"},
        PathCase{"cat.png", "", "", "cat", ".png", "cat_result.png"},
        PathCase{"raw.set\\scan", "", "raw.set\\", "scan", "", "raw.set\\scan_result"},
        PathCase{"a.b.c.tif", "", "", "a.b.c", ".tif", "a.b.c_result.tif"},
        PathCase{"pics/.png", "", "pics/", "", ".png", "pics/_result.png"},
        PathCase{"D:cat.bmp", "D:", "", "cat", ".bmp", "D:cat_result.bmp"},
        PathCase{"photos/2015\\x.jpg", "", "photos/2015\\", "x", ".jpg", "photos/2015\\x_result.jpg"},
        // Linux paths: UTF-8 bytes pass through untouched, a trailing dot is an extension.
        PathCase{"/tmp/fotos/\xc3\xa9t\xc3\xa9.png", "", "/tmp/fotos/", "\xc3\xa9t\xc3\xa9", ".png",
                 "/tmp/fotos/\xc3\xa9t\xc3\xa9_result.png"},
        PathCase{"/a.b/c", "", "/a.b/", "c", "", "/a.b/c_result"},
        PathCase{"name.", "", "", "name", ".", "name_result."},
        PathCase{"", "", "", "", "", "_result"}));

}  // namespace
}  // namespace decolorize

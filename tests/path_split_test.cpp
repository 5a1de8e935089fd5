// The path table: how an input path splits and which result path it gives.
#include <gtest/gtest.h>

#include "app/decolorizer.h"
#include "app/path_split.h"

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
  Decolorizer converter;
  converter.SetInputPath(c.path);
  EXPECT_EQ(converter.inputPath, c.path);
  EXPECT_EQ(converter.drive, c.drive);
  EXPECT_EQ(converter.directory, c.directory);
  EXPECT_EQ(converter.baseName, c.baseName);
  EXPECT_EQ(converter.extension, c.extension);
  EXPECT_EQ(converter.resultPath, c.resultPath);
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

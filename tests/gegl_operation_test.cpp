// The GEGL operation decolorize:grey as GIMP's users and scripts reach it: the gegl command
// line loads it from a folder named in GEGL_PATH (beside GEGL's own plug-ins, which load and
// save the PNG) and converts a file; its pixels are the tool's for the same file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/run_tool.h"
#include "tests/test_files.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

#ifdef DECOLORIZE_GEGL_PLUGIN_DIR
// gegl with the arguments in cwd, GEGL_PATH set.
ToolRun RunGegl(const std::vector<std::string>& arguments, const fs::path& cwd) {
  std::vector<std::string> argv = {DECOLORIZE_GEGL_PROGRAM};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, cwd, {"GEGL_PATH=" DECOLORIZE_GEGL_PLUGIN_DIR ":" DECOLORIZE_GEGL_SYSTEM_PLUGINS});
}
#endif

TEST(GeglOperationTest, TheGeglCommandLineGivesTheToolsPixels) {
#ifndef DECOLORIZE_GEGL_PLUGIN_DIR
  GTEST_SKIP() << "built without the GEGL operation (libgegl-dev) or the gegl program";
#else
  TemporaryFolder folder("decolorize-gegl");
  const fs::path chart = fs::path(DECOLORIZE_SOURCE_DIR) / "examples" / "chart.png";
  fs::copy_file(chart, folder.Path() / "chart.png");
  ASSERT_TRUE(cv::imwrite((folder.Path() / "odd.png").string(), ColourfulImage(37, 23)));
  // The file, the operation's properties and the tool's options that give the same grey.
  struct Case {
    std::string name;
    std::vector<std::string> properties;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"chart", {}, {}},
      {"odd", {"threads=3"}, {}},
      {"chart", {"tone=fixed"}, {"--tone", "fixed"}},
      {"odd", {"tone=raw"}, {"--tone", "raw"}},
  };
  for (const Case& c : cases) {
    std::string tag = c.name;
    for (const std::string& p : c.properties) tag += "_" + p;
    SCOPED_TRACE(tag);
    std::vector<std::string> gegl = {c.name + ".png", "-o", tag + "_gegl.png", "--", "decolorize:grey"};
    gegl.insert(gegl.end(), c.properties.begin(), c.properties.end());
    const ToolRun geglRun = RunGegl(gegl, folder.Path());
    ASSERT_EQ(geglRun.status, 0) << geglRun.err;
    std::vector<std::string> tool = {"-q", "-o", tag + "_tool.png"};
    tool.insert(tool.end(), c.options.begin(), c.options.end());
    tool.push_back(c.name + ".png");
    const ToolRun run = RunTool(tool, folder.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    // GEGL writes its grey as 16-bit PNG (v × 257), which reads back as the same 8-bit values.
    const cv::Mat fromGegl = cv::imread((folder.Path() / (tag + "_gegl.png")).string(), cv::IMREAD_GRAYSCALE);
    const cv::Mat fromTool = cv::imread((folder.Path() / (tag + "_tool.png")).string(), cv::IMREAD_UNCHANGED);
    ASSERT_FALSE(fromGegl.empty());
    ASSERT_EQ(fromGegl.size(), fromTool.size());
    EXPECT_EQ(cv::countNonZero(fromGegl != fromTool), 0);
  }
#endif
}

}  // namespace
}  // namespace decolorize

// The built program where a hostile user or a poor machine pushes it: memory and threads that
// run out, a FIFO as input, signals during the write, a result format that cannot be written,
// a standard output that cannot be written, an unusable temporary folder and bad thread
// counts. Each run is checked the way the user meets it: exit status, the lines printed and
// the files left in the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "decolorize/memory.h"
#include "decolorize/opencv.h"
#include "files/image_files.h"
#include "tests/metadata_files.h"
#include "tests/test_files.h"
#include "tests/test_images.h"

extern char** environ;

namespace decolorize {
namespace {

namespace fs = std::filesystem;

// How the child's standard output is set up.
enum class Output { kFile, kFull, kClosed };

struct Launch {
  std::vector<std::string> argv;
  std::vector<std::string> environment;  // NAME=VALUE, over the test's own environment
  rlim_t addressSpace = RLIM_INFINITY;
  Output output = Output::kFile;
  int ignoredSignal = 0;  // a signal the child starts with ignored, as under nohup
};

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  int signal = 0;   // that signal, 0 after a normal exit
  bool timedOut = false;
  // The child's peak resident memory. It counts the test process's own pages copied at the
  // fork, too, so it may only overstate the program's.
  uint64_t peakResident = 0;
  std::string out;
  std::string err;
};

class Child {
 public:
  // Starts the launch in the folder cwd with standard input from /dev/null; the output goes to
  // files beside the folder.
  Child(const Launch& launch, const fs::path& cwd)
      : outPath_(cwd.parent_path() / (cwd.filename().string() + ".out")),
        errPath_(cwd.parent_path() / (cwd.filename().string() + ".err")) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string variable = *entry;
      const std::string name = variable.substr(0, variable.find('='));
      bool replaced = name.rfind("DECOLORIZE_", 0) == 0;
      for (const std::string& own : launch.environment) replaced = replaced || own.rfind(name + "=", 0) == 0;
      if (!replaced) environment.push_back(variable);
    }
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
    std::vector<char*> args, envp;
    for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ != 0) return;
    const int in = open("/dev/null", O_RDONLY);
    const int out = launch.output == Output::kFull ? open("/dev/full", O_WRONLY)
                                                   : open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (launch.output == Output::kClosed) close(1);
    // The test runner's own signal settings are not the user's.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, s == launch.ignoredSignal ? SIG_IGN : SIG_DFL);
    const rlimit limit{launch.addressSpace, launch.addressSpace};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }

  // Whether it has not ended yet; it is not reaped.
  bool Running() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
  }

  // Waits for the end, killing the child when it has not ended within the time allowed.
  ProgramRun Finish(std::chrono::seconds allowed = std::chrono::seconds(180)) {
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        run.timedOut = true;
        kill(pid_, SIGKILL);
        wait4(pid_, &status, 0, &usage);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.peakResident = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + run.signal;
    pid_ = -1;
    run.out = ReadFile(outPath_);
    run.err = ReadFile(errPath_);
    fs::remove(outPath_);
    fs::remove(errPath_);
    return run;
  }

 private:
  fs::path outPath_;
  fs::path errPath_;
  pid_t pid_ = -1;
};

ProgramRun RunProgram(const Launch& launch, const fs::path& cwd) { return Child(launch, cwd).Finish(); }

// Whether the file holds exactly these bytes; a difference is described, not printed.
testing::AssertionResult HasBytes(const fs::path& path, const std::string& expected) {
  const std::string bytes = ReadFile(path);
  if (bytes == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure() << path << " holds " << bytes.size() << " bytes unlike the expected "
                                     << expected.size();
}

size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

std::string MemoryMessage(const std::string& path) { return "decolorize: not enough memory to convert '" + path + "'\n"; }

// The line that refuses an image before converting it, with the memory it needs and the
// memory available in GiB to a tenth.
testing::AssertionResult IsMemoryRefusal(const std::string& err, const std::string& path) {
  const std::regex line("decolorize: not enough memory to convert '" + path +
                        "': needs about [0-9]+[.][0-9] GiB, [0-9]+[.][0-9] GiB available\n");
  if (std::regex_match(err, line)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "not the refusal line: " << err;
}

bool CanUseMountNamespaces() { return geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0; }

class HardeningTest : public testing::Test {
 protected:
  ProgramRun RunOn(const std::string& path, std::vector<std::string> environment = {}) {
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, path};
    launch.environment = std::move(environment);
    return RunProgram(launch, folder_);
  }

  // Converts the file name with the program and returns the result's bytes, removing the
  // result again.
  std::string ReferenceResult(const std::string& name, const std::string& result) {
    const ProgramRun run = RunOn(name);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadFile(folder_ / result);
    fs::remove(folder_ / result);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }

  // A photo-sized input: about 4 megapixels.
  void WriteLargeImage(const std::string& name) { ASSERT_TRUE(cv::imwrite((folder_ / name).string(), ColourfulImage(2400, 1700))); }

  TemporaryFolder temporary_{"decolorize-hard"};
  const fs::path folder_ = temporary_.Path();
};

// Memory that runs out anywhere (the libraries' start-up aside) ends in one memory line and
// exit 1, with no result or temporary file: the refusal before the conversion where the limit
// is plainly too small, else the line about running out; a run with enough memory writes the
// full result.
TEST_F(HardeningTest, RunningOutOfMemoryEndsInOneLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
  WriteLargeImage("big.png");
  const rlim_t kMegabyte = 1024 * 1024;
  const rlim_t kEnough = 8192;
  std::string reference;  // written by the first run, which has all the memory it needs
  int memoryFailures = 0;
  for (const rlim_t megabytes : {kEnough, rlim_t{512}, rlim_t{384}, rlim_t{256}, rlim_t{224}, rlim_t{192}, rlim_t{160}, rlim_t{128}}) {
    SCOPED_TRACE(testing::Message() << megabytes << " MB of address space");
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, "big.png"};
    launch.addressSpace = megabytes * kMegabyte;
    const ProgramRun run = RunProgram(launch, folder_);
    if (megabytes == kEnough) {
      ASSERT_EQ(run.status, 0) << "enough memory, yet no result: " << run.err;
      reference = ReadFile(folder_ / "big_result.png");
    }
    // Nothing echoed and no failure of ours: the dynamic loader could not map the libraries
    // (127) or a library's own initialiser ran out before main (an abort). Nothing to check.
    if (run.out.empty() && run.status != 1) continue;
    EXPECT_EQ(run.signal, 0) << run.err;
    if (run.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"big.png", "big_result.png"}));
      EXPECT_TRUE(HasBytes(folder_ / "big_result.png", reference));
      fs::remove(folder_ / "big_result.png");
    } else {
      EXPECT_EQ(run.status, 1);
      if (run.err != MemoryMessage("big.png")) {
        EXPECT_TRUE(IsMemoryRefusal(run.err, "big.png"));
      }
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"big.png"}));
      ++memoryFailures;
    }
  }
  EXPECT_GT(memoryFailures, 0) << "no limit made the conversion run out of memory";
}

// "Every colour twice": as many distinct colours as the segmenter's colour table takes, its
// largest size, in a random order.
cv::Mat EveryColourTwice(int width, int height) {
  cv::Mat image(height, width, CV_8UC3);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint32_t> colours(pixels);
  for (size_t i = 0; i < pixels; ++i) colours[i] = static_cast<uint32_t>(i / 2 * 2654435761u) & 0xFFFFFFu;
  std::shuffle(colours.begin(), colours.end(), std::mt19937(7));
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* pixel = image.data + 3 * i;
    pixel[0] = static_cast<uint8_t>(colours[i]);
    pixel[1] = static_cast<uint8_t>(colours[i] >> 8);
    pixel[2] = static_cast<uint8_t>(colours[i] >> 16);
  }
  return image;
}

// The needed memory the refusal line names, in tenths of a GiB.
std::string NeededIn(const std::string& err) {
  std::smatch match;
  return std::regex_search(err, match, std::regex("needs about ([0-9.]+) GiB")) ? match[1].str() : "";
}

// The estimate in GiB rounded up to a tenth, as the refusal line writes it.
std::string TenthsOfGibibytes(uint64_t bytes) {
  const uint64_t gibibyte = uint64_t{1} << 30;
  const uint64_t tenths = (bytes * 10 + gibibyte - 1) / gibibyte;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// The peak resident memory of a run stays within PeakMemoryEstimate for shapes whose buffers
// differ most per pixel: a single pixel, a single row and a single column, a thin strip, and an
// image of the most distinct colours the segmenter's colour table takes.
TEST_F(HardeningTest, PeakResidentMemoryStaysWithinTheEstimate) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are not the program's own";
#endif
  constexpr int kThreads = 2;
  const struct {
    int width;
    int height;
    bool everyColourTwice;
  } kShapes[] = {{1, 1, false}, {300, 1, false}, {1, 300, false}, {4000, 30, false}, {1100, 1000, true}};
  for (const auto& shape : kShapes) {
    SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height);
    const cv::Mat image = shape.everyColourTwice ? EveryColourTwice(shape.width, shape.height)
                                                 : ColourfulImage(shape.width, shape.height);
    ASSERT_TRUE(cv::imwrite((folder_ / "shape.png").string(), image, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    const ProgramRun run = RunOn("shape.png", {"DECOLORIZE_THREADS=" + std::to_string(kThreads)});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_LE(run.peakResident, PeakMemoryEstimate(shape.width, shape.height, kThreads));
    fs::remove(folder_ / "shape_result.png");
  }
}

// The same with a look inside: a dump (whose analysis keeps every map of the conversion, and
// whose files are written after it) within the estimate of an analysis; the scores and the
// comparison picture, which keep only the input and the grey beside the conversion, within a
// conversion's.
TEST_F(HardeningTest, PeakResidentMemoryOfALookInsideStaysWithinItsEstimate) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are not the program's own";
#endif
  constexpr int kThreads = 2;
  const struct {
    int width;
    int height;
  } kShapes[] = {{1, 300}, {4000, 30}, {1100, 1000}};
  const struct {
    std::vector<std::string> options;
    MemoryUse use;
  } kLooks[] = {{{"--dump", "dump"}, MemoryUse::kAnalysis},
                {{"--score", "--compare", "compare.png"}, MemoryUse::kConversion}};
  fs::create_directory(folder_ / "dump");
  for (const auto& shape : kShapes) {
    const cv::Mat image = ColourfulImage(shape.width, shape.height);
    ASSERT_TRUE(cv::imwrite((folder_ / "shape.png").string(), image, {cv::IMWRITE_PNG_COMPRESSION, 1}));
    for (const auto& look : kLooks) {
      SCOPED_TRACE(testing::Message() << shape.width << " x " << shape.height << ", " << look.options[0]);
      Launch launch;
      launch.argv = {DECOLORIZE_BINARY, "-q"};
      launch.argv.insert(launch.argv.end(), look.options.begin(), look.options.end());
      launch.argv.push_back("shape.png");
      launch.environment = {"DECOLORIZE_THREADS=" + std::to_string(kThreads)};
      const ProgramRun run = RunProgram(launch, folder_);
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_LE(run.peakResident, PeakMemoryEstimate(shape.width, shape.height, kThreads, look.use));
      fs::remove(folder_ / "shape_result.png");
      fs::remove(folder_ / "compare.png");
      fs::remove_all(folder_ / "dump" / "shape");
    }
  }
}

// A thin strip of 45000 x 100 pixels, whose weight table once grew with the square of its
// length, converts within the bound per pixel wherever the address-space limit leaves room for
// it, and is refused with the one line before any conversion where the limit cannot hold it;
// it never runs out half-way.
TEST_F(HardeningTest, ThinStripConvertsWithinTheBoundOrIsRefused) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
  constexpr int kWidth = 45000;
  constexpr int kHeight = 100;
  constexpr int kThreads = 2;
  ASSERT_TRUE(cv::imwrite((folder_ / "thin.png").string(), ColourfulImage(kWidth, kHeight)));
  const rlim_t kMegabyte = 1024 * 1024;
  const rlim_t kEnough = 8192;
  int refusals = 0;
  for (const rlim_t megabytes : {kEnough, rlim_t{640}, rlim_t{448}, rlim_t{320}, rlim_t{256}}) {
    SCOPED_TRACE(testing::Message() << megabytes << " MB of address space");
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, "thin.png"};
    launch.environment = {"DECOLORIZE_THREADS=" + std::to_string(kThreads)};
    launch.addressSpace = megabytes * kMegabyte;
    const ProgramRun run = RunProgram(launch, folder_);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.out, "thin.png\n");
    if (run.status == 0) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"thin.png", "thin_result.png"}));
      EXPECT_LE(run.peakResident, PeakMemoryEstimate(kWidth, kHeight, kThreads));
      fs::remove(folder_ / "thin_result.png");
    } else {
      EXPECT_NE(megabytes, kEnough) << "refused with all the memory it needs: " << run.err;
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(IsMemoryRefusal(run.err, "thin.png"));
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"thin.png"}));
      ++refusals;
    }
  }
  EXPECT_GT(refusals, 0) << "no limit was too small for the strip";
}

// A 12-megapixel photo under a limit far below its bound is refused once it is decoded and
// before any conversion: one line with what it needs (the estimate of what the run keeps:
// an analysis for a dump, the conversion's otherwise), exit 1, no result, no picture, nothing
// in the dump folder, no temporary file; with a look inside (--score, --dump, --compare) as
// without.
TEST_F(HardeningTest, PhotoTooLargeForTheLimitIsRefusedBeforeConverting) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any of these limits";
#endif
  constexpr int kWidth = 4000;
  constexpr int kHeight = 3000;
  cv::Mat photo(kHeight, kWidth, CV_8UC3, cv::Scalar(40, 120, 200));
  photo(cv::Rect(0, 0, kWidth / 2, kHeight / 2)).setTo(cv::Scalar(200, 60, 30));
  photo(cv::Rect(kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2)).setTo(cv::Scalar(30, 200, 90));
  ASSERT_TRUE(cv::imwrite((folder_ / "photo.jpg").string(), photo));
  fs::create_directory(folder_ / "dump");
  const struct {
    std::vector<std::string> options;
    MemoryUse use;
  } kRuns[] = {{{}, MemoryUse::kConversion},
               {{"--score"}, MemoryUse::kConversion},
               {{"--compare", "compare.png"}, MemoryUse::kConversion},
               {{"--dump", "dump"}, MemoryUse::kAnalysis},
               {{"--score", "--compare", "compare.png", "--dump", "dump"}, MemoryUse::kAnalysis}};
  for (const auto& look : kRuns) {
    std::string options;
    for (const std::string& option : look.options) options += " " + option;
    SCOPED_TRACE("decolorize" + options);
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY};
    launch.argv.insert(launch.argv.end(), look.options.begin(), look.options.end());
    launch.argv.push_back("photo.jpg");
    launch.environment = {"DECOLORIZE_THREADS=1"};
    launch.addressSpace = rlim_t{384} << 20;
    const ProgramRun run = RunProgram(launch, folder_);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "photo.jpg\n");
    EXPECT_TRUE(IsMemoryRefusal(run.err, "photo.jpg"));
    EXPECT_EQ(NeededIn(run.err), TenthsOfGibibytes(PeakMemoryEstimate(kWidth, kHeight, 1, look.use)));
    EXPECT_EQ(Listing(folder_), (std::set<std::string>{"dump", "photo.jpg"}));
    EXPECT_TRUE(fs::is_empty(folder_ / "dump"));
  }
}

// A small JPEG whose frame header states another size: the decoder meets the missing data
// only after allocating the stated image.
std::string JpegStating(int width, int height) {
  std::vector<unsigned char> jpeg;
  cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(40, 120, 200)), jpeg);
  for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
      jpeg[at + 6] = static_cast<unsigned char>(height & 0xFF);
      jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
      jpeg[at + 8] = static_cast<unsigned char>(width & 0xFF);
      break;
    }
  }
  return std::string(jpeg.begin(), jpeg.end());
}

// A file of a few hundred bytes may state gigapixels: a size no decoder takes is refused as
// OpenCV refuses it, and one the memory cannot hold with the refusal line, each before the
// image is allocated, with nothing written.
TEST_F(HardeningTest, AStatedSizeIsRefusedBeforeTheImageIsAllocated) {
  WriteFile(folder_ / "over.jpg", JpegStating(49432, 53051));
  const ProgramRun over = RunOn("over.jpg");
  EXPECT_EQ(over.status, 1);
  EXPECT_NE(over.err.find("'over.jpg'"), std::string::npos) << over.err;
  EXPECT_NE(over.err.find("the image is larger than 2^20 pixels a side or 2^30 pixels in all"), std::string::npos)
      << over.err;
  EXPECT_LT(over.peakResident, uint64_t{512} << 20);
#ifndef __SANITIZE_ADDRESS__  // (it reserves more address space than the limit)
  WriteFile(folder_ / "large.jpg", JpegStating(30000, 30000));
  Launch launch;
  launch.argv = {DECOLORIZE_BINARY, "large.jpg"};
  launch.environment = {"DECOLORIZE_THREADS=1"};
  launch.addressSpace = rlim_t{384} << 20;
  const ProgramRun large = RunProgram(launch, folder_);
  EXPECT_EQ(large.status, 1);
  EXPECT_TRUE(IsMemoryRefusal(large.err, "large.jpg"));
  EXPECT_EQ(NeededIn(large.err), TenthsOfGibibytes(PeakMemoryEstimate(30000, 30000, 1, MemoryUse::kConversion)));
#endif
  for (const std::string& name : Listing(folder_)) EXPECT_EQ(name.find("_result"), std::string::npos) << name;
}

// Arguments for running a command as the unprivileged user nobody.
std::vector<std::string> AsNobody(std::vector<std::string> command) {
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// With no thread to be had the conversion runs on the calling thread, to the same bytes.
TEST_F(HardeningTest, ThreadsThatCannotStartChangeNothing) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/prlimit", X_OK) != 0) {
    GTEST_SKIP() << "needs root, setpriv and prlimit to run as a user whose process limit bites";
  }
  // Root's own processes ignore the limit; nobody, with its limit at one, cannot start any.
  ASSERT_EQ(chown(folder_.c_str(), 65534, 65534), 0);
  fs::copy_file(DECOLORIZE_BINARY, folder_ / "decolorize");
  fs::copy_file(fs::path(DECOLORIZE_SOURCE_DIR) / "examples" / "chart.png", folder_ / "chart.png");
  const std::string reference = ReferenceResult("chart.png", "chart_result.png");
  const std::vector<std::string> limited = {"/usr/bin/prlimit", "--nproc=1"};

  Launch probe;
  probe.argv = AsNobody(limited);
  probe.argv.insert(probe.argv.end(), {"/bin/sh", "-c", "/bin/true; /bin/true"});
  const ProgramRun forked = RunProgram(probe, folder_);
  if (forked.status == 0) GTEST_SKIP() << "the process limit does not bite here";

  Launch launch;
  launch.argv = AsNobody(limited);
  launch.argv.insert(launch.argv.end(), {"./decolorize", "chart.png"});
  launch.environment = {"DECOLORIZE_THREADS=4"};
#ifdef __SANITIZE_ADDRESS__
  // The leak check at exit needs a thread of its own.
  launch.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
  const ProgramRun run = RunProgram(launch, folder_);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "chart.png\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(HasBytes(folder_ / "chart_result.png", reference));
}

// The input is read through a single open, so a FIFO fed by another process is converted.
TEST_F(HardeningTest, ConvertsAnImageFromAFifo) {
  const std::string chart = ReadFile(fs::path(DECOLORIZE_SOURCE_DIR) / "examples" / "chart.png");
  WriteFile(folder_ / "chart.png", chart);
  const std::string reference = ReferenceResult("chart.png", "chart_result.png");
  fs::remove(folder_ / "chart.png");
  ASSERT_EQ(mkfifo((folder_ / "in.png").c_str(), 0644), 0);

  const pid_t writer = fork();
  if (writer == 0) {
    alarm(120);  // a writer whose reader never comes must not outlive the test
    const int fd = open((folder_ / "in.png").c_str(), O_WRONLY);
    const bool written = fd >= 0 && WriteAllBytes(fd, reinterpret_cast<const unsigned char*>(chart.data()), chart.size());
    _exit(written ? 0 : 1);
  }
  Launch launch;
  launch.argv = {DECOLORIZE_BINARY, "in.png"};
  const ProgramRun run = Child(launch, folder_).Finish(std::chrono::seconds(90));
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);

  EXPECT_FALSE(run.timedOut) << "the program hung on the FIFO";
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "in.png\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(HasBytes(folder_ / "in_result.png", reference));
}

// The input is read whole, within bounds: a device is refused, and so is a file too large to
// be an image that could be converted, at once, as a decoder's signature check would have.
TEST_F(HardeningTest, InputsThatCannotBeImagesAreRefusedAtOnce) {
  fs::create_symlink("/dev/zero", folder_ / "endless.png");
  std::ofstream(folder_ / "sparse.png").close();
  fs::resize_file(folder_ / "sparse.png", std::uintmax_t{3} << 30);
  const struct {
    const char* input;
    const char* reason;
  } kCases[] = {{"endless.png", "a device, not an image file"},
                {"sparse.png", "more than 2 GiB of data, too much for an image to convert"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    const ProgramRun run = RunOn(c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("decolorize: cannot read '") + c.input + "' as an image: " + c.reason + "\n");
  }
  EXPECT_EQ(Listing(folder_), (std::set<std::string>{"endless.png", "sparse.png"}));
}

// A JPEG of the given size that says, in an Exif APP1 segment, that it is to be shown turned
// a quarter clockwise (Orientation 6).
std::string JpegTurnedByExif(const cv::Mat& image) {
  std::vector<unsigned char> jpeg;
  cv::imencode(".jpg", image, jpeg);
  const std::vector<unsigned char> exif = {
      'E', 'x', 'i', 'f', 0, 0,                       // the Exif identifier
      'I', 'I', 0x2A, 0, 8, 0, 0, 0,                  // a little-endian TIFF header, IFD at 8
      1, 0,                                           // one entry:
      0x12, 0x01, 3, 0, 1, 0, 0, 0, 6, 0, 0, 0,       //   Orientation, SHORT, 1 value, 6
      0, 0, 0, 0};                                    // no next IFD
  const size_t length = exif.size() + 2;
  std::vector<unsigned char> segment = {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                        static_cast<unsigned char>(length & 0xFF)};
  segment.insert(segment.end(), exif.begin(), exif.end());
  // After the start of image and the JFIF APP0 segment.
  size_t at = 2;
  if (jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (static_cast<size_t>(jpeg[4]) << 8 | jpeg[5]);
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
  return std::string(jpeg.begin(), jpeg.end());
}

// Decoding the bytes read once gives imread's pixels, also where imread does more than decode.
TEST_F(HardeningTest, DecodingFromMemoryMatchesImread) {
  const cv::Mat wide = ColourfulImage(40, 20);
  cv::Mat deep(12, 10, CV_16UC3);
  cv::randu(deep, 0, 65536);
  const std::vector<cv::Mat> pages = {ColourfulImage(6, 5), cv::Mat(7, 8, CV_8UC3, cv::Scalar(9, 9, 9))};
  WriteFile(folder_ / "turned.jpg", JpegTurnedByExif(wide));
  ASSERT_TRUE(cv::imwrite((folder_ / "deep.png").string(), deep));
  ASSERT_TRUE(cv::imwritemulti((folder_ / "pages.tif").string(), pages));
  // Decoded with their depth kept first, 8- and 16-bit files must still come out as the plain
  // colour reading gives them.
  cv::Mat grey(9, 11, CV_8UC1);
  cv::randu(grey, 0, 256);
  ASSERT_TRUE(cv::imwrite((folder_ / "grey.png").string(), grey));
  ASSERT_TRUE(cv::imwrite((folder_ / "deep.tif").string(), deep));
  cv::Mat deepGrey(8, 6, CV_16UC1);
  cv::randu(deepGrey, 0, 65536);
  ASSERT_TRUE(cv::imwrite((folder_ / "deep-grey.png").string(), deepGrey));
  ASSERT_TRUE(cv::imwrite((folder_ / "plain.webp").string(), wide, {cv::IMWRITE_WEBP_QUALITY, 101}));

  const struct {
    const char* name;
    cv::Size size;  // as shown: the turned JPEG upright, the first page of the TIFF
  } kFiles[] = {{"turned.jpg", {20, 40}}, {"deep.png", {10, 12}},     {"pages.tif", {6, 5}},
                {"grey.png", {11, 9}},    {"deep.tif", {10, 12}},     {"deep-grey.png", {6, 8}},
                {"plain.webp", {40, 20}}};
  for (const auto& file : kFiles) {
    SCOPED_TRACE(file.name);
    const std::string path = (folder_ / file.name).string();
    const cv::Mat ours = MatOf(ReadColorImage(path));
    const cv::Mat theirs = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(ours.type(), CV_8UC3);
    EXPECT_EQ(ours.size(), file.size);
    ASSERT_EQ(theirs.size(), ours.size());
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
  }
  EXPECT_EQ(cv::norm(MatOf(ReadColorImage((folder_ / "pages.tif").string())), pages[0], cv::NORM_INF), 0.0);
}

// Every object the dynamic loader maps into the program's process for a run, as its debug
// output lists them (the libraries it links and those it opens later).
std::string MappedObjects(const fs::path& folder, const std::vector<std::string>& argv) {
  const fs::path log = folder / "loader";
  Launch launch;
  launch.argv = argv;
  launch.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + log.string()};
  const ProgramRun run = RunProgram(launch, folder);
  EXPECT_EQ(run.status, 0) << run.err;
  std::string objects;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
    objects += ReadFile(entry.path());
    fs::remove(entry.path());
  }
  return objects;
}

// JPEG and PNG are read and written, and the version told, without any of OpenCV's libraries;
// a TIFF or a WebP file brings them in, through the codec plug-in, and converts as before.
// Likewise libtiff comes in, through the TIFF plug-in, only for a TIFF, poppler and cairo,
// through the PDF plug-in, only when a PDF is read or written, and Exiv2, through the metadata
// plug-in, only for an input whose blocks may hold metadata to carry (EXIF, XMP, a comment; a
// TIFF or WebP is read by Exiv2 whatever it holds) or a TIFF result: not to tell the version,
// nor for a photo without metadata or with --strip.
TEST_F(HardeningTest, OnlyOtherFormatsLoadOpenCvsCodecs) {
  const cv::Mat photo = ColourfulImage(64, 64);
  ASSERT_TRUE(cv::imwrite((folder_ / "photo.jpg").string(), photo));
  ASSERT_TRUE(cv::imwrite((folder_ / "photo.png").string(), photo));
  ASSERT_TRUE(cv::imwrite((folder_ / "photo.tif").string(), photo));
  ASSERT_TRUE(cv::imwrite((folder_ / "photo.webp").string(), photo, {cv::IMWRITE_WEBP_QUALITY, 101}));
  const std::string kDescription = "the photo's own description";
  WriteFile(folder_ / "exif.jpg", crafted::JpegWith(photo, {crafted::ExifBlock({{0x0112, 1}}, kDescription)}));
  struct Run {
    std::vector<std::string> argv;
    const char* result;
    bool codecs;
    bool tiff;  // the TIFF plug-in, for the pages of a TIFF
    bool pdf;
    bool metadata;
  };
  std::vector<Run> runs = {
      {{DECOLORIZE_BINARY, "--version"}, nullptr, false, false, false, false},
      {{DECOLORIZE_BINARY, "-o", "{name}_jpg.png", "photo.jpg"}, "photo_jpg.png", false, false, false, false},
      {{DECOLORIZE_BINARY, "-o", "{name}_png.jpg", "photo.png"}, "photo_png.jpg", false, false, false, false},
      {{DECOLORIZE_BINARY, "-o", "{name}_tif.png", "photo.tif"}, "photo_tif.png", true, true, false, true},
      {{DECOLORIZE_BINARY, "-o", "{name}_webp.png", "photo.webp"}, "photo_webp.png", true, false, false, true},
      {{DECOLORIZE_BINARY, "-o", "{name}.tif", "photo.jpg"}, "photo.tif", true, false, false, true},
      {{DECOLORIZE_BINARY, "-o", "{name}_exif.jpg", "exif.jpg"}, "exif_exif.jpg", false, false, false, true},
      {{DECOLORIZE_BINARY, "--strip", "-o", "{name}_strip.jpg", "exif.jpg"}, "exif_strip.jpg", false, false, false,
       false},
  };
#ifdef DECOLORIZE_WITH_PDF
  // A PDF written, then read at a pixel a point.
  runs.push_back({{DECOLORIZE_BINARY, "-o", "{name}_jpg.pdf", "photo.jpg"}, "photo_jpg.pdf", false, false, true, false});
  runs.push_back({{DECOLORIZE_BINARY, "--dpi", "72", "-o", "{name}_pdf.png", "photo_jpg.pdf"}, "photo_jpg_pdf.png",
                  false, false, true, false});
#endif
  const cv::Mat expected = Decolorize(photo);
  for (const auto& run : runs) {
    SCOPED_TRACE(run.argv.back());
    const std::string objects = MappedObjects(folder_, run.argv);
    EXPECT_NE(objects.find("libc.so"), std::string::npos) << "the loader's list of objects was not read";
    EXPECT_EQ(objects.find("libopencv_imgcodecs") != std::string::npos, run.codecs);
    EXPECT_EQ(objects.find("libopencv_") != std::string::npos, run.codecs);
    EXPECT_EQ(objects.find("decolorize-opencv-codecs.so") != std::string::npos, run.codecs);
    EXPECT_EQ(objects.find("decolorize-tiff.so") != std::string::npos, run.tiff);
    // Only a build with Highway's debug checks on links Highway's library.
    if (!DECOLORIZE_LINKS_HWY) {
      EXPECT_EQ(objects.find("libhwy"), std::string::npos);
    }
    EXPECT_EQ(objects.find("decolorize-pdf.so") != std::string::npos, run.pdf);
    EXPECT_EQ(objects.find("decolorize-metadata.so") != std::string::npos, run.metadata);
    EXPECT_EQ(objects.find("libexiv2") != std::string::npos, run.metadata);
    // (OpenCV's codec library links a poppler and a libtiff of its own, poppler a libtiff.)
    if (!run.codecs) {
      EXPECT_EQ(objects.find("libpoppler") != std::string::npos, run.pdf);
      EXPECT_EQ(objects.find("libcairo") != std::string::npos, run.pdf);
      EXPECT_EQ(objects.find("libtiff") != std::string::npos, run.tiff || run.pdf);
    }
    if (run.result == nullptr) continue;
    if (fs::path(run.result).extension() == ".pdf") {
      EXPECT_TRUE(fs::exists(folder_ / run.result));
      continue;
    }
    const cv::Mat written = cv::imread((folder_ / run.result).string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(written.type(), CV_8UC1);
    EXPECT_EQ(written.size(), photo.size());
  }
  // The EXIF is carried, and only without --strip.
  EXPECT_NE(ReadFile(folder_ / "exif_exif.jpg").find(kDescription), std::string::npos);
  EXPECT_EQ(ReadFile(folder_ / "exif_strip.jpg").find(kDescription), std::string::npos);
  // The lossless inputs convert to the library's grey of the same pixels.
  EXPECT_EQ(cv::countNonZero(cv::imread((folder_ / "photo_tif.png").string(), cv::IMREAD_UNCHANGED) != expected), 0);
  EXPECT_EQ(cv::countNonZero(cv::imread((folder_ / "photo_webp.png").string(), cv::IMREAD_UNCHANGED) != expected), 0);
}

// Without a usable codec plug-in the formats it serves fail in one line that says why; JPEG
// and PNG convert as ever. The same for the pages of a TIFF without the TIFF plug-in, for PDF
// without its plug-in, and without the metadata plug-in for an input with metadata to carry
// or a TIFF result (which Exiv2 writes again with the input's tags): the file fails rather
// than lose its metadata, and converts with --strip.
TEST_F(HardeningTest, WithoutTheCodecPluginOnlyItsFormatsFail) {
  fs::copy_file(DECOLORIZE_BINARY, folder_ / "decolorize");
  const fs::path built = fs::path(DECOLORIZE_BINARY).parent_path();
  const char* const kCodecs = "decolorize-opencv-codecs.so";
  const char* const kTiff = "decolorize-tiff.so";
  const char* const kMetadata = "decolorize-metadata.so";
  std::vector<std::string> plugins = {kCodecs, kTiff, kMetadata};
  const cv::Mat photo = ColourfulImage(32, 24);
  ASSERT_TRUE(cv::imwrite((folder_ / "in.png").string(), photo));
  ASSERT_TRUE(cv::imwrite((folder_ / "in.jpg").string(), photo));
  ASSERT_TRUE(cv::imwrite((folder_ / "in.tif").string(), photo));
  WriteFile(folder_ / "exif.jpg", crafted::JpegWith(photo, {crafted::ExifBlock({{0x0112, 1}}, "a description")}));
  const std::string tool = (folder_ / "decolorize").string();
  struct Run {
    std::vector<std::string> argv;
    const char* broken;  // the plug-in that is not one (the others are as built); "": all
    int status;
    const char* errStart;
  };
  std::vector<Run> runs = {
      {{tool, "in.png"}, "", 0, ""},
      {{tool, "in.jpg"}, "", 0, ""},
      {{tool, "-o", "{name}_tif.png", "in.tif"}, kCodecs, 1,
       "decolorize: cannot read 'in.tif' as an image: the codecs for "},
      {{tool, "-o", "{name}_out.tif", "in.png"}, kCodecs, 1, "decolorize: cannot write 'in_out.tif': the codecs for "},
      {{tool, "-o", "{name}_tif.png", "in.tif"}, kTiff, 1, "decolorize: cannot read 'in.tif': TIFF support "},
      {{tool, "-o", "{name}_exif.png", "exif.jpg"}, kMetadata, 1,
       "decolorize: cannot read the metadata of 'exif.jpg': metadata support "},
      {{tool, "-o", "{name}_meta.tif", "in.png"}, kMetadata, 1,
       "decolorize: cannot write the metadata into 'in_meta.tif': metadata support "},
      {{tool, "--strip", "-o", "{name}_strip.png", "exif.jpg"}, kMetadata, 0, ""},
      {{tool, "-o", "{name}_plain.png", "in.jpg"}, kMetadata, 0, ""},
  };
#ifdef DECOLORIZE_WITH_PDF
  const char* const kPdf = "decolorize-pdf.so";
  plugins.push_back(kPdf);
  {
    // The PDF made by the tool of the build, which has its plug-ins.
    Launch make;
    make.argv = {DECOLORIZE_BINARY, "-q", "-o", "in.pdf", "in.png"};
    ASSERT_EQ(RunProgram(make, folder_).status, 0);
  }
  runs.push_back({{tool, "-o", "{name}_pdf.png", "in.pdf"}, kPdf, 1, "decolorize: cannot read 'in.pdf': PDF support "});
  runs.push_back({{tool, "-o", "{name}_out.pdf", "in.png"}, kPdf, 1, "decolorize: cannot write 'in_out.pdf': PDF support "});
  // The pages of a document go into one TIFF through the TIFF plug-in: two blank pages.
  WriteFile(folder_ / "pages.pdf",
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 20 10] >> endobj\n"
            "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 10 20] >> endobj\n"
            "trailer << /Root 1 0 R >>\n%%EOF\n");
  runs.push_back({{tool, "-o", "{name}_pdf.tif", "pages.pdf"}, kTiff, 1,
                  "decolorize: cannot write 'pages_pdf.tif': TIFF support "});
#endif
  for (const auto& run : runs) {
    SCOPED_TRACE(run.argv.back() + " without " + run.broken);
    for (const std::string& plugin : plugins) {
      if (run.broken[0] == '\0' || plugin == run.broken) {
        WriteFile(folder_ / plugin, "not a shared library");
      } else {
        fs::copy_file(built / plugin, folder_ / plugin, fs::copy_options::overwrite_existing);
      }
    }
    Launch launch;
    launch.argv = run.argv;
    const ProgramRun outcome = RunProgram(launch, folder_);
    EXPECT_EQ(outcome.status, run.status) << outcome.err;
    if (run.status == 0) {
      EXPECT_EQ(outcome.err, "");
      continue;
    }
    EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
    EXPECT_EQ(outcome.err.rfind(run.errStart, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(run.broken), std::string::npos) << outcome.err;
  }
  EXPECT_TRUE(fs::exists(folder_ / "in_result.png"));
  EXPECT_TRUE(fs::exists(folder_ / "in_result.jpg"));
  EXPECT_TRUE(fs::exists(folder_ / "exif_strip.png"));
  EXPECT_TRUE(fs::exists(folder_ / "in_plain.png"));
  for (const char* name :
       {"in_tif.png", "in_out.tif", "in_pdf.png", "in_out.pdf", "pages_pdf.tif", "exif_exif.png", "in_meta.tif"}) {
    EXPECT_FALSE(fs::exists(folder_ / name)) << name;
  }
}

// SIGINT, SIGTERM and SIGHUP while the temporary file exists remove it, and the process ends by
// that signal; the old result stays as it was. A signal ignored from the start stays ignored.
TEST_F(HardeningTest, SignalDuringTheWriteLeavesNoTemporaryFile) {
  ASSERT_TRUE(cv::imwrite((folder_ / "in.png").string(), ColourfulImage(64, 48)));
  const struct {
    int signal;
    bool ignored;
  } kCases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.ignored ? ", ignored" : ""));
    WriteFile(folder_ / "in_result.png", "old");
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, "in.png"};
    // Long enough that only the signal ends a write that is not ignoring it.
    launch.environment = {std::string("DECOLORIZE_TEST_WRITE_DELAY_MS=") + (c.ignored ? "1500" : "60000")};
    launch.ignoredSignal = c.ignored ? c.signal : 0;
    Child child(launch, folder_);
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!seen && std::chrono::steady_clock::now() < deadline && child.Running()) {
      for (const std::string& name : Listing(folder_)) seen = seen || name.rfind(".decolorize-", 0) == 0;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(seen) << "the temporary file never appeared";
    kill(child.pid(), c.signal);
    const ProgramRun run = child.Finish();
    if (c.ignored) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"in.png", "in_result.png"}));
      EXPECT_NE(ReadFile(folder_ / "in_result.png"), "old");
    } else {
      EXPECT_EQ(run.signal, c.signal) << "status " << run.status << ": " << run.err;
      EXPECT_EQ(Listing(folder_), (std::set<std::string>{"in.png", "in_result.png"}));
      EXPECT_TRUE(HasBytes(folder_ / "in_result.png", "old"));
    }
  }
}

// With --dump and --compare the result, the dump files and the comparison picture are all
// staged before any is put in place: a signal while the last of them is written removes
// every one of their temporary files, in the input's folder and in the dump folder, and the
// old result stays as it was.
TEST_F(HardeningTest, SignalDuringADumpLeavesNoTemporaryFile) {
  ASSERT_TRUE(cv::imwrite((folder_ / "in.png").string(), ColourfulImage(64, 48)));
  const auto temporaries = [](const fs::path& folder) {
    size_t count = 0;
    if (!fs::exists(folder)) return count;
    for (const std::string& name : Listing(folder)) count += name.rfind(".decolorize-", 0) == 0 ? 1 : 0;
    return count;
  };
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    WriteFile(folder_ / "in_result.png", "old");
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, "--dump", "inside", "--compare", "{name}_side.png", "in.png"};
    // Each of the eleven files waits a while once its temporary file exists.
    launch.environment = {"DECOLORIZE_TEST_WRITE_DELAY_MS=400"};
    Child child(launch, folder_);
    const fs::path dump = folder_ / "inside" / "in";
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!seen && std::chrono::steady_clock::now() < deadline && child.Running()) {
      // The comparison picture is staged last, beside the staged result.
      seen = temporaries(folder_) >= 2;
      if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(seen) << "the temporary comparison picture never appeared";
    EXPECT_EQ(temporaries(dump), 9u);
    kill(child.pid(), signal);
    const ProgramRun run = child.Finish();
    EXPECT_EQ(run.signal, signal) << "status " << run.status << ": " << run.err;
    EXPECT_EQ(temporaries(folder_), 0u);
    EXPECT_EQ(temporaries(dump), 0u);
    EXPECT_TRUE(HasBytes(folder_ / "in_result.png", "old"));
    EXPECT_FALSE(fs::exists(folder_ / "in_side.png"));
    fs::remove_all(folder_ / "inside");
  }
}

// A result format that cannot be written is refused before the input is even decoded, with
// the message the write itself gives: inputs that are no images at all fail about writing.
TEST_F(HardeningTest, UnwritableResultFormatIsRefusedBeforeDecoding) {
  WriteLargeImage("big.png");
  fs::rename(folder_ / "big.png", folder_ / "big.foo");
  const struct {
    const char* input;
    const char* message;
  } kCases[] = {
      {"big.foo", "cannot write 'big_result.foo': no image format is known for the extension '.foo'"},
      {"text.foo", "cannot write 'text_result.foo': no image format is known for the extension '.foo'"},
      {"text", "cannot write 'text_result': the file name has no extension to choose an image format by"},
      {"text.", "cannot write 'text_result.': the file name has no extension to choose an image format by"},
      {"text.gif", "cannot write 'text_result.gif': no image format is known for the extension '.gif'"},
  };
  for (const auto& c : kCases) {
    if (std::string(c.input) != "big.foo") WriteFile(folder_ / c.input, "this is not a picture\n");
  }
  const std::set<std::string> before = Listing(folder_);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.input);
    const ProgramRun run = RunOn(c.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string(c.input) + "\n");
    EXPECT_EQ(run.err, std::string("decolorize: ") + c.message + "\n");
  }
  EXPECT_EQ(Listing(folder_), before);
}

// An echo that cannot be written fails the run, as coreutils do, before anything is converted.
TEST_F(HardeningTest, UnwritableStandardOutputFails) {
  ASSERT_TRUE(cv::imwrite((folder_ / "in.png").string(), ColourfulImage(32, 24)));
  const struct {
    Output output;
    const char* reason;
  } kCases[] = {{Output::kFull, "No space left on device"}, {Output::kClosed, "Bad file descriptor"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reason);
    Launch launch;
    launch.argv = {DECOLORIZE_BINARY, "in.png"};
    launch.output = c.output;
    const ProgramRun run = RunProgram(launch, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("decolorize: cannot write to standard output: ") + c.reason + "\n");
    EXPECT_EQ(Listing(folder_), (std::set<std::string>{"in.png"}));
  }
}

// What the decoder says about a damaged file is folded into the one line without any folder:
// a missing TMPDIR or a read-only /tmp change nothing.
TEST_F(HardeningTest, DamagedInputGivesOneLineWithoutATemporaryFolder) {
  const std::string chart = ReadFile(fs::path(DECOLORIZE_SOURCE_DIR) / "examples" / "chart.png");
  WriteFile(folder_ / "cut.png", chart.substr(0, chart.size() / 2));
  // A read-only /tmp hides this folder, but it stays the working directory: the program is
  // run from a copy in it.
  fs::copy_file(DECOLORIZE_BINARY, folder_ / "decolorize");
  const std::string readOnlyTmp = "mount -t tmpfs -o ro,size=64k tmpfs /tmp && exec ./decolorize cut.png";
  const struct {
    const char* name;
    std::vector<std::string> argv;
    bool needsMountNamespace;
  } kCases[] = {
      {"TMPDIR missing", {DECOLORIZE_BINARY, "cut.png"}, false},
      {"/tmp read-only", {"/usr/bin/unshare", "-m", "/bin/sh", "-c", readOnlyTmp}, true},
  };
  const bool canMount = CanUseMountNamespaces();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.needsMountNamespace && !canMount) {
      std::cout << "[ SKIPPED  ] " << c.name << ": needs root and mount namespaces\n";
      continue;
    }
    Launch launch;
    launch.argv = c.argv;
    launch.environment = {"TMPDIR=" + (folder_ / "missing").string()};
    const ProgramRun run = RunProgram(launch, folder_);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "cut.png\n");
    EXPECT_EQ(LineCount(run.err), 1u) << run.err;
    EXPECT_EQ(run.err.rfind("decolorize: cannot read 'cut.png' as an image: damaged or unsupported data (libpng error", 0), 0u)
        << run.err;
  }
}

// DECOLORIZE_THREADS takes a whole number from 1 to eight times the hardware threads; anything
// else is named in one warning and the run goes on with all cores, to the same bytes.
TEST_F(HardeningTest, BadThreadCountsAreIgnoredWithAWarning) {
  fs::copy_file(fs::path(DECOLORIZE_SOURCE_DIR) / "examples" / "chart.png", folder_ / "chart.png");
  const std::string reference = ReferenceResult("chart.png", "chart_result.png");
  const unsigned hardware = std::thread::hardware_concurrency();
  const long most = 8L * (hardware > 0 ? hardware : 1);
  const struct {
    std::string value;
    bool warned;
  } kCases[] = {{"abc", true},         {"", true},          {"2abc", true},        {"0", true},
                {"-1", true},          {"-2147483649", true}, {"99999999999", true}, {std::to_string(most + 1), true},
                {" 2", true},          {"+2", true},        {"1", false},          {"3", false},
                {std::to_string(most), false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("DECOLORIZE_THREADS='" + c.value + "'");
    const ProgramRun run = RunOn("chart.png", {"DECOLORIZE_THREADS=" + c.value});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "chart.png\n");
    EXPECT_EQ(run.err, c.warned ? "decolorize: ignoring DECOLORIZE_THREADS='" + c.value +
                                      "': expected a whole number from 1 to " + std::to_string(most) + "\n"
                                : "");
    EXPECT_TRUE(HasBytes(folder_ / "chart_result.png", reference));
    fs::remove(folder_ / "chart_result.png");
  }
}

}  // namespace
}  // namespace decolorize

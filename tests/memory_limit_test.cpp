// The memory a run may use as read from the kernel's files, on small copies of those files laid
// out in a folder (cgroup v2 and v1, nested limits, namespaced mounts, no limit at all), the
// refusal line's rounding, and the estimate's arithmetic at the edges.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

#include "cli/memory_limit.h"
#include "decolorize/memory.h"
#include "tests/test_files.h"

namespace decolorize {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMiB = uint64_t{1} << 20;

std::string Bytes(uint64_t mebibytes) { return std::to_string(mebibytes * kMiB) + "\n"; }

const char kV2Mount[] = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
const char kV1Mount[] =
    "20 19 0:18 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "27 20 0:23 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "28 20 0:24 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";

class MemoryLimitTest : public testing::Test {
 protected:
  // Lays out files below the root: path relative to it -> contents.
  void Lay(const std::map<std::string, std::string>& files) {
    for (const auto& [path, contents] : files) {
      fs::create_directories((root_ / path).parent_path());
      WriteFile(root_ / path, contents);
    }
  }

  std::optional<uint64_t> Room() { return CgroupRoom(root_.string()); }

  TemporaryFolder temporary_{"decolorize-memory"};
  const fs::path root_ = temporary_.Path();
};

TEST_F(MemoryLimitTest, CgroupV2RoomIsTheLeastAlongTheAncestors) {
  Lay({{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
       {"proc/self/mountinfo", kV2Mount},
       // The process's own: 1024 MiB, of which 600 are used and 150 are file pages that can go.
       {"sys/fs/cgroup/user.slice/app.scope/memory.max", Bytes(1024)},
       {"sys/fs/cgroup/user.slice/app.scope/memory.current", Bytes(600)},
       {"sys/fs/cgroup/user.slice/app.scope/memory.stat",
        "anon 400000000\nfile 999999999\nactive_file " + std::to_string(100 * kMiB) + "\ninactive_file " +
            std::to_string(50 * kMiB) + "\nshmem 0\n"},
       // The parent's, without a memory.stat: 2048 MiB, 1400 used.
       {"sys/fs/cgroup/user.slice/memory.max", Bytes(2048)},
       {"sys/fs/cgroup/user.slice/memory.current", Bytes(1400)}});
  EXPECT_EQ(Room(), (1024 - 450) * kMiB);
  WriteFile(root_ / "sys/fs/cgroup/user.slice/memory.current", Bytes(1900));
  EXPECT_EQ(Room(), 148 * kMiB);
  // A cgroup above its limit has no room; one without a limit leaves it to the others.
  WriteFile(root_ / "sys/fs/cgroup/user.slice/memory.current", Bytes(2100));
  EXPECT_EQ(Room(), 0u);
  WriteFile(root_ / "sys/fs/cgroup/user.slice/memory.max", "max\n");
  EXPECT_EQ(Room(), (1024 - 450) * kMiB);
}

TEST_F(MemoryLimitTest, CgroupV1RoomCountsTheSubtreesFilePagesAsReclaimable) {
  Lay({{"proc/self/cgroup", "9:name=systemd:/\n5:cpu,cpuacct:/\n4:memory:/jobs/42\n0::/\n"},
       {"proc/self/mountinfo", kV1Mount},
       {"sys/fs/cgroup/memory/jobs/42/memory.limit_in_bytes", Bytes(4096)},
       {"sys/fs/cgroup/memory/jobs/42/memory.usage_in_bytes", Bytes(3000)},
       {"sys/fs/cgroup/memory/jobs/42/memory.stat",
        "cache 1\nactive_file 1\ninactive_file 1\ntotal_active_file " + std::to_string(200 * kMiB) +
            "\ntotal_inactive_file " + std::to_string(800 * kMiB) + "\n"},
       // v1 writes "no limit" as the largest page-aligned 64-bit number.
       {"sys/fs/cgroup/memory/jobs/memory.limit_in_bytes", "9223372036854771712\n"},
       {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}});
  EXPECT_EQ(Room(), (4096 - 2000) * kMiB);
}

TEST_F(MemoryLimitTest, NoLimitMeansNoCgroupRoom) {
  EXPECT_EQ(Room(), std::nullopt) << "no files at all";
  Lay({{"proc/self/cgroup", "4:memory:/\n0::/\n"},
       {"proc/self/mountinfo", std::string(kV1Mount) + "31 20 0:27 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
       {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
       {"sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(900)}});
  EXPECT_EQ(Room(), std::nullopt);
  // A mount of the v1 hierarchies without the memory controller holds no memory limit.
  Lay({{"proc/self/mountinfo", "28 20 0:24 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
       {"sys/fs/cgroup/cpu/memory.limit_in_bytes", Bytes(1)}});
  EXPECT_EQ(Room(), std::nullopt);
}

// Inside a container the mount may show a cgroup deeper than the root, and its mount point may
// hold a space, which mountinfo writes as \040.
TEST_F(MemoryLimitTest, NamespacedMountsAndEscapedMountPoints) {
  Lay({{"proc/self/cgroup", "0::/docker/abc/worker\n"},
       {"proc/self/mountinfo", "40 30 0:26 /docker/abc /cg\\040root rw - cgroup2 cgroup2 rw\n"},
       {"cg root/worker/memory.max", Bytes(512)},
       {"cg root/worker/memory.current", Bytes(112)},
       {"cg root/memory.max", Bytes(256)},
       {"cg root/memory.current", Bytes(56)}});
  EXPECT_EQ(Room(), 200 * kMiB);
}

TEST_F(MemoryLimitTest, SystemAvailableIsMemAvailable) {
  EXPECT_EQ(SystemAvailable(root_.string()), std::nullopt);
  Lay({{"proc/meminfo", "MemTotal:       24576000 kB\nMemFree:         1000 kB\nMemAvailable:   20000000 kB\n"}});
  EXPECT_EQ(SystemAvailable(root_.string()), uint64_t{20000000} * 1024);
  // The running system's own files read too.
  EXPECT_GT(SystemAvailable("").value_or(0), 0u);
}

// The need is rounded up and the room down, so the two never print equal.
TEST(MemoryRefusalTest, RoundsTheNeedUpAndTheRoomDown) {
  const uint64_t gib = uint64_t{1} << 30;
  const struct {
    uint64_t needed;
    uint64_t available;
    const char* numbers;
  } kCases[] = {{gib, 0, "needs about 1.0 GiB, 0.0 GiB available"},
                {gib + 1, gib, "needs about 1.1 GiB, 1.0 GiB available"},
                {gib * 7 / 10 + 1, gib * 7 / 10 - 1, "needs about 0.8 GiB, 0.6 GiB available"},
                {gib * 47, gib * 23 + gib / 2, "needs about 47.0 GiB, 23.5 GiB available"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(MemoryRefusal("in.png", c.needed, c.available),
              std::string("decolorize: not enough memory to convert 'in.png': ") + c.numbers);
  }
}

TEST(PeakMemoryEstimateTest, GrowsWithPixelsAndThreadsWithoutOverflow) {
  const int32_t most = std::numeric_limits<int32_t>::max();
  // Only the pixel count matters, not the shape.
  EXPECT_EQ(PeakMemoryEstimate(45000, 100), PeakMemoryEstimate(100, 45000));
  EXPECT_EQ(PeakMemoryEstimate(45000, 100), PeakMemoryEstimate(4500, 1000));
  EXPECT_EQ(PeakMemoryEstimate(200, 100) - PeakMemoryEstimate(100, 100),
            PeakMemoryEstimate(100, 100) - PeakMemoryEstimate(0, 100));
  EXPECT_LT(PeakMemoryEstimate(100, 100), PeakMemoryEstimate(100, 101));
  EXPECT_LT(PeakMemoryEstimate(100, 100, 1), PeakMemoryEstimate(100, 100, 8));
  // No side or thread count is refused, and the largest sides do not overflow.
  EXPECT_EQ(PeakMemoryEstimate(0, 5), PeakMemoryEstimate(-3, -7));
  EXPECT_EQ(PeakMemoryEstimate(10, 10, 0), PeakMemoryEstimate(10, 10, -4));
  EXPECT_EQ(PeakMemoryEstimate(10, 10, 0), PeakMemoryEstimate(10, 10, 1));
  // The largest sides give the largest bound instead of wrapping round to a small one.
  EXPECT_GT(PeakMemoryEstimate(most, most / 2), PeakMemoryEstimate(most, 1) * (uint64_t{1} << 30));
  EXPECT_EQ(PeakMemoryEstimate(most, most, most), std::numeric_limits<uint64_t>::max());
}

}  // namespace
}  // namespace decolorize

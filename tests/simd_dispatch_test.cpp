// The instruction set each vector kernel runs is the one Highway's own dispatch would choose on
// this machine: the best target the kernel was compiled for among those Highway finds the
// processor and the operating system support.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>

#include "core/simd_dispatch.h"
#include "decolor/chroma_sums_simd.h"
#include "decolor/color_contrast_simd.h"
#include "decolor/grey_contrast_simd.h"
#include "decolor/pair_greys_simd.h"
#include "superpixel/slic_assign_simd.h"

namespace decolorize {
namespace {

int64_t Best(int64_t targets) { return targets & -targets; }

TEST(SimdDispatchTest, KernelsRunHighwaysChoice) {
  const struct {
    const char* kernel;
    int64_t (*compiled)();
    int64_t (*dispatched)();
  } kKernels[] = {
      {"chroma sums", ChromaSumsCompiledTargets, ChromaSumsDispatchedTarget},
      {"pair greys", PairGreysCompiledTargets, PairGreysDispatchedTarget},
      {"colour contrasts", ColorContrastCompiledTargets, ColorContrastDispatchedTarget},
      {"grey contrasts", GreyContrastCompiledTargets, GreyContrastDispatchedTarget},
      {"segmenter assignment", SegmenterCompiledTargets, SegmenterDispatchedTarget},
  };
  const int64_t highways = hwy::SupportedTargets();
  for (const auto& k : kKernels) {
    SCOPED_TRACE(k.kernel);
    const int64_t compiled = k.compiled();
    EXPECT_EQ(SupportedSimdTargets() & compiled, highways & compiled)
        << "ours " << std::hex << SupportedSimdTargets() << ", Highway's " << highways;
    EXPECT_EQ(k.dispatched(), Best(highways & compiled))
        << "runs " << hwy::TargetName(k.dispatched()) << ", Highway would run "
        << hwy::TargetName(Best(highways & compiled));
  }
}

}  // namespace
}  // namespace decolorize

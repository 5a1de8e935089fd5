// Runs a check once under each Highway target that a kernel was compiled for and this machine
// runs, with the detected choice put back afterwards however the check ends.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>

#include "core/simd_dispatch.h"

namespace decolorize {

// Calls check() under every target of compiledTargets that the machine supports, after
// asserting that dispatchedTarget() then reports it; returns the names of the targets run.
template <typename Dispatched, typename Check>
std::string ForEachTarget(int64_t compiledTargets, const Dispatched& dispatchedTarget, const Check& check) {
  struct Restore {
    ~Restore() { SetSimdTargetsForTest(0); }
  } restoreAtExit;
  std::string covered;
  for (int64_t targets = SupportedSimdTargets() & compiledTargets; targets != 0; targets &= targets - 1) {
    const int64_t target = targets & -targets;
    SCOPED_TRACE(hwy::TargetName(target));
    SetSimdTargetsForTest(target);
    EXPECT_EQ(dispatchedTarget(), target) << "the kernel runs under the target asked for";
    check();
    covered += (covered.empty() ? "" : " ") + std::string(hwy::TargetName(target));
  }
  EXPECT_FALSE(covered.empty());
  return covered;
}

}  // namespace decolorize

// Runs a check once under each Highway target that a kernel was compiled for and this machine
// runs, with Highway's own choice put back afterwards however the check ends.
#pragma once

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <string>

namespace decolorize {

// Calls check() under every target of compiledTargets that the machine supports, after
// asserting that dispatchedTarget() then reports it; returns the names of the targets run.
template <typename Dispatched, typename Check>
std::string ForEachTarget(int64_t compiledTargets, const Dispatched& dispatchedTarget, const Check& check) {
  struct Restore {
    ~Restore() {
      hwy::SetSupportedTargetsForTest(0);
      hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    }
  } restoreAtExit;
  std::string covered;
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    if ((target & compiledTargets) == 0) continue;
    SCOPED_TRACE(hwy::TargetName(target));
    hwy::SetSupportedTargetsForTest(target);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
    EXPECT_EQ(dispatchedTarget(), target) << "the kernel runs under the target asked for";
    check();
    covered += (covered.empty() ? "" : " ") + std::string(hwy::TargetName(target));
  }
  EXPECT_FALSE(covered.empty());
  return covered;
}

}  // namespace decolorize

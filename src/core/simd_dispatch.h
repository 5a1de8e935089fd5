// The run-time choice of instruction set for the vector kernels. Highway compiles each kernel
// once per target (hwy/foreach_target.h, header-only); which of them runs is chosen here, from
// the processor's and the operating system's features, once per process. Highway's own
// dispatch would do the same through libhwy.so, whose loading alone (it calibrates a timer as
// it loads) costs every process some milliseconds; the kernels need nothing else from it, so
// the library and its programs do not link it.
//
// In a kernel's file, after <hwy/highway.h> and at the namespace of the kernel, once per
// process (in the HWY_ONCE part):
//   DECOLORIZE_SIMD_EXPORT(Kernel);
//   void Kernel(...) { DECOLORIZE_SIMD_DISPATCH(Kernel)(...); }
#pragma once

#include <cstddef>
#include <cstdint>

namespace decolorize {

// The Highway targets (a mask of HWY_* bits) this processor and its operating system run:
// each x86 target whose every instruction-set extension the processor reports and whose
// registers the system saves on a context switch, and the portable fallbacks (HWY_SCALAR,
// HWY_EMU128). Elsewhere the targets the compiler was allowed to assume. Detected on the first
// call.
int64_t SupportedSimdTargets();

// For the tests that run a kernel under each target: from now on SupportedSimdTargets reports
// `targets` alone; 0 puts the detected targets back.
void SetSimdTargetsForTest(int64_t targets);

// The best (lowest) bit of SupportedSimdTargets() & compiledTargets, as the place in a table of
// DECOLORIZE_SIMD_EXPORT: places 0 ... HWY_MAX_DYNAMIC_TARGETS - 1 hold the targets in the
// order of their bits, the last one the fallback, taken when no compiled target is supported.
size_t SimdTablePlace(int64_t compiledTargets);

}  // namespace decolorize

// The kernel macros, for the files that include <hwy/highway.h> before this header.
#ifdef HWY_HIGHWAY_INCLUDED
#if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
// Compiled for one target only: nothing to choose.
#define DECOLORIZE_SIMD_EXPORT(FUNC) static_assert(true, "a single target")
#define DECOLORIZE_SIMD_DISPATCH(FUNC) HWY_STATIC_DISPATCH(FUNC)
#else
#define DECOLORIZE_SIMD_EXPORT(FUNC)                                                          \
  static decltype(&HWY_STATIC_DISPATCH(FUNC)) const HWY_CONCAT(FUNC, OfSimdTargets)[] = { \
      HWY_CHOOSE_TARGET_LIST(FUNC), HWY_CHOOSE_FALLBACK(FUNC)};                           \
  static_assert(sizeof(HWY_CONCAT(FUNC, OfSimdTargets)) ==                                    \
                    (HWY_MAX_DYNAMIC_TARGETS + 1) * sizeof(HWY_CONCAT(FUNC, OfSimdTargets)[0]), \
                "one place per target and the fallback")
#define DECOLORIZE_SIMD_DISPATCH(FUNC) \
  (*HWY_CONCAT(FUNC, OfSimdTargets)[::decolorize::SimdTablePlace(HWY_TARGETS)])
#endif
#endif  // HWY_HIGHWAY_INCLUDED

// Which Highway targets this machine runs, read from the processor (CPUID) and the operating
// system (XCR0) the way Highway defines its targets: a target counts only when every extension
// it is compiled for is there, and the vector registers it uses are saved by the system.
#include "core/simd_dispatch.h"

#include <hwy/targets.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace decolorize {
namespace {

#if HWY_ARCH_X86

constexpr bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// The extensions each x86 target is compiled for (hwy/detect_targets.h and the -m flags of
// hwy/ops/set_macros-inl.h), each one present or not.
struct X86Features {
  bool sse2 = false, sse3 = false, ssse3 = false, sse41 = false, sse42 = false, pclmul = false, aes = false;
  bool avx = false, avx2 = false, fma = false, f16c = false, lzcnt = false, bmi = false, bmi2 = false;
  bool avx512f = false, avx512vl = false, avx512dq = false, avx512bw = false;
  bool vnni = false, vpclmulqdq = false, vbmi = false, vbmi2 = false, vaes = false, popcntdq = false,
       bitalg = false;
  // The operating system saves the XMM, YMM and AVX-512 (opmask, ZMM) registers.
  bool xmmState = false, ymmState = false, zmmState = false;
};

uint64_t ReadXcr0() {
  uint32_t low = 0;
  uint32_t high = 0;
  // xgetbv with ECX = 0, spelled as bytes for assemblers that do not know the mnemonic.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<uint64_t>(high) << 32) | low;
}

X86Features ReadX86Features() {
  X86Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse2 = Bit(d, 25) && Bit(d, 26);  // SSE and SSE2
  f.sse3 = Bit(c, 0);
  f.pclmul = Bit(c, 1);
  f.ssse3 = Bit(c, 9);
  f.fma = Bit(c, 12);
  f.sse41 = Bit(c, 19);
  f.sse42 = Bit(c, 20);
  f.aes = Bit(c, 25);
  f.avx = Bit(c, 28);
  f.f16c = Bit(c, 29);
  if (Bit(c, 27)) {  // OSXSAVE: XGETBV reads what the system saves
    const uint64_t xcr0 = ReadXcr0();
    f.xmmState = (xcr0 & 0x2) != 0;
    f.ymmState = f.xmmState && (xcr0 & 0x4) != 0;
    f.zmmState = f.ymmState && (xcr0 & 0xe0) == 0xe0;
  } else {
    // Without XSAVE the system saves the XMM registers with FXSAVE, and no wider ones.
    f.xmmState = true;
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
    f.bmi = Bit(b, 3);
    f.avx2 = Bit(b, 5);
    f.bmi2 = Bit(b, 8);
    f.avx512f = Bit(b, 16);
    f.avx512dq = Bit(b, 17);
    f.avx512bw = Bit(b, 30);
    f.avx512vl = Bit(b, 31);
    f.vbmi = Bit(c, 1);
    f.vbmi2 = Bit(c, 6);
    f.vaes = Bit(c, 9);
    f.vpclmulqdq = Bit(c, 10);
    f.vnni = Bit(c, 11);
    f.bitalg = Bit(c, 12);
    f.popcntdq = Bit(c, 14);
  }
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) f.lzcnt = Bit(c, 5);
  return f;
}

int64_t DetectX86Targets(const X86Features& f) {
  int64_t targets = 0;
  const bool ssse3 = f.xmmState && f.sse2 && f.sse3 && f.ssse3;
  if (ssse3) targets |= HWY_SSSE3;
  const bool sse4 = ssse3 && f.sse41 && f.sse42 && f.pclmul && f.aes;
  if (sse4) targets |= HWY_SSE4;
  const bool avx2 = sse4 && f.ymmState && f.avx && f.avx2 && f.lzcnt && f.bmi && f.bmi2 && f.fma && f.f16c;
  if (avx2) targets |= HWY_AVX2;
  const bool avx3 = avx2 && f.zmmState && f.avx512f && f.avx512vl && f.avx512dq && f.avx512bw;
  if (avx3) targets |= HWY_AVX3;
  const bool avx3dl =
      avx3 && f.vnni && f.vpclmulqdq && f.vbmi && f.vbmi2 && f.vaes && f.popcntdq && f.bitalg;
  if (avx3dl) targets |= HWY_AVX3_DL;
  return targets;
}

int64_t DetectTargets() { return DetectX86Targets(ReadX86Features()) | HWY_SCALAR | HWY_EMU128; }

#else

int64_t DetectTargets() { return HWY_BASELINE_TARGETS | HWY_SCALAR | HWY_EMU128; }

#endif

std::atomic<int64_t> testTargets{0};

}  // namespace

int64_t SupportedSimdTargets() {
  const int64_t forced = testTargets.load(std::memory_order_relaxed);
  if (forced != 0) return forced;
  static const int64_t detected = DetectTargets();
  return detected;
}

void SetSimdTargetsForTest(int64_t targets) { testTargets.store(targets, std::memory_order_relaxed); }

size_t SimdTablePlace(int64_t compiledTargets) {
  constexpr int kFirstBit = HWY_HIGHEST_TARGET_BIT + 1 - HWY_MAX_DYNAMIC_TARGETS;
  constexpr int64_t kDynamicTargets = ((int64_t{1} << HWY_MAX_DYNAMIC_TARGETS) - 1) << kFirstBit;
  const int64_t usable = SupportedSimdTargets() & compiledTargets & kDynamicTargets;
  if (usable == 0) return HWY_MAX_DYNAMIC_TARGETS;
  return static_cast<size_t>(__builtin_ctzll(static_cast<unsigned long long>(usable)) - kFirstBit);
}

}  // namespace decolorize

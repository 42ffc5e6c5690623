/*
 * Reads CPUID leaves 1 and 7 and the register state the system saves (from XCR0) to fill
 * ProcessorFeatures. On builds that are not x86, every feature stays false.
 */
#include "common/processor.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

// The registers the system saves for each thread (XCR0).
[[gnu::target("xsave")]] uint64_t SavedRegisters() { return _xgetbv(0); }

}  // namespace

ProcessorFeatures AskProcessor() {
  ProcessorFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // When leaf 1 cannot be queried, every feature stays false.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return features;
  features.sse2 = (edx & bit_SSE2) != 0;
  features.pclmul = (ecx & bit_PCLMUL) != 0;
  // XGETBV runs only when OSXSAVE says the system enabled it; otherwise no wide state counts as
  // saved.
  const uint64_t saved = (ecx & bit_OSXSAVE) != 0 ? SavedRegisters() : 0;
  unsigned leaf7_ebx = 0, leaf7_ecx = 0;
  // Leaf 7 is read only when the highest leaf reaches it; otherwise its bits stay zero.
  if (__get_cpuid_max(0, nullptr) >= 7) __cpuid_count(7, 0, eax, leaf7_ebx, leaf7_ecx, edx);
  const bool wide = (saved & 0x6) == 0x6;  // the SSE and AVX state
  features.avx2 = wide && (leaf7_ebx & bit_AVX2) != 0;
  features.vpclmulqdq = wide && (leaf7_ecx & bit_VPCLMULQDQ) != 0;
  // 0xE0 covers the opmask state and both upper ZMM states, needed on top of the SSE and AVX
  // state.
  features.avx512f = wide && (saved & 0xE0) == 0xE0 && (leaf7_ebx & bit_AVX512F) != 0;
  return features;
}

#else

ProcessorFeatures AskProcessor() { return ProcessorFeatures(); }

#endif

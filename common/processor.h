// What the processor can do, asked of it itself: the compiler's own
// detection (__builtin_cpu_supports) links a table of every processor model
// into the exes. Each feature counts only where the system saves the
// registers it needs.
#pragma once

struct ProcessorFeatures {
  bool sse2 = false;
  bool pclmul = false;      // carry-less multiplication of 64 bits
  bool avx2 = false;        // 256-bit registers, saved by the system
  bool vpclmulqdq = false;  // carry-less multiplication in them
  bool avx512f = false;     // 512-bit registers, saved by the system
};

// Asked once each time; cheap enough for a choice made at start-up.
ProcessorFeatures AskProcessor();

// The error detection code (EDC) of CD data sectors: a 32-bit CRC with the
// polynomial x^32+x^31+x^16+x^15+x^4+x^3+x+1, bit-reflected, starting from
// 0 and without a final XOR. Sectors store it least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

// The EDC of `count` bytes, continued from `edc` (0 for the first bytes).
// Any length and alignment.
uint32_t Edc(const void* bytes, size_t count, uint32_t edc = 0);

// Stores `edc` in 4 bytes, least significant first.
void StoreEdc(uint32_t edc, unsigned char* at);

// How Edc computes: by folding with carry-less multiplication, 16 bytes
// at a time (PCLMULQDQ), 32 (VPCLMULQDQ with AVX2) or 64 (with AVX-512),
// on processors that have it, else 8 bytes at a time from tables. All give
// the same values; the processor is asked once, and the fastest way it has
// is used.
enum class EdcMethod { kTables, kCarryLess, kCarryLessAvx2, kCarryLessAvx512 };

EdcMethod EdcMethodInUse();

// Makes Edc compute by `method` from now on, so that tests and benchmarks
// can compare them; where the processor lacks it, the fastest way below it
// that it has. Returns the method now in use. The programs never call it.
EdcMethod UseEdcMethod(EdcMethod method);

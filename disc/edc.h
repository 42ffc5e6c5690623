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

// How Edc computes: by folding with carry-less multiplication (PCLMULQDQ)
// on processors that have it, else a byte at a time from tables. Both give
// the same values; the processor is asked once.
enum class EdcMethod { kTables, kCarryLess };

EdcMethod EdcMethodInUse();

// Makes Edc compute by `method` from now on, so that tests and benchmarks
// can compare the two; kCarryLess is taken only where the processor has
// it. Returns the method now in use. The programs never call it.
EdcMethod UseEdcMethod(EdcMethod method);

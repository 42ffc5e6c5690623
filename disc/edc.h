// The error detection code (EDC) of CD data sectors: a 32-bit CRC with the
// polynomial x^32+x^31+x^16+x^15+x^4+x^3+x+1, bit-reflected, starting from
// 0 and without a final XOR. Sectors store it least significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>

// The EDC of `count` bytes, continued from `edc` (0 for the first bytes).
uint32_t Edc(const void* bytes, size_t count, uint32_t edc = 0);

// Stores `edc` in 4 bytes, least significant first.
void StoreEdc(uint32_t edc, unsigned char* at);

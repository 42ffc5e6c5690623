// The P and Q parity of CD data sectors (Mode 1 and Mode 2 Form 1): a
// Reed-Solomon product code over GF(2^8) that works on the sector from its
// header on as 1170 16-bit words, each byte plane of them on its own. P
// protects 43 columns of 24 words with 2 words each, Q then 26 diagonals of
// 43 words (the P parity included) with 2 words each. Which sectors carry
// it and over what is disc/raw_sector.h's to say.
#pragma once

// Writes the parity of a sector: `header` holds its 4 header bytes, or is
// nullptr where they count as zeros; `rest` the 2336 bytes after them (byte
// 16 of a raw sector on): the 2060 bytes that the parity protects, then
// room for 172 bytes of P and 104 of Q, which it fills.
void WriteParity(const unsigned char* header, unsigned char* rest);

// How WriteParity computes: symbol by symbol from tables (the way of
// processors without vector instructions, and the reference that the
// others are tested against), or whole rows of the sector at a time in
// vectors of 16 (SSE2) or 32 bytes (AVX2). All give the same bytes; the
// processor is asked once, and the fastest way it has is used. (Vectors of
// 64 bytes, AVX-512, were no faster: the processors that have them run
// fewer of them at a time.)
enum class ParityMethod { kTables, kSse2, kAvx2 };

ParityMethod ParityMethodInUse();

// Makes WriteParity compute by `method` from now on, so that tests and
// benchmarks can compare them; where the processor lacks it, the fastest
// way below it that it has. Returns the method now in use. The programs
// never call it.
ParityMethod UseParityMethod(ParityMethod method);

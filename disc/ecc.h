// The P and Q parity of CD data sectors (Mode 1 and Mode 2 Form 1): a
// Reed-Solomon product code over GF(2^8) that works on the sector from its
// header on as 1170 16-bit words, each byte plane of them on its own. P
// protects 43 columns of 24 words with 2 words each, Q then 26 diagonals of
// 43 words (the P parity included) with 2 words each.
#pragma once

// Writes the parity of a sector: `from_header` points at its header (byte
// 12 of a raw sector) and holds 2340 bytes: header, then the bytes up to
// the parity (2064 for Mode 1: data, EDC and 8 zeros; Mode 2 Form 1 takes
// its header as zeros here), then room for 172 bytes of P and 104 of Q.
void WriteParity(unsigned char* from_header);

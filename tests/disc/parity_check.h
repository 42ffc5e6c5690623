// The P and Q parity of a sector checked as a reader of the disc checks it:
// every codeword's two syndromes must be zero. Written from the code's
// definition alone, with multiplication bit by bit, so that it shares
// nothing with disc/ecc.cpp but the definition.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Multiplication in GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1.
inline unsigned GfTimes(unsigned a, unsigned b) {
  unsigned product = 0;
  for (; b != 0; b >>= 1) {
    if ((b & 1) != 0) product ^= a;
    a = (a << 1) ^ ((a & 0x80) != 0 ? 0x11D : 0);
  }
  return product;
}

// Whether the symbols c_0 .. c_n-1 satisfy sum c_i = 0 and
// sum c_i * alpha^(n-1-i) = 0, alpha being x.
inline bool IsCodeword(const std::vector<unsigned>& symbols) {
  unsigned sum = 0, weighted = 0, power = 1;
  for (size_t i = symbols.size(); i-- > 0;) {
    sum ^= symbols[i];
    weighted ^= GfTimes(symbols[i], power);
    power = GfTimes(power, 2);
  }
  return sum == 0 && weighted == 0;
}

// The codewords whose syndromes are not zero ("P column 5, plane 1"), in
// the 1170 words from a sector's header on (`words`, 2340 bytes): 43 P
// columns of 24 words and their 2 parity words, each 43 words apart; 26 Q
// diagonals of 43 words ((44 * m + 43 * d) mod 1118) and their 2 parity
// words (1118 + d, 1144 + d). Empty when the parity is right.
inline std::string WrongCodewords(const unsigned char* words) {
  std::string wrong;
  for (int plane = 0; plane < 2; ++plane) {
    auto symbol = [&](int word) { return unsigned{words[2 * word + plane]}; };
    const std::string in_plane = ", plane " + std::to_string(plane) + "; ";
    for (int column = 0; column < 43; ++column) {
      std::vector<unsigned> symbols;
      for (int row = 0; row < 26; ++row) symbols.push_back(symbol(43 * row + column));
      if (!IsCodeword(symbols)) wrong += "P column " + std::to_string(column) + in_plane;
    }
    for (int diagonal = 0; diagonal < 26; ++diagonal) {
      std::vector<unsigned> symbols;
      for (int m = 0; m < 43; ++m) symbols.push_back(symbol((44 * m + 43 * diagonal) % 1118));
      symbols.push_back(symbol(1118 + diagonal));
      symbols.push_back(symbol(1144 + diagonal));
      if (!IsCodeword(symbols)) wrong += "Q diagonal " + std::to_string(diagonal) + in_plane;
    }
  }
  return wrong;
}

// The same of a whole raw sector, whose header counts as zeros for Mode 2.
inline std::string WrongCodewordsOfSector(const std::string& sector) {
  std::string words = sector.substr(12, 2340);
  if (sector[15] == 2) words.replace(0, 4, 4, '\0');
  return WrongCodewords(reinterpret_cast<const unsigned char*>(words.data()));
}

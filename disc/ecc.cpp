#include "disc/ecc.h"

#include <array>
#include <cstddef>

namespace {

constexpr size_t kPColumns = 43, kPRows = 24;      // data words of a P codeword: kPRows
constexpr size_t kQDiagonals = 26, kQLength = 43;  // data words of a Q codeword: kQLength
constexpr size_t kPWords = kPColumns * kPRows;     // the words that P protects
constexpr size_t kQWords = kPWords + 2 * kPColumns;

// Multiplication by the field's generator (x^8 + x^4 + x^3 + x^2 + 1 is its
// polynomial), and division by the generator plus one.
struct FieldTables {
  std::array<unsigned char, 256> times_alpha{};
  std::array<unsigned char, 256> over_alpha_plus_one{};
};

constexpr FieldTables MakeFieldTables() {
  FieldTables tables;
  for (unsigned i = 0; i < 256; ++i) {
    const unsigned doubled = (i << 1) ^ ((i & 0x80) != 0 ? 0x11D : 0);
    tables.times_alpha[i] = static_cast<unsigned char>(doubled);
    tables.over_alpha_plus_one[i ^ doubled] = static_cast<unsigned char>(i);
  }
  return tables;
}

constexpr FieldTables kField = MakeFieldTables();

// One codeword of `length` data symbols, `stride` bytes apart (wrapping at
// `wrap` bytes), followed by its two parity symbols. The symbols c_i of a
// codeword of n symbols satisfy sum c_i = 0 and sum c_i * alpha^(n-1-i) = 0;
// with the sums over the data symbols A and B, the parity symbols are
// p0 = (A + B) / (alpha + 1) and p1 = A + p0.
void WriteCodewordParity(const unsigned char* plane, size_t first, size_t length, size_t stride,
                         size_t wrap, unsigned char* parity0, unsigned char* parity1) {
  unsigned sum = 0, weighted = 0;
  size_t at = first;
  for (size_t i = 0; i < length; ++i) {
    const unsigned char symbol = plane[at];
    sum ^= symbol;
    weighted = kField.times_alpha[weighted ^ symbol];
    at += stride;
    if (at >= wrap) at -= wrap;
  }
  // `weighted` holds sum c_i * alpha^(n-2-i) now: one more step gives B.
  const unsigned char p0 = kField.over_alpha_plus_one[kField.times_alpha[weighted] ^ sum];
  *parity0 = p0;
  *parity1 = static_cast<unsigned char>(p0 ^ sum);
}

}  // namespace

void WriteParity(unsigned char* from_header) {
  // Word w's byte of plane b lies at 2 * w + b.
  for (size_t plane = 0; plane < 2; ++plane) {
    unsigned char* bytes = from_header + plane;
    for (size_t column = 0; column < kPColumns; ++column) {
      WriteCodewordParity(bytes, 2 * column, kPRows, 2 * kPColumns, 2 * kQWords,
                          &bytes[2 * (kPWords + column)],
                          &bytes[2 * (kPWords + kPColumns + column)]);
    }
    // Diagonal d holds the words (44 * m + 43 * d) mod 1118 for m from 0.
    for (size_t diagonal = 0; diagonal < kQDiagonals; ++diagonal) {
      WriteCodewordParity(bytes, 2 * (kPColumns * diagonal), kQLength, 2 * (kPColumns + 1),
                          2 * kQWords, &bytes[2 * (kQWords + diagonal)],
                          &bytes[2 * (kQWords + kQDiagonals + diagonal)]);
    }
  }
}

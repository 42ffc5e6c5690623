#include "disc/ecc.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "common/processor.h"

namespace {

// The sector from its header on: 1170 words of 2 bytes, word w's byte of
// plane b at 2 * w + b. Read as 26 rows of 43 words, rows 0-23 are the
// data that P protects, rows 24 and 25 the P parity; Q protects all 26
// rows and follows them, in words 1118-1169.
constexpr size_t kHeaderSize = 4;
constexpr size_t kRestSize = 2336;
constexpr size_t kColumns = 43, kRows = 26, kDataRows = 24;
constexpr size_t kRowBytes = 2 * kColumns;
constexpr size_t kDiagonals = 26, kDiagonalLength = 43;
constexpr size_t kPAt = 2 * kColumns * kDataRows;  // the P parity, bytes from the header
constexpr size_t kQAt = 2 * kColumns * kRows;      // the Q parity

// Arithmetic in GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1,
// whose element x (alpha) generates the field.
constexpr unsigned Times(unsigned a, unsigned b) {
  unsigned product = 0;
  for (; b != 0; b >>= 1) {
    if ((b & 1) != 0) product ^= a;
    a = (a << 1) ^ ((a & 0x80) != 0 ? 0x11D : 0);
  }
  return product;
}

// alpha^n for any n: alpha^255 = 1.
constexpr unsigned AlphaTo(int n) {
  n %= 255;
  if (n < 0) n += 255;
  unsigned power = 1;
  for (int i = 0; i < n; ++i) power = Times(power, 2);
  return power;
}

constexpr unsigned Inverse(unsigned a) {
  for (unsigned b = 1; b < 256; ++b) {
    if (Times(a, b) == 1) return b;
  }
  return 0;
}

// A codeword of n symbols c_i satisfies sum c_i = 0 and
// sum c_i * alpha^(n-1-i) = 0. Its two parity symbols come last; with A the
// sum of the data symbols and B their weighted sum, the first is
// (A + B) / (alpha + 1) and the second A plus the first.
constexpr unsigned kOverAlphaPlusOne = Inverse(3);

// The way by tables: one symbol at a time, a codeword after the other.
struct FieldTables {
  std::array<unsigned char, 256> times_alpha{};
  std::array<unsigned char, 256> over_alpha_plus_one{};
};

constexpr FieldTables MakeFieldTables() {
  FieldTables tables;
  for (unsigned i = 0; i < 256; ++i) {
    tables.times_alpha[i] = static_cast<unsigned char>(Times(i, 2));
    tables.over_alpha_plus_one[i] = static_cast<unsigned char>(Times(i, kOverAlphaPlusOne));
  }
  return tables;
}

constexpr FieldTables kField = MakeFieldTables();

// One codeword of one plane: `length` data symbols `stride` bytes apart
// (wrapping at `wrap` bytes), then its two parity symbols.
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

void TableParity(const unsigned char* header, unsigned char* rest) {
  unsigned char sector[kHeaderSize + kRestSize];
  if (header != nullptr) {
    std::memcpy(sector, header, kHeaderSize);
  } else {
    std::memset(sector, 0, kHeaderSize);
  }
  std::memcpy(sector + kHeaderSize, rest, kPAt - kHeaderSize);
  const size_t words = kColumns * kRows;
  for (size_t plane = 0; plane < 2; ++plane) {
    unsigned char* bytes = sector + plane;
    for (size_t column = 0; column < kColumns; ++column) {
      WriteCodewordParity(bytes, 2 * column, kDataRows, 2 * kColumns, 2 * words,
                          &bytes[kPAt + 2 * column], &bytes[kPAt + kRowBytes + 2 * column]);
    }
    // Diagonal d holds the words (44 * m + 43 * d) mod 1118 for m from 0.
    for (size_t diagonal = 0; diagonal < kDiagonals; ++diagonal) {
      WriteCodewordParity(bytes, 2 * (kColumns * diagonal), kDiagonalLength, 2 * (kColumns + 1),
                          2 * words, &bytes[kQAt + 2 * diagonal],
                          &bytes[kQAt + 2 * (kDiagonals + diagonal)]);
    }
  }
  std::memcpy(rest + kPAt - kHeaderSize, sector + kPAt, kRestSize + kHeaderSize - kPAt);
}

// The way by vectors computes the same sums for many codewords at once,
// every byte of a vector a symbol of its own (both planes alike).
//
// P: column c's symbols are byte c of each row, so a row loaded as a vector
// carries one symbol of every P codeword. A is the sum of the data rows, and
// Horner's rule (H = H * alpha + row) gives H = sum alpha^(23-r) * row r,
// so that B = alpha^2 * H.
//
// Q: diagonal d takes from row (m + d) mod 26 the word in column m, for m
// from 0 to 42, with the weight alpha^(44-m). Row r's word in column m is
// put in lane j = m - r + 26 (1 to 68) of an accumulator: a row read from
// word 44 * r - 26 on, its words outside columns 0-42 masked off, lands
// there as it is. Diagonal d then gathers the lanes j = 26 * k - d (k from
// 1 to 3). Horner's rule over the rows gives their weight alpha^(25-r);
// as alpha^(44-m) = alpha^(45-j) * alpha^(25-r), each lane is weighted by
// alpha^(45-j) at the end, when the lanes of each diagonal are added up.

// Vectors of N bytes in the compiler's own notation, which it turns into
// the instructions of the function they are inlined into: each way below
// is this code in the instructions its processors have. Values are passed
// by reference, so that no call crosses an ABI that a vector size changes.
template <int N>
struct Vectors {
  typedef unsigned char Bytes __attribute__((vector_size(N)));
  typedef signed char Signed __attribute__((vector_size(N)));
  typedef unsigned int Pairs __attribute__((vector_size(N)));
};

template <int N>
using Vector = typename Vectors<N>::Bytes;

#define VECTOR_STEP [[gnu::always_inline]] inline

template <int N>
VECTOR_STEP void Load(Vector<N>& vector, const unsigned char* at) {
  std::memcpy(&vector, at, N);
}

// The first `count` bytes of `vectors`, stored at `at`.
template <int N>
VECTOR_STEP void Store(unsigned char* at, const Vector<N>* vectors, size_t count) {
  for (; count >= N; count -= N, at += N) std::memcpy(at, vectors++, N);
  if (count != 0) std::memcpy(at, vectors, count);
}

// 0xFF in the bytes whose top bit is set, 0 in the others.
template <int N>
VECTOR_STEP void TopBits(Vector<N>& top, const Vector<N>& vector) {
  top = reinterpret_cast<Vector<N>>(reinterpret_cast<typename Vectors<N>::Signed>(vector) < 0);
}

template <int N>
VECTOR_STEP void TimesAlpha(Vector<N>& vector) {
  Vector<N> top;
  TopBits<N>(top, vector);
  vector = (vector + vector) ^ (top & 0x1D);
}

// The products c * alpha^i (i from 0 to 7) of a factor c for each byte.
struct Factors {
  unsigned char bytes[8][64];
};

// `sum` plus `vector` times the factors (from byte `from` of each), a bit
// of `vector` at a time, from its top bit.
template <int N>
VECTOR_STEP void AddProduct(Vector<N>& sum, const Vector<N>& of, const Factors& factors,
                            size_t from) {
  Vector<N> vector = of;
  for (int bit = 7; bit >= 0; --bit) {
    Vector<N> top, factor;
    TopBits<N>(top, vector);
    Load<N>(factor, factors.bytes[bit] + from);
    sum ^= top & factor;
    vector += vector;
  }
}

constexpr Factors MakeFactors(int weight_from, int weight_step) {
  Factors factors{};
  unsigned factor = Times(kOverAlphaPlusOne, AlphaTo(weight_from));
  const unsigned step = AlphaTo(weight_step);
  for (int lane = 0; lane < 32; ++lane, factor = Times(factor, step)) {
    unsigned product = factor;
    for (int bit = 0; bit < 8; ++bit, product = Times(product, 2)) {
      factors.bytes[bit][2 * lane] = factors.bytes[bit][2 * lane + 1] =
          static_cast<unsigned char>(product);
    }
  }
  return factors;
}

// 1 / (alpha + 1) alike in every lane, and the weight alpha^(45 - j) of
// the lanes j = 26 * k - d of diagonal d (1 / (alpha + 1) with it), lane d
// of their window k.
constexpr Factors kOverAlphaPlusOneAlike = MakeFactors(0, 0);
constexpr Factors kWindowWeights[3] = {MakeFactors(45 - 26, 1), MakeFactors(45 - 52, 1),
                                       MakeFactors(45 - 78, 1)};

// Row r keeps lanes 26 - r to 68 - r, its columns 0-42: byte 2 * (j + r)
// of this mask (2 bytes a lane).
struct RowMask {
  unsigned char bytes[256];
};

constexpr RowMask MakeRowMask() {
  RowMask mask{};
  for (size_t at = 2 * 26; at < 2 * (26 + kColumns); ++at) mask.bytes[at] = 0xFF;
  return mask;
}

constexpr RowMask kRowMask = MakeRowMask();

// The lanes of the Q accumulator are kept in reverse, lane j in word
// 95 - j, so that the 32 lanes from word 95 - 26 * k are lanes 26 * k - d
// in the order of d, diagonals 0-31 (26-31 being nothing).
constexpr size_t kLastLane = 95;
constexpr size_t kWindowLanes = 32;

template <int N, size_t... kPairs>
VECTOR_STEP void StoreReversed(unsigned char* lanes, size_t lane, const Vector<N>& vector,
                               std::index_sequence<kPairs...>) {
  // Pairs of lanes in reverse, then the two lanes of each pair swapped.
  using Pairs = typename Vectors<N>::Pairs;
  const auto pairs = reinterpret_cast<Pairs>(vector);
  const Pairs reversed = __builtin_shufflevector(pairs, pairs, (N / 4 - 1 - kPairs)...);
  const Pairs swapped = reversed << 16 | reversed >> 16;
  std::memcpy(lanes + 2 * (kLastLane + 1 - lane) - N, &swapped, N);
}

template <int N>
VECTOR_STEP void VectorParity(const unsigned char* header, unsigned char* rest) {
  constexpr size_t kPVectors = (kRowBytes + N - 1) / N;
  constexpr size_t kQVectors = (2 * 69 + N - 1) / N;  // lanes 0 to 68
  // Row 0 holds the header, which may lie elsewhere or be zeros: it is read
  // from a copy, after 26 words of zeros for Q, which reads it from word -26.
  constexpr size_t kLead = 2 * 26;
  constexpr size_t kPFirst = kLead + kPVectors * N, kQFirst = kQVectors * N;
  unsigned char first[kPFirst > kQFirst ? kPFirst : kQFirst] = {};
  if (header != nullptr) std::memcpy(first + kLead, header, kHeaderSize);
  std::memcpy(first + kLead + kHeaderSize, rest, sizeof first - kLead - kHeaderSize);
  auto p_row = [&](size_t r) {
    return r == 0 ? first + kLead : rest + kRowBytes * r - kHeaderSize;
  };
  auto q_row = [&](size_t r) { return r == 0 ? first : rest + 2 * (44 * r) - kLead - kHeaderSize; };

  Vector<N> sum[kPVectors] = {}, horner[kPVectors] = {};
  for (size_t r = 0; r < kDataRows; ++r) {
#pragma GCC unroll 16
    for (size_t v = 0; v < kPVectors; ++v) {
      Vector<N> row;
      Load<N>(row, p_row(r) + v * N);
      sum[v] ^= row;
      TimesAlpha<N>(horner[v]);
      horner[v] ^= row;
    }
  }
  // p0 = (A + B) / (alpha + 1), p1 = A + p0.
  Vector<N> p0[kPVectors], p1[kPVectors];
#pragma GCC unroll 16
  for (size_t v = 0; v < kPVectors; ++v) {
    Vector<N> weighted = horner[v];
    TimesAlpha<N>(weighted);
    TimesAlpha<N>(weighted);
    p0[v] = Vector<N>{};
    AddProduct<N>(p0[v], sum[v] ^ weighted, kOverAlphaPlusOneAlike, 0);
    p1[v] = sum[v] ^ p0[v];
  }
  Store<N>(rest + kPAt - kHeaderSize, p0, kRowBytes);
  Store<N>(rest + kPAt + kRowBytes - kHeaderSize, p1, kRowBytes);

  // The words of the reversed lanes that no vector reaches stay zeros.
  // SSE2's 16 registers (8 in 32-bit code) cannot hold the sums of all 9
  // vectors at once: they are made 3 at a time.
  unsigned char reversed_sums[256] = {}, reversed_horners[256] = {};
  constexpr size_t kGroup = N == 16 ? 3 : kQVectors;
  static_assert(kQVectors % kGroup == 0);
  for (size_t first_vector = 0; first_vector < kQVectors; first_vector += kGroup) {
    Vector<N> lane_sum[kGroup] = {}, lane_horner[kGroup] = {};
    for (size_t r = 0; r < kRows; ++r) {
#pragma GCC unroll 16
      for (size_t g = 0; g < kGroup; ++g) {
        const size_t v = first_vector + g;
        Vector<N> row, mask;
        Load<N>(row, q_row(r) + v * N);
        Load<N>(mask, kRowMask.bytes + 2 * r + v * N);
        row &= mask;
        lane_sum[g] ^= row;
        TimesAlpha<N>(lane_horner[g]);
        lane_horner[g] ^= row;
      }
    }
#pragma GCC unroll 16
    for (size_t g = 0; g < kGroup; ++g) {
      const size_t lane = (first_vector + g) * N / 2;
      StoreReversed<N>(reversed_sums, lane, lane_sum[g], std::make_index_sequence<N / 4>{});
      StoreReversed<N>(reversed_horners, lane, lane_horner[g], std::make_index_sequence<N / 4>{});
    }
  }
  // With S the sum of a diagonal's lanes and W their weighted sum, its
  // parity is q0 = (S + W) / (alpha + 1) and q1 = S + q0.
  constexpr size_t kWindowVectors = 2 * kWindowLanes / N;
  Vector<N> q0[kWindowVectors], q1[kWindowVectors];
#pragma GCC unroll 16
  for (size_t v = 0; v < kWindowVectors; ++v) {
    Vector<N> total = {};
    q0[v] = Vector<N>{};
#pragma GCC unroll 3
    for (size_t k = 1; k <= 3; ++k) {
      Vector<N> lanes;
      Load<N>(lanes, reversed_sums + 2 * (kLastLane - 26 * k) + v * N);
      total ^= lanes;
      Load<N>(lanes, reversed_horners + 2 * (kLastLane - 26 * k) + v * N);
      AddProduct<N>(q0[v], lanes, kWindowWeights[k - 1], v * N);
    }
    AddProduct<N>(q0[v], total, kOverAlphaPlusOneAlike, 0);
    q1[v] = total ^ q0[v];
  }
  Store<N>(rest + kQAt - kHeaderSize, q0, 2 * kDiagonals);
  Store<N>(rest + kQAt + 2 * kDiagonals - kHeaderSize, q1, 2 * kDiagonals);
}

#if defined(__x86_64__) || defined(__i386__)

// 32-bit Windows enters window procedures with the stack aligned to 4
// bytes only, and the 16 and 32-byte values spilled to it need more.
#if defined(__i386__)
#define ALIGNS_ITS_STACK [[gnu::force_align_arg_pointer]]
#else
#define ALIGNS_ITS_STACK
#endif

ALIGNS_ITS_STACK [[gnu::target("sse2")]] void Sse2Parity(const unsigned char* header,
                                                         unsigned char* rest) {
  VectorParity<16>(header, rest);
}

ALIGNS_ITS_STACK [[gnu::target("avx2")]] void Avx2Parity(const unsigned char* header,
                                                         unsigned char* rest) {
  VectorParity<32>(header, rest);
}

bool ProcessorHas(ParityMethod method) {
  const ProcessorFeatures processor = AskProcessor();
  switch (method) {
    case ParityMethod::kTables:
      return true;
    case ParityMethod::kSse2:
      return processor.sse2;
    case ParityMethod::kAvx2:
      return processor.avx2;
  }
  return false;
}

#else

bool ProcessorHas(ParityMethod method) { return method == ParityMethod::kTables; }

void Sse2Parity(const unsigned char* header, unsigned char* rest) { TableParity(header, rest); }
void Avx2Parity(const unsigned char* header, unsigned char* rest) { TableParity(header, rest); }

#endif

// The fastest way that the processor has, from `method` down.
ParityMethod Best(ParityMethod method) {
  while (!ProcessorHas(method)) method = static_cast<ParityMethod>(static_cast<int>(method) - 1);
  return method;
}

// Chosen as the program starts: a guarded local static would bring the
// exception runtime into the exes.
ParityMethod method_in_use = Best(ParityMethod::kAvx2);

}  // namespace

void WriteParity(const unsigned char* header, unsigned char* rest) {
  switch (method_in_use) {
    case ParityMethod::kAvx2:
      return Avx2Parity(header, rest);
    case ParityMethod::kSse2:
      return Sse2Parity(header, rest);
    case ParityMethod::kTables:
      break;
  }
  TableParity(header, rest);
}

ParityMethod ParityMethodInUse() { return method_in_use; }

ParityMethod UseParityMethod(ParityMethod method) { return method_in_use = Best(method); }

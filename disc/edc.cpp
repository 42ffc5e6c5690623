#include "disc/edc.h"

#include <array>

#include "common/processor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// Eight tables, so that the loop takes 8 bytes a step: the way on
// processors without carry-less multiplication, and for the last few bytes
// of a run on those with it. They are made as the program starts, as 7-Zip
// makes its CRC table, in memory of their own: the exes do not carry their
// 8 KiB (a zeroed array would take its room in the file all the same).
using EdcTable = std::array<uint32_t, 256>;

const EdcTable* MakeTables() {
  auto* tables = new EdcTable[8];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value >> 1) ^ ((value & 1) != 0 ? 0xD8018001u : 0);
    tables[0][i] = value;
  }
  for (size_t t = 1; t < 8; ++t) {
    for (size_t i = 0; i < 256; ++i) {
      const uint32_t before = tables[t - 1][i];
      tables[t][i] = (before >> 8) ^ tables[0][before & 0xFF];
    }
  }
  return tables;
}

// Made before any other static object's constructor runs that could
// compute an EDC: none does.
const EdcTable* const kTables = MakeTables();

uint32_t TableEdc(const unsigned char* at, size_t count, uint32_t edc) {
  for (; count >= 8; count -= 8, at += 8) {
    const uint32_t low = edc ^ (uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 |
                                uint32_t{at[3]} << 24);
    edc = kTables[7][low & 0xFF] ^ kTables[6][(low >> 8) & 0xFF] ^ kTables[5][(low >> 16) & 0xFF] ^
          kTables[4][low >> 24] ^ kTables[3][at[4]] ^ kTables[2][at[5]] ^ kTables[1][at[6]] ^
          kTables[0][at[7]];
  }
  for (; count != 0; --count, ++at) edc = (edc >> 8) ^ kTables[0][(edc ^ *at) & 0xFF];
  return edc;
}

#if defined(__x86_64__) || defined(__i386__)

// Folding, as the CRC of n bits M(x) is M(x)·x^32 mod P(x): a block A of
// the message followed by D more bits contributes A(x)·x^D, and x^D may be
// replaced by x^D mod P, a polynomial of 32 bits, without changing the
// result. Each 16 bytes are thus carried forward by two carry-less
// multiplications and added (XOR) to the bytes D bits further on, many
// blocks apart at once so that the multiplier is kept busy.
//
// The bits are reflected: bytes are taken least significant bit first, so
// 16 bytes loaded little-endian hold x^127 in bit 0 and x^0 in bit 127, and
// a value of w bits reads the same way (bit i is x^(w-1-i)). A 64-bit half
// (bit i is x^(63-i)) times a constant kept in 33 bits (bit j is x^(32-j))
// has bit k = x^(95-k), which read as 16 bytes is that product times x^32.
// So the constant that carries a half by x^n is x^(n-32) mod P, kept in 33
// bits; these constants are computed here from P, bit by bit.
constexpr uint64_t kPolynomial = 0x1'8001'801B;  // bit n is x^n

struct Division {
  uint64_t quotient;
  uint32_t remainder;
};

// x^n / P as on paper, for n < 96 (the quotient then fits in 64 bits).
constexpr Division DivideXPower(int n) {
  uint64_t remainder = 0, quotient = 0;
  for (int degree = n; degree >= 0; --degree) {
    remainder = remainder << 1 | (degree == n ? 1u : 0u);
    quotient <<= 1;
    if ((remainder >> 32 & 1) != 0) {
      remainder ^= kPolynomial;
      quotient |= 1;
    }
  }
  return {quotient, static_cast<uint32_t>(remainder)};
}

constexpr uint64_t Reflect(uint64_t value, int width) {
  uint64_t reflected = 0;
  for (int bit = 0; bit < width; ++bit) {
    if ((value >> bit & 1) != 0) reflected |= uint64_t{1} << (width - 1 - bit);
  }
  return reflected;
}

// x^n mod P in 33 bits, reflected.
constexpr uint64_t Remainder(int n) { return Reflect(DivideXPower(n).remainder, 33); }

// A 16-byte block A = H·x^64 + L (H its first 8 bytes) carried D bits on:
// H by x^(D+64), L by x^D, so its constants are x^(D+32) and x^(D-32) mod P.
struct FoldConstants {
  uint64_t first_half, second_half;
};
constexpr FoldConstants Fold(int bits) { return {Remainder(bits + 32), Remainder(bits - 32)}; }

constexpr FoldConstants kBy512 = Fold(512), kBy384 = Fold(384), kBy256 = Fold(256),
                        kBy128 = Fold(128);

// The last block A gives the CRC A(x)·x^32 mod P. With A = Ha·x^96 +
// Hb·x^64 + L (32, 32 and 64 bits), U = Ha·(x^96 mod P) + Hb·(x^64 mod P) + L
// has 64 bits and U·x^32 mod P is the CRC; a 32-bit half (bit i is
// x^(31-i)) times a 33-bit constant has bit k = x^(63-k), 64 bits as U is.
constexpr FoldConstants kTo64 = {Remainder(96), Remainder(64)};

// U·x^32 mod P by Barrett reduction: the quotient q = floor(U·x^32 / P) is
// floor(U·floor(x^95 / P) / x^63), exactly, because writing x^95 = μ·P + r
// (r of degree < 32) leaves U·r / (P·x^63) of degree < 0 (U has 64 bits).
// The CRC is then U·x^32 - q·P, whose low 32 bits are those of q·P alone.
// μ has 64 bits (bit i is x^(63-i)); their product has bit k = x^(126-k),
// so q is its first 64 bits. P is kept in 33 bits, and q·P then has bit
// k = x^(95-k): the CRC (x^31 to x^0) is bits 64 to 95.
constexpr FoldConstants kBarrett = {Reflect(DivideXPower(95).quotient, 64),
                                    Reflect(kPolynomial, 33)};

// Each way and the instructions it needs: PCLMULQDQ multiplies one pair
// of 64-bit halves in an SSE register (processors since 2010); VPCLMULQDQ
// multiplies two pairs at a time in an AVX2 register, or four in an
// AVX-512 one (since 2019), so that each halves the time again nearly.
#define CARRY_LESS [[gnu::target("sse2,pclmul")]]
#define CARRY_LESS_AVX2 [[gnu::target("avx2,vpclmulqdq,pclmul")]]
#define CARRY_LESS_AVX512 [[gnu::target("avx512f,avx2,vpclmulqdq,pclmul")]]

// 32-bit Windows enters window procedures with the stack aligned to 4
// bytes only, and the 16 to 64-byte values spilled to it need more.
#if defined(__i386__)
#define ALIGNS_ITS_STACK [[gnu::force_align_arg_pointer]]
#else
#define ALIGNS_ITS_STACK
#endif

CARRY_LESS inline __m128i Constants(FoldConstants constants) {
  return _mm_set_epi64x(static_cast<long long>(constants.second_half),
                        static_cast<long long>(constants.first_half));
}

CARRY_LESS inline __m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// `block` carried on by the distance of `constants`, added to `onto`.
CARRY_LESS inline __m128i Carry(__m128i block, __m128i constants, __m128i onto) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                                     _mm_clmulepi64_si128(block, constants, 0x11)),
                       onto);
}

// The first 4 bytes' bits (x^127..x^96) and the next 4 (x^95..x^64) each
// alone in a 64-bit half, the rest (x^63..x^0) in the first 8 bytes.
CARRY_LESS inline uint32_t Reduce(__m128i block) {
  const __m128i halves = _mm_unpacklo_epi32(block, _mm_setzero_si128());
  const __m128i u = Carry(halves, Constants(kTo64), _mm_srli_si128(block, 8));
  const __m128i barrett = Constants(kBarrett);
  const __m128i quotient = _mm_clmulepi64_si128(u, barrett, 0x00);
  const __m128i product = _mm_clmulepi64_si128(quotient, barrett, 0x10);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(product, 8)));
}

// The 16-byte blocks left after the wider steps, then the last bytes by
// the tables.
CARRY_LESS inline uint32_t Finish(__m128i block, const unsigned char* at, size_t count) {
  const __m128i by128 = Constants(kBy128);
  for (; count >= 16; at += 16, count -= 16) block = Carry(block, by128, Load(at));
  return TableEdc(at, count, Reduce(block));
}

// At least 64 bytes, in four blocks of 16 at a time.
ALIGNS_ITS_STACK CARRY_LESS uint32_t FoldedEdc(const unsigned char* at, size_t count,
                                               uint32_t edc) {
  const __m128i by512 = Constants(kBy512);
  // The EDC so far goes into the first 4 bytes, as the tables take it.
  __m128i x0 = _mm_xor_si128(Load(at), _mm_cvtsi32_si128(static_cast<int>(edc)));
  __m128i x1 = Load(at + 16), x2 = Load(at + 32), x3 = Load(at + 48);
  for (at += 64, count -= 64; count >= 64; at += 64, count -= 64) {
    x0 = Carry(x0, by512, Load(at));
    x1 = Carry(x1, by512, Load(at + 16));
    x2 = Carry(x2, by512, Load(at + 32));
    x3 = Carry(x3, by512, Load(at + 48));
  }
  const __m128i by128 = Constants(kBy128);
  return Finish(Carry(x0, Constants(kBy384), Carry(x1, Constants(kBy256), Carry(x2, by128, x3))),
                at, count);
}

// The same in 32-byte registers, each two blocks that are carried alike.
CARRY_LESS_AVX2 inline __m256i Constants2(FoldConstants constants) {
  return _mm256_broadcastsi128_si256(Constants(constants));
}

CARRY_LESS_AVX2 inline __m256i Load2(const unsigned char* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

CARRY_LESS_AVX2 inline __m256i Carry2(__m256i blocks, __m256i constants, __m256i onto) {
  return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(blocks, constants, 0x00),
                                           _mm256_clmulepi64_epi128(blocks, constants, 0x11)),
                          onto);
}

constexpr FoldConstants kBy1024 = Fold(1024), kBy768 = Fold(768);

// At least 128 bytes, in four pairs of blocks at a time.
ALIGNS_ITS_STACK CARRY_LESS_AVX2 uint32_t FoldedEdcAvx2(const unsigned char* at, size_t count,
                                                        uint32_t edc) {
  const __m256i by1024 = Constants2(kBy1024);
  __m256i x0 =
      _mm256_xor_si256(Load2(at), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(edc))));
  __m256i x1 = Load2(at + 32), x2 = Load2(at + 64), x3 = Load2(at + 96);
  for (at += 128, count -= 128; count >= 128; at += 128, count -= 128) {
    x0 = Carry2(x0, by1024, Load2(at));
    x1 = Carry2(x1, by1024, Load2(at + 32));
    x2 = Carry2(x2, by1024, Load2(at + 64));
    x3 = Carry2(x3, by1024, Load2(at + 96));
  }
  const __m256i pair = Carry2(x0, Constants2(kBy768),
                              Carry2(x1, Constants2(kBy512), Carry2(x2, Constants2(kBy256), x3)));
  return Finish(
      Carry(_mm256_castsi256_si128(pair), Constants(kBy128), _mm256_extracti128_si256(pair, 1)), at,
      count);
}

// And in 64-byte registers, four blocks each.
CARRY_LESS_AVX512 inline __m512i Constants4(FoldConstants constants) {
  const auto first = static_cast<long long>(constants.first_half);
  const auto second = static_cast<long long>(constants.second_half);
  return _mm512_set4_epi64(second, first, second, first);
}

CARRY_LESS_AVX512 inline __m512i Carry4(__m512i blocks, __m512i constants, __m512i onto) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(blocks, constants, 0x00),
                                   _mm512_clmulepi64_epi128(blocks, constants, 0x11), onto,
                                   0x96);  // the XOR of all three
}

constexpr FoldConstants kBy2048 = Fold(2048), kBy1536 = Fold(1536);

// At least 256 bytes, in four quarters of blocks at a time.
ALIGNS_ITS_STACK CARRY_LESS_AVX512 uint32_t FoldedEdcAvx512(const unsigned char* at, size_t count,
                                                            uint32_t edc) {
  const __m512i by2048 = Constants4(kBy2048);
  __m512i x0 = _mm512_xor_si512(_mm512_loadu_si512(at),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(edc))));
  __m512i x1 = _mm512_loadu_si512(at + 64), x2 = _mm512_loadu_si512(at + 128),
          x3 = _mm512_loadu_si512(at + 192);
  for (at += 256, count -= 256; count >= 256; at += 256, count -= 256) {
    x0 = Carry4(x0, by2048, _mm512_loadu_si512(at));
    x1 = Carry4(x1, by2048, _mm512_loadu_si512(at + 64));
    x2 = Carry4(x2, by2048, _mm512_loadu_si512(at + 128));
    x3 = Carry4(x3, by2048, _mm512_loadu_si512(at + 192));
  }
  const __m512i four = Carry4(x0, Constants4(kBy1536),
                              Carry4(x1, Constants4(kBy1024), Carry4(x2, Constants4(kBy512), x3)));
  // Its first three blocks carried by 384, 256 and 128 bits onto the last,
  // then the four added together.
  const auto first = [](const FoldConstants& by) { return static_cast<long long>(by.first_half); };
  const auto second = [](const FoldConstants& by) {
    return static_cast<long long>(by.second_half);
  };
  const __m512i by = _mm512_set_epi64(0, 0, second(kBy128), first(kBy128), second(kBy256),
                                      first(kBy256), second(kBy384), first(kBy384));
  const __m512i carried = Carry4(four, by, _mm512_maskz_mov_epi64(0xC0, four));
  // (Zero-masked extracts: GCC 12 at -O3 takes the undefined lanes of the
  // plain ones for uses of uninitialized values.)
  const __m256i two = _mm256_xor_si256(_mm512_maskz_extracti64x4_epi64(0xF, carried, 0),
                                       _mm512_maskz_extracti64x4_epi64(0xF, carried, 1));
  return Finish(_mm_xor_si128(_mm256_castsi256_si128(two), _mm256_extracti128_si256(two, 1)), at,
                count);
}

bool ProcessorHas(EdcMethod method) {
  const ProcessorFeatures processor = AskProcessor();
  const bool sse = processor.sse2 && processor.pclmul;
  const bool avx2 = sse && processor.avx2 && processor.vpclmulqdq;
  switch (method) {
    case EdcMethod::kTables:
      return true;
    case EdcMethod::kCarryLess:
      return sse;
    case EdcMethod::kCarryLessAvx2:
      return avx2;
    case EdcMethod::kCarryLessAvx512:
      return avx2 && processor.avx512f;
  }
  return false;
}

#else

bool ProcessorHas(EdcMethod method) { return method == EdcMethod::kTables; }

uint32_t FoldedEdc(const unsigned char* at, size_t count, uint32_t edc) {
  return TableEdc(at, count, edc);
}

uint32_t FoldedEdcAvx2(const unsigned char* at, size_t count, uint32_t edc) {
  return TableEdc(at, count, edc);
}

uint32_t FoldedEdcAvx512(const unsigned char* at, size_t count, uint32_t edc) {
  return TableEdc(at, count, edc);
}

#endif

// The fastest way that the processor has, from `method` down.
EdcMethod Best(EdcMethod method) {
  while (!ProcessorHas(method)) method = static_cast<EdcMethod>(static_cast<int>(method) - 1);
  return method;
}

// Chosen as the program starts: a guarded local static would bring the
// exception runtime into the exes.
EdcMethod method_in_use = Best(EdcMethod::kCarryLessAvx512);

}  // namespace

// Below 256, 128 and 64 bytes the wider ways cannot start, and below 64
// setting up a fold takes longer than it saves.
uint32_t Edc(const void* bytes, size_t count, uint32_t edc) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  switch (method_in_use) {
    case EdcMethod::kCarryLessAvx512:
      if (count >= 256) return FoldedEdcAvx512(at, count, edc);
      [[fallthrough]];
    case EdcMethod::kCarryLessAvx2:
      if (count >= 128) return FoldedEdcAvx2(at, count, edc);
      [[fallthrough]];
    case EdcMethod::kCarryLess:
      if (count >= 64) return FoldedEdc(at, count, edc);
      [[fallthrough]];
    case EdcMethod::kTables:
      break;
  }
  return TableEdc(at, count, edc);
}

void StoreEdc(uint32_t edc, unsigned char* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(edc >> (8 * i));
}

EdcMethod EdcMethodInUse() { return method_in_use; }

EdcMethod UseEdcMethod(EdcMethod method) { return method_in_use = Best(method); }

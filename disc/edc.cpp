#include "disc/edc.h"

#include <array>

namespace {

// Eight tables, so that the loop takes 8 bytes a step: the EDC of every
// sector is computed when check bytes are regenerated.
using EdcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr EdcTables MakeTables() {
  EdcTables tables{};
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

constexpr EdcTables kTables = MakeTables();

}  // namespace

uint32_t Edc(const void* bytes, size_t count, uint32_t edc) {
  const auto* at = static_cast<const unsigned char*>(bytes);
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

void StoreEdc(uint32_t edc, unsigned char* at) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(edc >> (8 * i));
}

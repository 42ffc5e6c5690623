#include "disc/chd_bits.h"

#include <array>

namespace {

// The width of the fields that give code lengths in a run-length tree.
int LengthFieldBits(int most_bits) { return most_bits >= 16 ? 5 : most_bits >= 8 ? 4 : 3; }

// CRC16 tables for eight bytes at a time: kCrcTables[k][b] is what byte b
// adds to the CRC when k more bytes follow it.
using CrcTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x8000) != 0 ? 0x1021 : 0);
    tables[0][byte] = static_cast<uint16_t>(crc);
  }
  for (size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned before = tables[k - 1][byte];
      tables[k][byte] = static_cast<uint16_t>((before << 8) ^ tables[0][before >> 8]);
    }
  }
  return tables;
}

constexpr CrcTables kCrcTables = MakeCrcTables();

}  // namespace

uint32_t BitReader::Peek(int count) const {
  if (count == 0) return 0;
  // The five bytes from the one that holds the next bit cover any 32 bits.
  const uint64_t byte = position_ / 8;
  uint64_t window = 0;
  for (uint64_t i = byte; i < byte + 5; ++i) window = window << 8 | (i < size_ ? bytes_[i] : 0);
  const int shift = 40 - static_cast<int>(position_ % 8) - count;
  return static_cast<uint32_t>((window >> shift) & ((uint64_t{1} << count) - 1));
}

void BitReader::Skip(int count) {
  // Kept from running far past the end, so that it cannot wrap.
  if (position_ <= uint64_t{size_} * 8) position_ += static_cast<uint64_t>(count);
}

bool HuffmanDecoder::SetLengths(const std::vector<uint8_t>& lengths, int most_bits) {
  uint32_t counts[33] = {};
  int longest = 0;
  for (uint8_t length : lengths) {
    if (length > most_bits) return false;
    ++counts[length];
    if (length > longest) longest = length;
  }
  // The longest codes take the smallest values: each length's first code
  // follows from those of the lengths above it.
  uint32_t first[33] = {};
  uint32_t start = 0;
  for (int length = 32; length > 0; --length) {
    const uint32_t sum = start + counts[length];
    if (length != 1 && sum % 2 != 0) return false;
    if (sum > (uint32_t{1} << (length < 32 ? length : 31))) return false;
    first[length] = start;
    start = sum / 2;
  }
  table_bits_ = longest;
  table_.assign(size_t{1} << longest, 0);
  for (size_t symbol = 0; symbol < lengths.size(); ++symbol) {
    const int length = lengths[symbol];
    if (length == 0) continue;
    const uint32_t code = first[length]++;
    const int spare = longest - length;
    const auto entry = static_cast<uint16_t>(symbol << 5 | static_cast<size_t>(length));
    for (uint32_t value = code << spare; value < (code + 1) << spare; ++value) {
      table_[value] = entry;
    }
  }
  return true;
}

int HuffmanDecoder::Decode(BitReader& bits) const {
  const uint16_t entry = table_[bits.Peek(table_bits_)];
  const int length = entry & 31;
  if (length == 0) return -1;
  bits.Skip(length);
  return entry >> 5;
}

bool ReadRunLengthTree(BitReader& bits, int symbols, int most_bits, HuffmanDecoder* decoder) {
  const int field = LengthFieldBits(most_bits);
  std::vector<uint8_t> lengths(static_cast<size_t>(symbols), 0);
  for (size_t symbol = 0; symbol < lengths.size() && !bits.overran();) {
    const uint32_t value = bits.Read(field);
    if (value != 1) {
      lengths[symbol++] = static_cast<uint8_t>(value);
      continue;
    }
    const uint32_t length = bits.Read(field);
    if (length == 1) {
      lengths[symbol++] = 1;
      continue;
    }
    const size_t repeats = bits.Read(field) + 3;
    if (repeats > lengths.size() - symbol) return false;
    for (size_t i = 0; i < repeats; ++i) lengths[symbol++] = static_cast<uint8_t>(length);
  }
  return !bits.overran() && decoder->SetLengths(lengths, most_bits);
}

bool ReadByteTree(BitReader& bits, HuffmanDecoder* decoder) {
  // The small tree: the length of symbol 0, how many symbols after it have
  // none, then a length per symbol until a 7 ends them.
  std::vector<uint8_t> small(24, 0);
  small[0] = static_cast<uint8_t>(bits.Read(3));
  for (size_t symbol = bits.Read(3) + 1; symbol < small.size(); ++symbol) {
    const uint32_t length = bits.Read(3);
    if (length == 7) break;
    small[symbol] = static_cast<uint8_t>(length);
  }
  HuffmanDecoder small_decoder;
  if (bits.overran() || !small_decoder.SetLengths(small, 6)) return false;
  // Then the 256 lengths in small-tree symbols: k > 0 is the length k - 1,
  // 0 repeats the last length 2 to 8 times, or 9 and more.
  std::vector<uint8_t> lengths(256, 0);
  uint8_t last = 0;
  for (size_t symbol = 0; symbol < lengths.size();) {
    const int coded = small_decoder.Decode(bits);
    if (coded < 0 || bits.overran()) return false;
    if (coded != 0) {
      last = static_cast<uint8_t>(coded - 1);
      lengths[symbol++] = last;
      continue;
    }
    uint32_t repeats = bits.Read(3) + 2;
    if (repeats == 9) repeats += bits.Read(8);
    for (; repeats > 0 && symbol < lengths.size(); --repeats) lengths[symbol++] = last;
  }
  return !bits.overran() && decoder->SetLengths(lengths, 16);
}

uint16_t Crc16(const void* bytes, size_t count, uint16_t crc) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  unsigned value = crc;
  for (; count >= 8; count -= 8, at += 8) {
    value ^= unsigned{at[0]} << 8 | at[1];
    value = kCrcTables[7][value >> 8] ^ kCrcTables[6][value & 0xFF] ^ kCrcTables[5][at[2]] ^
            kCrcTables[4][at[3]] ^ kCrcTables[3][at[4]] ^ kCrcTables[2][at[5]] ^
            kCrcTables[1][at[6]] ^ kCrcTables[0][at[7]];
  }
  for (; count > 0; --count, ++at) {
    value = ((value << 8) ^ kCrcTables[0][((value >> 8) ^ *at) & 0xFF]) & 0xFFFF;
  }
  return static_cast<uint16_t>(value);
}

// What the map of a CHD image and its Huffman-coded hunks share: bit
// streams read from the top bit of each byte down, the Huffman codes of
// MAME's canonical kind, and the CRC16 that checks the map and each hunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Bits of a run of bytes, the top bit of the first byte first. Past the end
// it gives zero bits and notes that it overran.
class BitReader {
 public:
  BitReader(const unsigned char* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // The next `count` bits (at most 32) as a number, without taking them.
  uint32_t Peek(int count) const;
  void Skip(int count);
  uint32_t Read(int count) {
    const uint32_t value = Peek(count);
    Skip(count);
    return value;
  }
  // Whether more bits were taken than there are.
  bool overran() const { return position_ > uint64_t{size_} * 8; }

 private:
  const unsigned char* bytes_;
  size_t size_;
  uint64_t position_ = 0;  // in bits
};

// Decodes Huffman codes whose lengths are known: codes are given to the
// longest first, numerically smallest first, and within one length in the
// order of the symbols (MAME's canonical rule, which differs from
// DEFLATE's).
class HuffmanDecoder {
 public:
  // Takes the code length of each symbol (0 for symbols that never occur,
  // else at most `most_bits`, which is at most 16); false for lengths that
  // make no code (too many codes of one length, or a total that does not
  // come out even).
  bool SetLengths(const std::vector<uint8_t>& lengths, int most_bits);
  // The next symbol, or -1 for bits that begin no code.
  int Decode(BitReader& bits) const;

 private:
  int table_bits_ = 0;  // the longest code's length
  // For each value of table_bits_ bits: the symbol whose code begins it,
  // shifted left by 5, and the code's length (0 where no code begins it).
  std::vector<uint16_t> table_;
};

// Reads the code lengths of `symbols` symbols as the map stores them: a
// field of 4 bits per symbol, where 1 escapes to a length of 1 or to a run
// of one length; then sets `decoder` to them. False for a damaged tree.
bool ReadRunLengthTree(BitReader& bits, int symbols, int most_bits, HuffmanDecoder* decoder);

// Reads the tree of the `huff` codec, whose 256 byte values' code lengths
// are themselves coded by a small tree of 24 symbols; false when damaged.
bool ReadByteTree(BitReader& bits, HuffmanDecoder* decoder);

// CRC-16/CCITT-FALSE (polynomial 0x1021, from 0xFFFF, no reflection, no
// final XOR), continued from `crc`.
uint16_t Crc16(const void* bytes, size_t count, uint16_t crc = 0xFFFF);

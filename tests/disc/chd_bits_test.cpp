#include "disc/chd_bits.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"

namespace {

// The CRC bit by bit, as its definition says: polynomial 0x1021 from 0xFFFF.
uint16_t SlowCrc16(const std::string& bytes) {
  unsigned crc = 0xFFFF;
  for (unsigned char byte : bytes) {
    crc ^= unsigned{byte} << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x8000) != 0 ? 0x1021 : 0);
    crc &= 0xFFFF;
  }
  return static_cast<uint16_t>(crc);
}

TEST(ChdBitsTest, Crc16IsCcittFalseAtAnyLengthAndStart) {
  EXPECT_EQ(Crc16("123456789", 9), 0x29B1);
  const std::string bytes = PatternBytes(100);
  for (size_t from = 0; from < 9; ++from) {
    for (size_t count = 0; from + count <= bytes.size(); count += 7) {
      EXPECT_EQ(Crc16(bytes.data() + from, count), SlowCrc16(bytes.substr(from, count)))
          << from << " " << count;
    }
  }
  EXPECT_EQ(Crc16(bytes.data() + 13, 50, Crc16(bytes.data(), 13)), SlowCrc16(bytes.substr(0, 63)));
}

// The longest codes take the smallest values: with lengths A 1, B 2, C 3,
// D 3, C is 000, D 001, B 01 and A 1 (DEFLATE's rule would make A 0).
TEST(ChdBitsTest, HuffmanCodesGoToTheLongestFirst) {
  HuffmanDecoder decoder;
  ASSERT_TRUE(decoder.SetLengths({1, 2, 3, 3}, 8));
  const unsigned char bits[] = {0b10100000, 0b10000000};  // 1 01 000 001, then zeros
  BitReader reader(bits, sizeof bits);
  std::vector<int> symbols;
  for (int i = 0; i < 4; ++i) symbols.push_back(decoder.Decode(reader));
  EXPECT_EQ(symbols, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_FALSE(reader.overran());
  // Three codes of one bit, or an odd count at a length above 1, are none.
  EXPECT_FALSE(decoder.SetLengths({1, 1, 1}, 8));
  EXPECT_FALSE(decoder.SetLengths({2, 2, 2}, 8));
  EXPECT_FALSE(decoder.SetLengths({9, 1}, 8));
}

// The map's tree: 4-bit lengths, 1 escaping to a length of 1 or to a run
// of 3 or more of one length.
TEST(ChdBitsTest, RunLengthTreesExpandTheirRuns) {
  // Symbol 0 of length 1 (0001 0001: 1 escaped as 1), then 15 of length 5
  // (0001 0101 1100: a run of 12 + 3 fives): 15 codes of 5 bits beside one
  // of 1 make no code, and are refused.
  const unsigned char refused[] = {0x11, 0x15, 0xC0};
  BitReader bits(refused, sizeof refused);
  HuffmanDecoder decoder;
  EXPECT_FALSE(ReadRunLengthTree(bits, 16, 8, &decoder));
  // Every one of the 16 symbols of length 4: 0100 sixteen times, codes in
  // symbol order.
  const unsigned char even[] = {0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44, 0x7F};
  BitReader tree(even, sizeof even);
  ASSERT_TRUE(ReadRunLengthTree(tree, 16, 8, &decoder));
  EXPECT_EQ(decoder.Decode(tree), 7);
  EXPECT_EQ(decoder.Decode(tree), 15);
  // Past the end only zeros are read, and it says so.
  EXPECT_EQ(decoder.Decode(tree), 0);
  EXPECT_TRUE(tree.overran());
}

}  // namespace

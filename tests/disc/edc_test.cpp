#include "disc/edc.h"

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include <gtest/gtest.h>

const char* const kMethodNames[] = {"Tables", "CarryLess", "CarryLessAvx2", "CarryLessAvx512"};

// How GoogleTest shows a method in the message of a failed test.
void PrintTo(EdcMethod method, std::ostream* out) {
  *out << kMethodNames[static_cast<int>(method)];
}

namespace {

// The CRC bit by bit, as a shift register with the reflected polynomial.
uint32_t BitSerialEdc(const unsigned char* bytes, size_t count, uint32_t edc) {
  for (size_t i = 0; i < count; ++i) {
    edc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) != 0 ? 0xD8018001u : 0);
  }
  return edc;
}

std::vector<unsigned char> RandomBytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(count);
  for (auto& byte : bytes) byte = static_cast<unsigned char>(random());
  return bytes;
}

// Each test runs with each method that this processor has.
class EdcTest : public testing::TestWithParam<EdcMethod> {
 protected:
  void SetUp() override {
    if (UseEdcMethod(GetParam()) != GetParam()) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { UseEdcMethod(usual_); }

  const EdcMethod usual_ = EdcMethodInUse();
};

TEST_P(EdcTest, GivesTheCheckValue) {
  EXPECT_EQ(Edc("123456789", 9), 0x6EC2EDC4u);
  // Long enough to be folded, and the same continued from its first part.
  std::vector<unsigned char> nines(1000, '9');
  EXPECT_EQ(Edc(nines.data(), nines.size()), BitSerialEdc(nines.data(), nines.size(), 0));
}

// Every length up to a few turns of the widest loop, from every offset in a
// 64-byte line, continued from 0 or from another value.
TEST_P(EdcTest, AgreesBitForBitAtEveryLengthAndAlignment) {
  const std::vector<unsigned char> bytes = RandomBytes(64 + 1100, 1);
  for (size_t offset = 0; offset < 64; ++offset) {
    const unsigned char* at = bytes.data() + offset;
    const uint32_t from = offset % 2 == 0 ? 0 : 0x9E3779B9u * static_cast<uint32_t>(offset);
    uint32_t expected = from;
    for (size_t count = 0; count <= 1100; ++count) {
      ASSERT_EQ(Edc(at, count, from), expected)
          << count << " bytes at offset " << offset << " from " << from;
      expected = BitSerialEdc(at + count, 1, expected);
    }
  }
}

TEST_P(EdcTest, AgreesOnLongBuffersWholeOrInPieces) {
  const struct {
    size_t count, offset, split;
  } cases[] = {{1 << 20, 0, 0},
               {(1 << 20) + 13, 5, 4096},
               {2352 * 64, 16, 2064},
               {65536 - 1, 3, 65},
               {100003, 11, 99999}};
  const std::vector<unsigned char> bytes = RandomBytes((1 << 20) + 64, 2);
  for (const auto& each : cases) {
    const unsigned char* at = bytes.data() + each.offset;
    const uint32_t whole = BitSerialEdc(at, each.count, 0);
    EXPECT_EQ(Edc(at, each.count), whole) << each.count << " bytes";
    EXPECT_EQ(Edc(at + each.split, each.count - each.split, Edc(at, each.split)), whole)
        << each.count << " bytes split at " << each.split;
  }
}

INSTANTIATE_TEST_SUITE_P(EachMethod, EdcTest,
                         testing::Values(EdcMethod::kTables, EdcMethod::kCarryLess,
                                         EdcMethod::kCarryLessAvx2, EdcMethod::kCarryLessAvx512),
                         [](const auto& test) {
                           return kMethodNames[static_cast<int>(test.param)];
                         });

// The fastest way is the one taken wherever the processor has it.
TEST(EdcMethodTest, FoldsWhereTheProcessorMultipliesWithoutCarry) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
  const EdcMethod fastest = avx2 && __builtin_cpu_supports("avx512f") ? EdcMethod::kCarryLessAvx512
                            : avx2                                    ? EdcMethod::kCarryLessAvx2
                            : __builtin_cpu_supports("pclmul")        ? EdcMethod::kCarryLess
                                                                      : EdcMethod::kTables;
  EXPECT_EQ(EdcMethodInUse(), fastest);
}

}  // namespace

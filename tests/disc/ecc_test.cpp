#include "disc/ecc.h"

#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "disc/parity_check.h"

const char* const kParityMethodNames[] = {"Tables", "Sse2", "Avx2"};

// How GoogleTest shows a method in the message of a failed test.
void PrintTo(ParityMethod method, std::ostream* out) {
  *out << kParityMethodNames[static_cast<int>(method)];
}

namespace {

// The 2340 bytes from a sector's header on.
std::string RandomSector(unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(2340, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

// The parity written into `sector` (from its header on) by the method in
// use, its header given or (`zero_header`) taken as zeros.
void Write(std::string& sector, bool zero_header) {
  WriteParity(zero_header ? nullptr : Bytes(sector), Bytes(sector) + 4);
}

// Each test runs with each method that this processor has.
class ParityTest : public testing::TestWithParam<ParityMethod> {
 protected:
  void SetUp() override {
    if (UseParityMethod(GetParam()) != GetParam()) GTEST_SKIP() << "not on this processor";
  }
  void TearDown() override { UseParityMethod(usual_); }

  const ParityMethod usual_ = ParityMethodInUse();
};

// Sectors of random bytes, of all ones and of a single one, whatever the
// parity bytes held before; Mode 2's header counts as zeros.
TEST_P(ParityTest, MakesEveryPColumnAndQDiagonalACodeword) {
  std::string all_ones(2340, '\xFF'), single_one(2340, '\0');
  single_one[1234] = 1;
  single_one[2100] = '\x5A';  // in the parity: it goes
  const std::string sectors[] = {RandomSector(1), RandomSector(2), RandomSector(3), all_ones,
                                 single_one};
  for (const std::string& before : sectors) {
    for (bool zero_header : {false, true}) {
      std::string sector = before;
      Write(sector, zero_header);
      EXPECT_EQ(sector.substr(0, 2064), before.substr(0, 2064)) << "what the parity protects";
      if (zero_header) sector.replace(0, 4, 4, '\0');
      EXPECT_EQ(WrongCodewords(Bytes(sector)), "")
          << (zero_header ? "header as zeros" : "header as it is");
    }
  }
}

// The ways are held to the tables byte for byte: for a one in each bit of
// each byte that the parity protects (a bit a byte, the bits in turn, then
// all eight) and for random sectors. The parity is linear in the bits, so
// these pin it down wherever the way computes it without reading past what
// it should.
TEST_P(ParityTest, AgreesWithTheTablesByteForByte) {
  if (GetParam() == ParityMethod::kTables) GTEST_SKIP() << "the tables themselves";
  auto by_tables = [](std::string sector, bool zero_header) {
    const ParityMethod method = ParityMethodInUse();
    UseParityMethod(ParityMethod::kTables);
    Write(sector, zero_header);
    UseParityMethod(method);
    return sector;
  };
  const std::string garbage = RandomSector(99);
  for (bool all_eight : {false, true}) {
    for (size_t at = 0; at < 2064; ++at) {
      std::string sector = garbage;
      std::memset(Bytes(sector), 0, 2064);
      const int value = all_eight ? 0xFF : 1 << (at % 8);
      sector[at] = static_cast<char>(value);
      const std::string expected = by_tables(sector, false);
      Write(sector, false);
      ASSERT_EQ(sector, expected) << "byte " << at << " holding " << value;
    }
  }
  for (unsigned seed = 10; seed < 74; ++seed) {
    for (bool zero_header : {false, true}) {
      std::string sector = RandomSector(seed);
      const std::string expected = by_tables(sector, zero_header);
      Write(sector, zero_header);
      ASSERT_EQ(sector, expected) << "seed " << seed << (zero_header ? ", header as zeros" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EachMethod, ParityTest,
                         testing::Values(ParityMethod::kTables, ParityMethod::kSse2,
                                         ParityMethod::kAvx2),
                         [](const auto& test) {
                           return kParityMethodNames[static_cast<int>(test.param)];
                         });

// The widest way is the one taken wherever the processor has it.
TEST(ParityMethodTest, IsTheWidestTheProcessorHas) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const ParityMethod widest = __builtin_cpu_supports("avx2")   ? ParityMethod::kAvx2
                              : __builtin_cpu_supports("sse2") ? ParityMethod::kSse2
                                                               : ParityMethod::kTables;
#else
  const ParityMethod widest = ParityMethod::kTables;
#endif
  EXPECT_EQ(ParityMethodInUse(), widest);
}

}  // namespace

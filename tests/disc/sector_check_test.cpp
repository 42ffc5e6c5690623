/*
 * Tests RawSectorPasses and CheckRawSectors on sectors that SectorOf builds whole with RawSector
 * and then changes by one Damage. Each SectorCase makes a sector at one disc address and checks it
 * at another, expecting a pass or a failure. Formats without a header are checked on buffers that
 * end exactly at the sector. Runs of 12 concatenated sectors check the failure count, the first
 * failed address, a count of zero, and a start address one too late.
 */
#include "disc/sector_check.h"

#include <ostream>
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/ecm_fixture.h"

namespace {

// Each value is one change that SectorOf applies after the sector is made; the cases decide
// whether the checker must still pass it.
enum class Damage {
  kNone,
  kUserData,     // one byte of the user data flipped
  kEdc,          // one byte of the stored EDC flipped
  kEdcLeftZero,  // the EDC field 0, the data then flipped
  kSync,
  kModeByte,
  kSubmodeForm,  // the submode's Form 2 bit flipped
  kParity,       // one byte of the P parity flipped
  kModeZero,     // Mode 0: zeros after the header, as gaps are sometimes written
  kModeZeroWithData,
};

// A right sector of `kind` at disc address `address`, in the bytes of
// `mode` (with 96 bytes of sub-channel after a 2448-byte one's 2352).
std::string SectorOf(TrackMode mode, SectorKind kind, int64_t address, Damage damage) {
  // With the EDC field left zero, the flip at byte 1000 shows whether a zero EDC is skipped: the
  // cases expect a pass for Form 2 and a failure for Mode 1.
  const CheckBytes check_bytes =
      damage == Damage::kEdcLeftZero ? CheckBytes::kLeftZero : CheckBytes::kComputed;
  // The 2324 bytes of user data are seeded by the address, so sectors at different addresses hold
  // different data.
  std::string sector =
      RawSector(kind, address, PatternBytes(2324, static_cast<uint64_t>(address)), check_bytes);
  // A 2448-byte format gets 2448 - 2352 = 96 pattern bytes; a 2352-byte one gets none.
  sector += PatternBytes(FormatOf(mode).size - 2352, 7);
  // The stored EDC follows the data it covers: Mode 1 at 2064, Form 1 at 2072, Form 2 at 2348.
  const size_t edc_at = kind == SectorKind::kMode1        ? 2064
                        : kind == SectorKind::kMode2Form1 ? 2072
                                                          : 2348;
  switch (damage) {
    case Damage::kNone:
      break;
    case Damage::kUserData:
    case Damage::kEdcLeftZero:
      // Byte 1000 lies in the user data of every kind, which starts at 16 for Mode 1 and at 24 for
      // Mode 2.
      sector[1000] ^= 0x10;
      break;
    case Damage::kEdc:
      sector[edc_at + 3] ^= 0x01;
      break;
    case Damage::kSync:
      // Byte 5 is inside the 12-byte sync pattern.
      sector[5] = static_cast<char>(0xFE);
      break;
    case Damage::kModeByte:
      // XOR with 3 swaps the mode byte between 1 and 2: 1 ^ 3 = 2 and 2 ^ 3 = 1.
      sector[15] ^= 3;
      break;
    case Damage::kSubmodeForm:
      // Byte 18 is the submode. With this bit set, the sector claims Form 2, whose EDC lies at
      // 2348 rather than 2072, so the check must fail.
      sector[18] ^= 0x20;
      break;
    case Damage::kParity:
      // Byte 2100 lies past the Mode 1 EDC and zero bytes (2068..2075), in the parity. The case
      // expects a pass because parity is not checked.
      sector[2100] ^= 0x40;
      break;
    case Damage::kModeZero:
      // Only the 2352 bytes of the sector are zeroed; a 2448-byte format keeps its sub-channel.
      std::fill(sector.begin() + 16, sector.begin() + 2352, '\0');
      sector[15] = 0;
      break;
    case Damage::kModeZeroWithData:
      sector[15] = 0;
      break;
  }
  return sector;
}

// made_at is the address written into the header; checked_at is the address the checker expects.
struct SectorCase {
  const char* name;
  TrackMode mode;
  SectorKind kind;
  int64_t made_at, checked_at;
  Damage damage;
  bool passes;
};

// HeaderOfAnotherMinute is 4500 = 60 * 75 sectors, one minute apart. PastTheLastMinute pairs -150
// and 449850, which both give the header 00:00:00.
const SectorCase kSectorCases[] = {
    {"Mode1", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16, Damage::kNone, true},
    {"Mode1With96BytesOfSubchannel", TrackMode::kMode1_2448, SectorKind::kMode1, 16, 16,
     Damage::kNone, true},
    {"Mode2Form1", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 16, 16, Damage::kNone, true},
    {"Mode2Form2", TrackMode::kMode2_2448, SectorKind::kMode2Form2, 16, 16, Damage::kNone, true},
    {"Form2WithoutEdc", TrackMode::kMode2_2352, SectorKind::kMode2Form2, 16, 16,
     Damage::kEdcLeftZero, true},
    {"Pregap", TrackMode::kMode1_2352, SectorKind::kMode1, -150, -150, Damage::kNone, true},
    // Past 99:59:74 the clock starts again at 00:00:00, and the lead-in
    // before 00:00:00 counts down from 99:59:74.
    {"PastTheLastMinute", TrackMode::kMode1_2352, SectorKind::kMode1, -150, 449850, Damage::kNone,
     true},
    {"LeadIn", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 449849, -151, Damage::kNone, true},
    {"ParityIsNotChecked", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16, Damage::kParity,
     true},
    {"Mode1UserData", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16, Damage::kUserData, false},
    {"Mode1Edc", TrackMode::kMode1_2448, SectorKind::kMode1, 16, 16, Damage::kEdc, false},
    {"Mode1WithoutEdc", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16, Damage::kEdcLeftZero,
     false},
    {"Form1UserData", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 16, 16, Damage::kUserData,
     false},
    {"Form1Edc", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 16, 16, Damage::kEdc, false},
    {"Form1TakenForForm2", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 16, 16,
     Damage::kSubmodeForm, false},
    {"Form2UserData", TrackMode::kMode2_2448, SectorKind::kMode2Form2, 16, 16, Damage::kUserData,
     false},
    {"Form2Edc", TrackMode::kMode2_2352, SectorKind::kMode2Form2, 16, 16, Damage::kEdc, false},
    {"HeaderOneEarly", TrackMode::kMode1_2352, SectorKind::kMode1, 15, 16, Damage::kNone, false},
    {"HeaderOfAnotherMinute", TrackMode::kMode2_2352, SectorKind::kMode2Form2, 16 + 4500, 16,
     Damage::kNone, false},
    {"Mode1InAMode2Track", TrackMode::kMode2_2352, SectorKind::kMode1, 16, 16, Damage::kNone,
     false},
    {"Mode2InAMode1Track", TrackMode::kMode1_2448, SectorKind::kMode2Form1, 16, 16, Damage::kNone,
     false},
    {"WrongModeByte", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16, Damage::kModeByte, false},
    {"BrokenSync", TrackMode::kMode2_2352, SectorKind::kMode2Form1, 16, 16, Damage::kSync, false},
    {"EmptyModeZeroInAMode1Track", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16,
     Damage::kModeZero, true},
    {"EmptyModeZeroInAMode2Track", TrackMode::kMode2_2448, SectorKind::kMode2Form1, 16, 16,
     Damage::kModeZero, true},
    {"ModeZeroWithData", TrackMode::kMode1_2352, SectorKind::kMode1, 16, 16,
     Damage::kModeZeroWithData, false},
};

// Without this, gtest would print the parameter as raw bytes.
void PrintTo(const SectorCase& test, std::ostream* out) { *out << test.name; }

class RawSectorTest : public testing::TestWithParam<SectorCase> {};

TEST_P(RawSectorTest, PassesOnlyWhenWhole) {
  const SectorCase& test = GetParam();
  const std::string sector = SectorOf(test.mode, test.kind, test.made_at, test.damage);
  const auto* bytes = reinterpret_cast<const unsigned char*>(sector.data());
  EXPECT_EQ(RawSectorPasses(FormatOf(test.mode), bytes, test.checked_at), test.passes)
      << FormatOf(test.mode).name << " sector made at " << test.made_at << ", checked at "
      << test.checked_at;
}

// The names become test names, so each must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Sectors, RawSectorTest, testing::ValuesIn(kSectorCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Audio and sectors without their header carry nothing to check; a buffer
// of exactly their size shows that nothing past them is read.
TEST(RawSectorCheckTest, PassesFormatsWithoutAHeaderUnread) {
  for (TrackMode mode : {TrackMode::kAudio, TrackMode::kMode1_2048, TrackMode::kMode2_2336,
                         TrackMode::kCdi2336, TrackMode::kCdg}) {
    const SectorFormat& format = FormatOf(mode);
    // The sector checked is the last of three, so its end is the end of the vector.
    const std::vector<unsigned char> sectors(3 * format.size, 0xA5);
    EXPECT_TRUE(RawSectorPasses(format, sectors.data() + 2 * format.size, 7)) << format.name;
    EXPECT_EQ(CheckRawSectors(format, sectors.data(), 3, 5).failed, 0u) << format.name;
  }
}

struct RunCase {
  const char* name;
  TrackMode mode;
  std::vector<size_t> damaged;  // which sectors of the run
};

void PrintTo(const RunCase& test, std::ostream* out) { *out << test.name; }

class SectorRunTest : public testing::TestWithParam<RunCase> {};

// A run of 12 sectors from disc address 1000, Mode 2 ones every fourth of
// Form 2, with a different damage in each damaged sector.
TEST_P(SectorRunTest, CountsTheFailedAndFindsTheFirst) {
  const RunCase& test = GetParam();
  const Damage damages[] = {Damage::kUserData, Damage::kSync, Damage::kEdc};
  const int64_t first = 1000;
  std::string run;
  for (size_t i = 0; i < 12; ++i) {
    // Mode 2 runs make sectors 3, 7 and 11 Form 2, so damage falls on both forms.
    SectorKind kind = FormatOf(test.mode).mode_byte == 1 ? SectorKind::kMode1
                      : i % 4 == 3                       ? SectorKind::kMode2Form2
                                                         : SectorKind::kMode2Form1;
    Damage damage = Damage::kNone;
    // The d-th damaged sector gets damages[d % 3]. For {6, 7, 8}, sector 6 gets user data, sector
    // 7 (Form 2) gets sync, and sector 8 gets EDC.
    for (size_t d = 0; d < test.damaged.size(); ++d) {
      if (test.damaged[d] == i) damage = damages[d % 3];
    }
    run += SectorOf(test.mode, kind, first + static_cast<int64_t>(i), damage);
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(run.data());
  const SectorRunCheck check = CheckRawSectors(FormatOf(test.mode), bytes, 12, first);
  EXPECT_EQ(check.failed, test.damaged.size());
  if (!test.damaged.empty()) {
    // This relies on each case listing its damaged sectors in ascending order.
    EXPECT_EQ(check.first_failed, first + static_cast<int64_t>(test.damaged.front()));
  }
  EXPECT_EQ(CheckRawSectors(FormatOf(test.mode), bytes, 0, first).failed, 0u);
  // Checked from one address on, every header is one early.
  EXPECT_EQ(CheckRawSectors(FormatOf(test.mode), bytes, 12, first + 1).failed, 12u);
}

// Damaged indices must be below 12 and ascending; a repeated index would count twice in the
// expected total but fail only once.
const RunCase kRunCases[] = {
    {"Mode1Whole", TrackMode::kMode1_2352, {}},
    {"Mode1", TrackMode::kMode1_2352, {3, 7, 11}},
    {"Mode1With96BytesOfSubchannel", TrackMode::kMode1_2448, {0, 5}},
    {"Mode2Whole", TrackMode::kMode2_2448, {}},
    {"Mode2", TrackMode::kMode2_2352, {6, 7, 8}},
    {"Mode2With96BytesOfSubchannel", TrackMode::kMode2_2448, {2, 3}},
};

INSTANTIATE_TEST_SUITE_P(Runs, SectorRunTest, testing::ValuesIn(kRunCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace

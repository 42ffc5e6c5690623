#include "disc/raw_sector.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"
#include "disc/parity_check.h"
#include "disc/sector_check.h"

namespace {

using namespace std::string_literals;

unsigned char* Bytes(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

const unsigned char* Bytes(const std::string& text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// The EDC bit by bit, as a shift register: the program's own is not used
// to check what it made.
uint32_t BitSerialEdc(const std::string& bytes, size_t from, size_t count) {
  uint32_t edc = 0;
  for (size_t i = from; i < from + count; ++i) {
    edc ^= static_cast<unsigned char>(bytes[i]);
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) != 0 ? 0xD8018001u : 0);
  }
  return edc;
}

uint32_t StoredEdc(const std::string& sector, size_t at) {
  uint32_t edc = 0;
  for (int i = 3; i >= 0; --i) edc = edc << 8 | static_cast<unsigned char>(sector[at + i]);
  return edc;
}

// Where two sectors first differ, "" where they do not.
std::string Difference(const std::string& got, const std::string& expected) {
  if (got == expected) return "";
  size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  return "they differ from byte " + std::to_string(at);
}

TEST(BitSerialEdcTest, GivesTheCheckValue) {
  EXPECT_EQ(BitSerialEdc("123456789", 0, 9), 0x6EC2EDC4u);
}

enum class Kind { kMode1, kForm1, kForm2, kMode2, kEmptyMode0, kEmptyMode1, kEmptyMode2 };

const char* const kKindNames[] = {"Mode 1",       "Form 1",       "Form 2",      "Mode 2",
                                  "empty Mode 0", "empty Mode 1", "empty Mode 2"};

const unsigned char kForm2Subheader[4] = {1, 3, 0x64, 0x7F};  // real-time audio of channel 3

std::string UserData(int64_t address) {
  return PatternBytes(kForm2DataSize, static_cast<uint64_t>(address + 1000) * 7);
}

std::string Make(Kind kind, int64_t address) {
  std::string sector(kRawSectorSize, '\x55');
  const std::string data = UserData(address);
  switch (kind) {
    case Kind::kMode1:
      MakeMode1Sector(address, Bytes(data), Bytes(sector));
      break;
    case Kind::kForm1:
      MakeForm1Sector(address, kDataSubheader, Bytes(data), Bytes(sector));
      break;
    case Kind::kForm2:
      MakeForm2Sector(address, kForm2Subheader, Bytes(data), Bytes(sector));
      break;
    case Kind::kMode2: {
      // A Form 1 sector's 2336 bytes from elsewhere on the disc.
      std::string other(kRawSectorSize, '\0');
      MakeForm1Sector(address + 1000, kDataSubheader, Bytes(data), Bytes(other));
      MakeMode2Sector(address, Bytes(other) + 16, Bytes(sector));
      break;
    }
    case Kind::kEmptyMode0:
    case Kind::kEmptyMode1:
    case Kind::kEmptyMode2:
      MakeEmptySector(address, static_cast<int>(kind) - static_cast<int>(Kind::kEmptyMode0),
                      Bytes(sector));
      break;
  }
  return sector;
}

// "mm:ss:ff" as the BCD bytes of a header: the digits are the nibbles.
std::string HeaderOf(const std::string& msf) {
  std::string bytes;
  for (size_t at : {0, 3, 6}) {
    bytes += static_cast<char>((msf[at] - '0') << 4 | (msf[at + 1] - '0'));
  }
  return bytes;
}

// Every kind at addresses of the pregap before LBA 0, around it and of high
// minutes, and those that the two BCD digits of the minutes wrap.
TEST(SectorMakingTest, MakesSectorsThatCheckOutAtTheirAddress) {
  const struct {
    int64_t address;
    const char* msf;
  } addresses[] = {
      {-150, "00:00:00"},   {-1, "00:01:74"},   {0, "00:02:00"},
      {16, "00:02:16"},     {4350, "01:00:00"}, {359849, "79:59:74"},
      {449849, "99:59:74"}, {-151, "99:59:74"},  // the lead-in
      {449850, "00:00:00"},                      // past the last minute
  };
  const std::string sync(reinterpret_cast<const char*>(kSyncPattern), 12);
  for (const auto& at : addresses) {
    for (int k = 0; k <= static_cast<int>(Kind::kEmptyMode2); ++k) {
      const auto kind = static_cast<Kind>(k);
      const std::string name = std::string(kKindNames[k]) + " at " + at.msf;
      const std::string sector = Make(kind, at.address);
      const std::string data = UserData(at.address);
      const int mode = kind == Kind::kMode1 || kind == Kind::kEmptyMode1 ? 1
                       : kind == Kind::kEmptyMode0                       ? 0
                                                                         : 2;
      ASSERT_EQ(sector.size(), kRawSectorSize) << name;
      EXPECT_EQ(sector.substr(0, 12), sync) << name;
      EXPECT_EQ(sector.substr(12, 3), HeaderOf(at.msf)) << name;
      EXPECT_EQ(sector[15], mode) << name;
      const SectorFormat& format =
          FormatOf(mode == 1 ? TrackMode::kMode1_2352 : TrackMode::kMode2_2352);
      EXPECT_TRUE(RawSectorPasses(format, Bytes(sector), at.address)) << name;
      switch (kind) {
        case Kind::kMode1:
        case Kind::kEmptyMode1:
          EXPECT_EQ(
              Difference(sector.substr(16, 2048),
                         kind == Kind::kMode1 ? data.substr(0, 2048) : std::string(2048, '\0')),
              "")
              << name;
          EXPECT_EQ(StoredEdc(sector, 2064), BitSerialEdc(sector, 0, 2064)) << name;
          EXPECT_EQ(sector.substr(2068, 8), std::string(8, '\0')) << name;
          EXPECT_EQ(WrongCodewordsOfSector(sector), "") << name;
          break;
        case Kind::kForm1:
        case Kind::kMode2:
          EXPECT_EQ(sector.substr(16, 8), "\0\0\x08\0\0\0\x08\0"s) << name;
          EXPECT_EQ(Difference(sector.substr(24, 2048), data.substr(0, 2048)), "") << name;
          EXPECT_EQ(StoredEdc(sector, 2072), BitSerialEdc(sector, 16, 2056)) << name;
          EXPECT_EQ(WrongCodewordsOfSector(sector), "") << name;
          // The parity leaves the address out: the Mode 2 sector, made
          // from one of another address, is the Form 1 sector made here.
          EXPECT_EQ(Difference(sector.substr(16), Make(Kind::kForm1, at.address).substr(16)), "")
              << name;
          break;
        case Kind::kForm2:
          EXPECT_EQ(sector.substr(16, 8), "\1\3\x64\x7F\1\3\x64\x7F"s) << name;
          EXPECT_EQ(Difference(sector.substr(24, kForm2DataSize), data), "") << name;
          EXPECT_EQ(StoredEdc(sector, 2348), BitSerialEdc(sector, 16, 2332)) << name;
          EXPECT_NE(StoredEdc(sector, 2348), 0u) << name;
          break;
        case Kind::kEmptyMode0:
        case Kind::kEmptyMode2:
          EXPECT_EQ(Difference(sector.substr(16), std::string(kMode2BodySize, '\0')), "") << name;
          break;
      }
    }
  }
}

// The user data (and subheader) of the sectors that the test images are
// made of, made into sectors again, are those sectors. The images fill
// the parity with a stand-in; the parity made is checked on its own.
TEST(SectorMakingTest, RemakesTheSectorsOfImagesFromWhatTheyKeep) {
  const std::string iso = MakeIso(24);
  for (Wrap wrap : {Wrap::kMode1Raw, Wrap::kMode2Form1Raw, Wrap::kMode2Form2Raw,
                    Wrap::kMode2MixedRaw, Wrap::kMode2Mixed_2336}) {
    for (int64_t first : {-150, 0, 449800}) {
      const std::string image = WrapSectors(iso, wrap, first);
      const uint32_t size = FormatOf(ModeOf(wrap)).size;
      ASSERT_EQ(image.size(), iso.size() / 2048 * size);
      for (size_t i = 0; i < iso.size() / 2048; ++i) {
        const int64_t address = first + static_cast<int64_t>(i);
        const std::string name = "sector " + std::to_string(address) + " of wrap " +
                                 std::to_string(static_cast<int>(wrap));
        const std::string kept = image.substr(i * size, size);
        std::string made(kRawSectorSize, '\0');
        if (wrap == Wrap::kMode2Mixed_2336) {
          MakeMode2Sector(address, Bytes(kept), Bytes(made));
          EXPECT_EQ(Difference(made.substr(16), kept), "") << name;
          EXPECT_EQ(made.substr(0, 16), Make(Kind::kEmptyMode2, address).substr(0, 16)) << name;
          continue;
        }
        const bool form2 = kept[15] == 2 && (kept[18] & 0x20) != 0;
        if (kept[15] == 1) {
          MakeMode1Sector(address, Bytes(kept) + 16, Bytes(made));
        } else if (form2) {
          MakeForm2Sector(address, Bytes(kept) + 16, Bytes(kept) + 24, Bytes(made));
        } else {
          // As a MODE2/2048 image keeps them: the user data alone.
          MakeForm1Sector(address, kDataSubheader, Bytes(kept) + 24, Bytes(made));
        }
        const size_t parity_at = form2 ? kRawSectorSize : 2076;
        EXPECT_EQ(Difference(made.substr(0, parity_at), kept.substr(0, parity_at)), "") << name;
        if (!form2) {
          EXPECT_EQ(WrongCodewordsOfSector(made), "") << name;
        }
        EXPECT_TRUE(RawSectorPasses(FormatOf(ModeOf(wrap)), Bytes(made), address)) << name;
      }
    }
  }
}

// What a sector is made from may lie in the bytes it is made into, where
// sectors read one after the other are spread out.
TEST(SectorMakingTest, MakesASectorFromBytesInsideIt) {
  const std::string data = UserData(7);
  const struct {
    Kind kind;
    size_t at;  // where the data (and before it the subheader) lies
  } cases[] = {
      {Kind::kMode1, 0},  {Kind::kMode1, 16},  {Kind::kMode1, 304},
      {Kind::kForm1, 0},  {Kind::kForm1, 300}, {Kind::kForm2, 4},
      {Kind::kForm2, 20}, {Kind::kMode2, 0},   {Kind::kMode2, 16},
  };
  for (const auto& each : cases) {
    const std::string expected = Make(each.kind, 7);
    std::string sector(kRawSectorSize, '\x33');
    unsigned char* at = Bytes(sector) + each.at;
    switch (each.kind) {
      case Kind::kMode1:
        std::memcpy(at, data.data(), kUserDataSize);
        MakeMode1Sector(7, at, Bytes(sector));
        break;
      case Kind::kForm1:
        std::memcpy(at, kDataSubheader, 4);
        std::memcpy(at + 4, data.data(), kUserDataSize);
        MakeForm1Sector(7, at, at + 4, Bytes(sector));
        break;
      case Kind::kForm2:
        std::memcpy(at, kForm2Subheader, 4);
        std::memcpy(at + 4, data.data(), kForm2DataSize);
        MakeForm2Sector(7, at, at + 4, Bytes(sector));
        break;
      default:
        std::memcpy(at, expected.data() + 16, kMode2BodySize);
        MakeMode2Sector(7, at, Bytes(sector));
        break;
    }
    EXPECT_EQ(Difference(sector, expected), "")
        << kKindNames[static_cast<int>(each.kind)] << ", data at " << each.at;
  }
}

}  // namespace

#include "disc/ecm_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc/ecm_fixture.h"
#include "disc/edc.h"
#include "disc/nrg_fixture.h"
#include "disc/nrg_image.h"

namespace {

TEST(EcmCheckBytesTest, EdcIsTheCrcOfDataSectors) {
  EXPECT_EQ(Edc("123456789", 9), 0x6EC2EDC4u);
  const std::string bytes = PatternBytes(10000);
  EXPECT_EQ(Edc(bytes.data() + 3, bytes.size() - 3, Edc(bytes.data(), 3)),
            Edc(bytes.data(), bytes.size()));
}

// Where two texts of bytes first differ, or npos when they are equal.
size_t FirstDifference(const std::string& got, const std::string& expected) {
  const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
  if (mismatch.first == got.end() && mismatch.second == expected.end()) return std::string::npos;
  return static_cast<size_t>(mismatch.first - got.begin());
}

std::string ReadBack(ByteSource& source, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  size_t delivered = 0;
  EXPECT_TRUE(source.ReadAt(offset, bytes.data(), count, &delivered));
  bytes.resize(delivered);
  return bytes;
}

// A BIN image of raw sectors of every kind, with their check bytes as
// given: 40 Mode 1 sectors, one whose EDC is wrong, 20 audio sectors,
// Mode 2 sectors of both forms (one Form 1 sector's parity wrong), and a
// tail of odd length. The wrong sectors stay as they are whatever is asked.
std::string MixedBin(CheckBytes check_bytes) {
  std::string bin;
  int64_t address = 0;
  for (int i = 0; i < 40; ++i) {
    bin += RawSector(SectorKind::kMode1, address++, PatternBytes(2048, 2048 * i), check_bytes);
  }
  std::string wrong_edc = RawSector(SectorKind::kMode1, address++, PatternBytes(2048, 99));
  wrong_edc[2065] ^= 1;
  bin += wrong_edc + AudioSectors(20, 7);
  for (int i = 0; i < 12; ++i) {
    const SectorKind kind = i % 3 == 2 ? SectorKind::kMode2Form2 : SectorKind::kMode2Form1;
    bin +=
        RawSector(kind, address++, PatternBytes(2324, 5000 * i), check_bytes, static_cast<char>(i));
  }
  std::string wrong_parity = RawSector(SectorKind::kMode2Form1, address++, PatternBytes(2048, 3));
  wrong_parity[2351] ^= 0x40;
  return bin + wrong_parity + PatternBytes(1001, 77);
}

// An ECM source opened on its own copy of the ECM file's bytes.
struct Opened {
  explicit Opened(std::string ecm_bytes, CheckBytes check_bytes = CheckBytes::kComputed)
      : bytes(std::move(ecm_bytes)), source(check_bytes) {
    result = source.Open(ecm, bytes.size(), &problem);
  }
  std::string bytes;
  MemorySource ecm{bytes};
  EcmSource source;
  ReadResult result;
  std::string problem;
};

// An image of Mode 2 sectors without their sync and header, 2336 bytes
// each, as an image with that sector size keeps them: long records of both
// forms, whose sectors are spread out in place when read in runs.
std::string Mode2Sectors(CheckBytes check_bytes) {
  std::string image;
  for (int i = 0; i < 57; ++i) {
    const SectorKind kind = i >= 20 && i < 40 ? SectorKind::kMode2Form2 : SectorKind::kMode2Form1;
    image += RawSector(kind, i, PatternBytes(2324, 3000 * i), check_bytes).substr(16);
  }
  return image;
}

const struct {
  const char* name;
  std::string (*make)(CheckBytes check_bytes);
  std::vector<EcmRecord> first_records;
} kImages[] = {
    // Sectors as sectors, each Mode 2 sector after a raw record of its header.
    {"raw sectors",
     MixedBin,
     {{1, 40}, {0, 21 * 2352 + 16}, {2, 1}, {0, 16}, {2, 1}, {0, 16}, {3, 1}}},
    {"Mode 2 sectors", Mode2Sectors, {{2, 20}, {3, 20}, {2, 17}}},
};

TEST(EcmSourceTest, DecodesImagesByteForByteOrWithoutTheirCheckBytes) {
  for (const auto& image : kImages) {
    std::vector<EcmRecord> records;
    const std::string ecm = EncodeEcm(image.make(CheckBytes::kComputed), &records);
    records.resize(std::min(records.size(), image.first_records.size()));
    EXPECT_EQ(records, image.first_records) << image.name;
    for (CheckBytes check_bytes : {CheckBytes::kComputed, CheckBytes::kLeftZero}) {
      const std::string expected = image.make(check_bytes);
      Opened opened(ecm, check_bytes);
      ASSERT_EQ(opened.result, ReadResult::kRead) << opened.problem;
      EXPECT_EQ(opened.source.size(), expected.size()) << image.name;
      EXPECT_EQ(FirstDifference(ReadBack(opened.source, 0, expected.size()), expected),
                std::string::npos)
          << image.name << (check_bytes == CheckBytes::kComputed ? ", computed" : ", left zero");
      // Reads one after the other in steps that end anywhere in the
      // sectors, then here and there.
      for (size_t step : {257, 2351, 2353, 40000}) {
        for (uint64_t offset = 0; offset < expected.size(); offset += step) {
          ASSERT_EQ(
              FirstDifference(ReadBack(opened.source, offset, step), expected.substr(offset, step)),
              std::string::npos)
              << image.name << " at " << offset << " in steps of " << step;
        }
      }
      uint64_t seed = 12345;
      for (int i = 0; i < 200; ++i) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        const uint64_t offset = (seed >> 33) % expected.size();
        const size_t count = static_cast<size_t>((seed >> 13) % 9000);
        ASSERT_EQ(
            FirstDifference(ReadBack(opened.source, offset, count), expected.substr(offset, count)),
            std::string::npos)
            << image.name << " at " << offset << ", " << count << " bytes";
      }
    }
  }
}

TEST(EcmSourceTest, ReadsAnyStretchAcrossRecords) {
  const std::string bin = MixedBin(CheckBytes::kComputed);
  Opened opened(EncodeEcm(bin));
  ASSERT_EQ(opened.result, ReadResult::kRead) << opened.problem;
  const uint64_t mode2 = 61 * 2352;  // the first Mode 2 sector
  const struct {
    uint64_t offset;
    size_t count;
  } cases[] = {
      {0, 1},
      {11, 5},                   // sync into address and mode
      {2351, 2},                 // across two sectors of a record
      {2063, 300},               // EDC, zeros and parity
      {40 * 2352 - 7, 20},       // sector into raw bytes
      {mode2 - 5, 30},           // raw bytes, header, subheader
      {mode2 + 2000, 400},       // a Form 1 sector's check bytes into the next header
      {mode2 + 2 * 2352, 2352},  // a Form 2 sector from its sync
      {bin.size() - 3, 10},      // the end
      {bin.size(), 5},
      {bin.size() + 100, 5},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(ReadBack(opened.source, each.offset, each.count),
              bin.substr(std::min<uint64_t>(each.offset, bin.size()), each.count))
        << "at " << each.offset << ", " << each.count << " bytes";
  }
}

// An NRG image's tracks, chunks and footer are raw records around its
// sectors; its reader finds the same table through the ECM source.
TEST(EcmSourceTest, ReadsAnNrgImageAsItsReaderExpects) {
  std::string sectors;
  for (int i = 0; i < 30; ++i) {
    sectors += RawSector(SectorKind::kMode1, i, PatternBytes(2048, 2048 * i));
  }
  NrgFixture fixture;
  fixture.sessions = {{DataTrack(2352, sectors), AudioTrack(AudioSectors(10, 3))}};
  const NrgImageBytes nrg = MakeNrg(fixture);
  std::vector<EcmRecord> records;
  const std::string ecm = EncodeEcm(nrg.bytes, &records);
  EXPECT_NE(std::find(records.begin(), records.end(), EcmRecord(1, 30)), records.end());
  EXPECT_EQ(records.back().first, 0);
  MemorySource plain(nrg.bytes);
  NrgLayout expected;
  ASSERT_TRUE(ReadNrgLayout(plain, nrg.bytes.size(), &expected));
  ASSERT_EQ(expected.table, NrgLayout::kUsable) << expected.problem;
  for (CheckBytes check_bytes : {CheckBytes::kComputed, CheckBytes::kLeftZero}) {
    Opened opened(ecm, check_bytes);
    ASSERT_EQ(opened.result, ReadResult::kRead) << opened.problem;
    if (check_bytes == CheckBytes::kComputed) {
      EXPECT_EQ(FirstDifference(ReadBack(opened.source, 0, opened.source.size()), nrg.bytes),
                std::string::npos);
    }
    NrgLayout layout;
    ASSERT_TRUE(ReadNrgLayout(opened.source, opened.source.size(), &layout));
    EXPECT_EQ(layout.table, NrgLayout::kUsable) << layout.problem;
    ASSERT_EQ(layout.tracks.size(), expected.tracks.size());
    for (size_t t = 0; t < layout.tracks.size(); ++t) {
      EXPECT_EQ(layout.tracks[t].start, expected.tracks[t].start);
      EXPECT_EQ(layout.tracks[t].end, expected.tracks[t].end);
      EXPECT_EQ(layout.tracks[t].mode, expected.tracks[t].mode);
    }
  }
}

// 10 raw bytes at 5 (their record at 4), two Mode 1 sectors (their record
// at 15), the end marker at 4118, its EDC at 4123.
std::string SmallImage() {
  return PatternBytes(10, 1) + RawSector(SectorKind::kMode1, 0, PatternBytes(2048, 2)) +
         RawSector(SectorKind::kMode1, 1, PatternBytes(2048, 3));
}

std::string SmallEcm() {
  std::vector<EcmRecord> records;
  const std::string ecm = EncodeEcm(SmallImage(), &records);
  EXPECT_EQ(records, (std::vector<EcmRecord>{{0, 10}, {1, 2}}));
  EXPECT_EQ(ecm.size(), 4127u);
  return ecm;
}

TEST(EcmSourceTest, RefusesADamagedStreamAndSaysWhere) {
  const std::string ecm = SmallEcm();
  const std::string magic("ECM\0", 4);
  const struct {
    const char* name;
    std::string bytes;
    std::string problem;
  } cases[] = {
      {"empty", "", "it does not start with the ECM magic: it is no ECM file"},
      {"magic cut", "ECM", "it does not start with the ECM magic: it is no ECM file"},
      {"other magic", "ECN" + ecm.substr(3),
       "it does not start with the ECM magic: it is no ECM file"},
      {"sectors cut", ecm.substr(0, 16 + 2051),
       "its record at offset 15 runs past the end of the file"},
      {"raw bytes cut", ecm.substr(0, 14), "its record at offset 4 runs past the end of the file"},
      {"record cut", magic + EcmValue(0, 1000).substr(0, 1),
       "it ends inside its record at offset 4"},
      {"no end marker", ecm.substr(0, 4118), "it ends at offset 4118 without its end marker"},
      {"end marker cut", ecm.substr(0, 4120), "it ends inside its record at offset 4118"},
      {"EDC cut", ecm.substr(0, 4125),
       "it ends inside the EDC after its end marker at offset 4118"},
      {"bytes after the end", ecm + "x", "bytes follow the end of its stream, from offset 4127"},
      {"a sixth byte", magic + "\x80\x80\x80\x80\x81" + std::string(64, '\0'),
       "the type and count of its record at offset 4 do not fit in 32 bits"},
      {"a count over 32 bits", magic + "\x80\x80\x80\x80\x40" + std::string(64, '\0'),
       "the type and count of its record at offset 4 do not fit in 32 bits"},
      {"count 2^31", magic + EcmValue(0, 0x7FFFFFFF) + std::string(64, '\0'),
       "its record at offset 4 has a count of 2^31 or more"},
      {"sectors with the end's count", ecm.substr(0, 15) + EcmValue(1, 0xFFFFFFFF) + ecm.substr(16),
       "its record at offset 15 has a count of 2^31 or more"},
      {"count 2^31 - 1", magic + EcmValue(2, 0x7FFFFFFE) + std::string(64, '\0'),
       "its record at offset 4 runs past the end of the file"},
  };
  for (const auto& each : cases) {
    for (CheckBytes check_bytes : {CheckBytes::kComputed, CheckBytes::kLeftZero}) {
      Opened opened(each.bytes, check_bytes);
      EXPECT_EQ(opened.result, ReadResult::kRefused) << each.name;
      EXPECT_EQ(opened.problem, each.problem) << each.name;
      EXPECT_EQ(opened.source.size(), 0u) << each.name;
    }
  }
}

// Reads the whole image in order, `step` bytes at a time; false at the
// first read that fails.
bool ReadInOrder(ByteSource& source, uint64_t size, size_t step) {
  std::string bytes(step, '\0');
  for (uint64_t offset = 0; offset < size;) {
    size_t delivered = 0;
    if (!source.ReadAt(offset, bytes.data(), step, &delivered)) return false;
    if (delivered == 0) return true;
    offset += delivered;
  }
  return true;
}

std::string EdcText(uint32_t edc) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", edc);
  return text;
}

// The stream of MixedBin with one byte flipped: the `within`th byte of the
// data of its first record of `type`.
std::string Flipped(int type, size_t within) {
  std::vector<EcmRecord> records;
  std::string ecm = EncodeEcm(MixedBin(CheckBytes::kComputed), &records);
  const uint64_t stored_unit[4] = {1, 3 + 2048, 4 + 2048, 4 + 2324};
  size_t at = 4;
  for (const auto& [record_type, count] : records) {
    at += EcmValue(record_type, static_cast<uint32_t>(count - 1)).size();
    if (record_type == type) break;
    at += count * stored_unit[record_type];
  }
  ecm[at + within] ^= 0x20;
  return ecm;
}

// A stream whose bytes were changed decodes to another image, which the
// closing EDC tells when the whole image is read in order: the read that
// reaches its end fails, and so does every read after it. Either byte order
// of the closing EDC is taken. A change inside a Form 2 sector is the one
// it cannot tell: the sector's own EDC, computed again and stored right
// after the bytes it covers, cancels the change in the EDC of the whole
// (the same CRC over a message and its CRC gives 0); Mode 1 and Form 1
// sectors have their parity after it, which does not.
TEST(EcmSourceTest, ChecksTheClosingEdcOfAnImageReadInOrder) {
  const std::string bin = MixedBin(CheckBytes::kComputed);
  const std::string ecm = EncodeEcm(bin);
  std::string wrong = ecm, swapped = ecm;
  wrong[wrong.size() - 3] ^= 0x10;
  std::reverse(swapped.end() - 4, swapped.end());
  const struct {
    const char* name;
    std::string bytes;
    StreamCheck check;
  } cases[] = {
      {"intact", ecm, StreamCheck::kMatched},
      {"closing EDC in the other byte order", swapped, StreamCheck::kMatched},
      {"closing EDC wrong", wrong, StreamCheck::kDamaged},
      {"a byte of a Mode 1 sector's user data", Flipped(1, 3 + 700), StreamCheck::kDamaged},
      {"a byte of a Form 1 sector's user data", Flipped(2, 4 + 700), StreamCheck::kDamaged},
      {"a raw byte", Flipped(0, 5), StreamCheck::kDamaged},
  };
  const uint32_t image_edc = Edc(bin.data(), bin.size());
  for (const auto& each : cases) {
    // In runs of whole sectors, spread out in place, and in odd steps.
    for (size_t step : {2352 * 20, 1000}) {
      Opened opened(each.bytes);
      ASSERT_EQ(opened.result, ReadResult::kRead) << each.name << ": " << opened.problem;
      EXPECT_EQ(opened.source.stream_check(), StreamCheck::kNotChecked) << each.name;
      const bool read = ReadInOrder(opened.source, opened.source.size(), step);
      EXPECT_EQ(opened.source.stream_check(), each.check) << each.name << " in steps of " << step;
      EXPECT_EQ(read, each.check == StreamCheck::kMatched) << each.name;
      if (each.check == StreamCheck::kMatched) {
        EXPECT_EQ(opened.source.damage(), "") << each.name;
        continue;
      }
      const std::string damage = "its ECM stream is damaged: the closing EDC is ";
      if (each.bytes == wrong) {
        EXPECT_EQ(opened.source.damage(), damage + EdcText(image_edc ^ 0x1000) +
                                              ", but the decoded image gives " +
                                              EdcText(image_edc));
      } else {
        EXPECT_EQ(opened.source.damage().substr(0, damage.size() + 10), damage + EdcText(image_edc))
            << each.name;
      }
      std::string bytes(100, '\0');
      size_t delivered = 0;
      EXPECT_FALSE(opened.source.ReadAt(0, bytes.data(), bytes.size(), &delivered)) << each.name;
    }
  }
  const std::string form2 = Flipped(3, 4 + 2000);
  Opened opened(form2);
  EXPECT_NE(FirstDifference(ReadBack(opened.source, 0, bin.size()), bin), std::string::npos);
  EXPECT_EQ(opened.source.stream_check(), StreamCheck::kMatched);
}

// The check claims nothing that it did not see: the image read in order
// after reads here and there is checked, an image read with a stretch
// passed by or from its end backwards is not, nor one whose check bytes are
// left zero; and reads do not fail where the stream was not checked.
TEST(EcmSourceTest, ChecksTheStreamOnlyWhenEveryByteWasReadInOrder) {
  const std::string bin = MixedBin(CheckBytes::kComputed);
  std::string wrong = EncodeEcm(bin);
  wrong[wrong.size() - 1] ^= 0x01;
  const uint64_t size = bin.size();
  const struct {
    const char* name;
    CheckBytes check_bytes;
    std::vector<std::pair<uint64_t, uint64_t>> reads;  // offset, count
    StreamCheck check;
  } cases[] = {
      {"blocks here and there, then all in order",
       CheckBytes::kComputed,
       {{16 * 2352, 2048}, {60 * 2352 + 24, 2048}, {size - 10, 10}, {0, size}},
       StreamCheck::kDamaged},
      {"in order, read again in part",
       CheckBytes::kComputed,
       {{0, 30000}, {100, 50000}, {50000, size}},
       StreamCheck::kDamaged},
      {"a stretch passed by",
       CheckBytes::kComputed,
       {{0, 30000}, {30001, size}},
       StreamCheck::kNotChecked},
      {"from the end backwards",
       CheckBytes::kComputed,
       {{size - 50000, 50000}, {size - 100000, 50000}, {0, size - 100000}},
       StreamCheck::kNotChecked},
      {"check bytes left zero", CheckBytes::kLeftZero, {{0, size}}, StreamCheck::kNotChecked},
  };
  for (const auto& each : cases) {
    Opened opened(wrong, each.check_bytes);
    ASSERT_EQ(opened.result, ReadResult::kRead) << each.name << ": " << opened.problem;
    bool all_read = true;
    for (const auto& [offset, count] : each.reads) {
      std::string bytes(static_cast<size_t>(count), '\0');
      size_t delivered = 0;
      all_read = opened.source.ReadAt(offset, bytes.data(), bytes.size(), &delivered) && all_read;
    }
    EXPECT_EQ(opened.source.stream_check(), each.check) << each.name;
    EXPECT_EQ(all_read, each.check != StreamCheck::kDamaged) << each.name;
  }
}

// The ECM file's bytes, failing every read of the byte at `fail_at`, and
// ending at `end`.
class FaultySource : public ByteSource {
 public:
  explicit FaultySource(const std::string& bytes) : end(bytes.size()), bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    if (offset <= fail_at && fail_at - offset < count) return false;
    *delivered = offset >= end ? 0 : static_cast<size_t>(std::min<uint64_t>(count, end - offset));
    if (*delivered != 0) std::memcpy(buffer, bytes_.data() + offset, *delivered);
    return true;
  }
  uint64_t end;
  uint64_t fail_at = UINT64_MAX;

 private:
  const std::string& bytes_;
};

// 10 raw bytes, then 20 Mode 1 sectors whose data lie from offset 16 to
// 41,036 in the ECM file, and the end marker.
TEST(EcmSourceTest, PassesOnAFailedReadAndAFileThatShrank) {
  std::string image = PatternBytes(10, 1);
  for (int i = 0; i < 20; ++i) {
    image += RawSector(SectorKind::kMode1, i, PatternBytes(2048, 2048 * i), CheckBytes::kLeftZero);
  }
  std::string sectors;
  for (size_t at = 10; at < image.size(); at += 2352) {
    sectors += image.substr(at + 12, 3) + image.substr(at + 16, 2048);
  }
  const std::string ecm = std::string("ECM\0", 4) + EcmValue(0, 9) + image.substr(0, 10) +
                          EcmValue(1, 19) + sectors + EcmValue(0, 0xFFFFFFFF) + "EDC!";
  const struct {
    uint64_t fail_at;
    CheckBytes check_bytes;
    ReadResult result;
  } cases[] = {
      {2, CheckBytes::kLeftZero, ReadResult::kReadFailed},      // the magic
      {41040, CheckBytes::kLeftZero, ReadResult::kReadFailed},  // the end marker
      {30000, CheckBytes::kComputed, ReadResult::kRead},        // data the index skips,
      {30000, CheckBytes::kLeftZero, ReadResult::kRead},        // whatever is asked
  };
  for (const auto& each : cases) {
    FaultySource file(ecm);
    file.fail_at = each.fail_at;
    EcmSource source(each.check_bytes);
    std::string problem;
    EXPECT_EQ(source.Open(file, ecm.size(), &problem), each.result)
        << "failing at " << each.fail_at << ": " << problem;
  }
  FaultySource file(ecm);
  EcmSource source(CheckBytes::kLeftZero);
  std::string problem;
  ASSERT_EQ(source.Open(file, ecm.size(), &problem), ReadResult::kRead) << problem;
  std::string got(image.size(), '\0');
  size_t delivered = 0;
  file.fail_at = 30000;
  EXPECT_FALSE(source.ReadAt(0, got.data(), got.size(), &delivered));
  // Cut inside the fifteenth sector: the sectors before it, and no more.
  file.fail_at = UINT64_MAX;
  file.end = 30000;
  ASSERT_TRUE(source.ReadAt(0, got.data(), got.size(), &delivered));
  ASSERT_EQ(delivered, 10u + 14 * 2352);
  got.resize(delivered);
  EXPECT_EQ(got, image.substr(0, delivered));
  EXPECT_EQ(ReadBack(source, delivered + 5, 100), "");
}

// An ECM file whose first record is `gap` raw bytes (made up as they are
// read), then `tail`: a record too long to build in memory.
class LongRecordSource : public ByteSource {
 public:
  LongRecordSource(std::string head, uint64_t gap, std::string tail)
      : head_(std::move(head)), gap_(gap), tail_(std::move(tail)) {}
  uint64_t size() const { return head_.size() + gap_ + tail_.size(); }
  static char GapByte(uint64_t offset) { return static_cast<char>((offset * 2654435761u) >> 13); }
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered =
        offset >= size() ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size() - offset));
    auto* out = static_cast<char*>(buffer);
    for (size_t i = 0; i < *delivered; ++i) {
      const uint64_t at = offset + i;
      out[i] = at < head_.size()          ? head_[at]
               : at < head_.size() + gap_ ? GapByte(at)
                                          : tail_[at - head_.size() - gap_];
    }
    return true;
  }

 private:
  std::string head_;
  uint64_t gap_;
  std::string tail_;
};

// A raw record of 2^31 - 1 bytes (a count in 5 bytes), then a sector.
TEST(EcmSourceTest, ReadsTheLongestRecord) {
  const uint64_t gap = 0x7FFFFFFF;
  const std::string sector =
      RawSector(SectorKind::kMode1, 300000, PatternBytes(2048, 9), CheckBytes::kLeftZero);
  const std::string head = std::string("ECM\0", 4) + EcmValue(0, gap - 1);
  ASSERT_EQ(head.size(), 9u);
  LongRecordSource file(head, gap,
                        EcmValue(1, 0) + sector.substr(12, 3) + sector.substr(16, 2048) +
                            EcmValue(0, 0xFFFFFFFF) + std::string(4, '\0'));
  EcmSource source(CheckBytes::kLeftZero);
  std::string problem;
  ASSERT_EQ(source.Open(file, file.size(), &problem), ReadResult::kRead) << problem;
  ASSERT_EQ(source.size(), gap + 2352);
  for (uint64_t offset :
       {uint64_t{0}, uint64_t{0x7FFFFFF} - 3, 5 * uint64_t{0x7FFFFFF} + 1, gap - 40}) {
    std::string got(40, '\0');
    size_t delivered = 0;
    ASSERT_TRUE(source.ReadAt(offset, got.data(), got.size(), &delivered));
    ASSERT_EQ(delivered, 40u);
    for (size_t i = 0; i < 40; ++i) {
      ASSERT_EQ(got[i], LongRecordSource::GapByte(head.size() + offset + i)) << "at " << offset + i;
    }
  }
  std::string got(2362, '\0');
  size_t delivered = 0;
  ASSERT_TRUE(source.ReadAt(gap - 10, got.data(), got.size(), &delivered));
  ASSERT_EQ(delivered, 2362u);
  EXPECT_EQ(got.substr(10), sector);
}

// A file of nothing but the smallest records would need an index far
// larger than any disc: it is refused when it reaches 2^22 records.
TEST(EcmSourceTest, RefusesMoreRecordsThanAnyDiscHas) {
  const size_t records = (size_t{1} << 22) + 1;
  std::string ecm("ECM\0", 4);
  ecm.resize(4 + 2 * records, 'x');
  for (size_t at = 4; at < ecm.size(); at += 2) ecm[at] = '\0';
  ecm += EcmValue(0, 0xFFFFFFFF) + std::string(4, '\0');
  Opened opened(ecm, CheckBytes::kLeftZero);
  EXPECT_EQ(opened.result, ReadResult::kRefused);
  EXPECT_EQ(opened.problem,
            "it holds more than 4194304 records, far more than any disc image needs");
}

}  // namespace

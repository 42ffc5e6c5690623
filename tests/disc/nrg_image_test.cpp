/*
 * Checks that ReadNrgLayout turns the chunk chain at the end of an NRG image into tracks, or marks
 * the table damaged or absent. The images are a hand-built copy of real tails over a SparseImage,
 * or bytes from MakeNrg read through MemorySource. Each result is flattened by Tracks into one
 * string per track so that a whole layout compares in one EXPECT_EQ. The spoilt cases change one
 * field of a good version 2 image and expect a named problem with no tracks.
 */
#include "disc/nrg_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/nrg_fixture.h"

namespace {

// An image of `size` bytes of zeros but for `tail` at `tail_offset`: a
// real image's layout without its gigabytes.
class SparseImage : public ByteSource {
 public:
  // Only `tail` is stored, so an image of hundreds of megabytes or several GiB costs no more
  // memory than its chain and footer.
  SparseImage(uint64_t size, uint64_t tail_offset, std::string tail)
      : size_(size), tail_offset_(tail_offset), tail_(std::move(tail)) {}
  // Always succeeds; at or past `size_` it delivers 0 bytes, otherwise min(count, size_ - offset).
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered =
        offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    auto* bytes = static_cast<char*>(buffer);
    for (size_t i = 0; i < *delivered; ++i) {
      uint64_t at = offset + i;
      // Each byte comes from `tail_` when it falls inside [tail_offset_, tail_offset_ +
      // tail_.size()), and is zero elsewhere.
      bytes[i] =
          at >= tail_offset_ && at - tail_offset_ < tail_.size() ? tail_[at - tail_offset_] : 0;
    }
    return true;
  }

 private:
  uint64_t size_, tail_offset_;
  std::string tail_;
};

// One track as "session:number:mode:start:sectors", to compare at a glance.
std::vector<std::string> Tracks(const NrgLayout& layout) {
  std::vector<std::string> tracks;
  for (const NrgTrack& track : layout.tracks) {
    // The sector count is `sectors()`, so a wrong start or end in the table shows up here as a
    // wrong count.
    tracks.push_back(std::to_string(track.session) + ":" + std::to_string(track.number) + ":" +
                     FormatOf(track.mode).name + ":" + std::to_string(track.start) + ":" +
                     std::to_string(track.sectors()));
  }
  return tracks;
}

// The version 1 image of a real disc: one 2048-byte track of 325,903
// sectors, the chain at 667,756,544: CUES, DAOI, END!, then the footer.
TEST(NrgImageTest, ReadsTheTableOfARealVersion1Image) {
  const std::string cues(
      "\x41\x00\x00\x00\x00\x00\x00\x00"
      "\x41\x01\x00\x00\x00\x00\x00\x00"
      "\x41\x01\x01\x00\x00\x00\x02\x00"
      "\x41\xAA\x01\x00\x00\x72\x27\x28",
      32);
  // The 52 in the length field is the 22-byte header plus one 30-byte entry with 4-byte offsets:
  // index 0 at 0, index 1 at 307200 (150 pregap sectors of 2048), end at the chain.
  const std::string daoi = BigEndianBytes(52, 4) + std::string(14, '\0') + BigEndianBytes(1, 2) +
                           "\x01\x01" + std::string(12, '\0') + BigEndianBytes(2048, 2) +
                           BigEndianBytes(0, 2) + BigEndianBytes(1, 2) + BigEndianBytes(0, 4) +
                           BigEndianBytes(307200, 4) + BigEndianBytes(667756544, 4);
  const std::string tail = Chunk("CUES", cues) + Chunk("DAOI", daoi) + Chunk("END!", "") +
                           std::string("NERO\x27\xCD\x28\x00", 8);
  // 40 bytes of CUES, 60 of DAOI, 8 of END! and the 8-byte footer.
  ASSERT_EQ(tail.size(), 116u);
  SparseImage image(667756660, 667756544, tail);
  NrgLayout layout;
  ASSERT_TRUE(ReadNrgLayout(image, 667756660, &layout));
  EXPECT_EQ(layout.table, NrgLayout::kUsable) << layout.problem;
  // The sector count is (667756544 - 307200) / 2048 = 325903.
  EXPECT_EQ(Tracks(layout), std::vector<std::string>{"1:1:MODE1/2048:307200:325903"});
}

// The layout of a real CD-Extra image: ten audio tracks in session 1, a
// Mode 2 data track of 2336-byte sectors in session 2, no CUE chunks.
TEST(NrgImageTest, ReadsTheTableOfARealCdExtraImage) {
  const uint64_t chain = 707780384;
  std::string session1;
  uint64_t at = 0;
  for (int track = 0; track < 10; ++track) {
    // The last track takes the sectors left over: 40614 - 150 - 36000 = 4464.
    const uint64_t sectors = track < 9 ? 4000 : 40614 - 150 - 9 * 4000;
    // Only the first track stores a pregap, 150 sectors of 2352 bytes = 352800; every other track
    // starts right where the track before it ends.
    const uint64_t index0 = at, index1 = at + (track == 0 ? 150 * 2352 : 0);
    at = index1 + sectors * 2352;
    session1 += std::string(12, '\0') + BigEndianBytes(2352, 2) + BigEndianBytes(7, 2) +
                BigEndianBytes(1, 2) + BigEndianBytes(index0, 8) + BigEndianBytes(index1, 8) +
                BigEndianBytes(at, 8);
  }
  // 352800 + (9 * 4000 + 4464) * 2352 = 95524128, where session 2's entry starts.
  ASSERT_EQ(at, 95524128u);
  // Index 1 is 150 sectors of 2336 bytes (350400) past index 0, and the track runs to the chain:
  // (707780384 - 95874528) / 2336 = 261946 sectors.
  const std::string session2 = std::string(12, '\0') + BigEndianBytes(2336, 2) +
                               BigEndianBytes(3, 2) + BigEndianBytes(1, 2) +
                               BigEndianBytes(95524128, 8) + BigEndianBytes(95874528, 8) +
                               BigEndianBytes(chain, 8);
  auto dao = [](const std::string& entries, int first, int last) {
    return Chunk("DAOX", BigEndianBytes(22 + entries.size(), 4) + std::string(14, '\0') +
                             BigEndianBytes(1, 2) + static_cast<char>(first) +
                             static_cast<char>(last) + entries);
  };
  const std::string tail =
      dao(session1, 1, 10) + dao(session2, 11, 11) + Chunk("SINF", BigEndianBytes(10, 4)) +
      Chunk("SINF", BigEndianBytes(1, 4)) + Chunk("MTYP", BigEndianBytes(1, 4)) +
      Chunk("END!", "") + "NER5" + BigEndianBytes(chain, 8);
  SparseImage image(chain + tail.size(), chain, tail);
  NrgLayout layout;
  ASSERT_TRUE(ReadNrgLayout(image, chain + tail.size(), &layout));
  ASSERT_EQ(layout.table, NrgLayout::kUsable) << layout.problem;
  std::vector<std::string> tracks = Tracks(layout);
  ASSERT_EQ(tracks.size(), 11u);
  EXPECT_EQ(tracks[0], "1:1:AUDIO:352800:4000");
  // Track 10 starts after nine tracks of 4000 sectors: 352800 + 36000 * 2352 = 85024800.
  EXPECT_EQ(tracks[9], "1:10:AUDIO:85024800:4464");
  EXPECT_EQ(tracks[10], "2:11:MODE2/2336:95874528:261946");
}

// A DVD written track-at-once: its data from offset 0, past 4 GiB.
TEST(NrgImageTest, ReadsADvdTablePastFourGiB) {
  // 5 GiB plus 7 sectors, so the end needs more than 32 bits: 2621440 + 7 = 2621447 sectors of
  // 2048 bytes.
  const uint64_t end = (uint64_t{5} << 30) + 2048 * 7;
  // One ETN2 entry: data from offset 0 to `end`, mode 0, start address 0; there is no CUE chunk
  // for the reader to check it against.
  const std::string tail =
      Chunk("ETN2", BigEndianBytes(0, 8) + BigEndianBytes(end, 8) + BigEndianBytes(0, 4) +
                        BigEndianBytes(0, 4) + std::string(8, '\0')) +
      Chunk("SINF", BigEndianBytes(1, 4)) + Chunk("END!", "") + "NER5" + BigEndianBytes(end, 8);
  SparseImage image(end + tail.size(), end, tail);
  NrgLayout layout;
  ASSERT_TRUE(ReadNrgLayout(image, end + tail.size(), &layout));
  EXPECT_EQ(layout.table, NrgLayout::kUsable) << layout.problem;
  EXPECT_EQ(Tracks(layout), std::vector<std::string>{"1:1:MODE1/2048:0:2621447"});
}

// Images made from the format's facts, one per shape.
TEST(NrgImageTest, ReadsEveryShapeOfTable) {
  const std::string iso = MakeIso(40);
  // 30 audio sectors; AudioTrack gives them no pregap.
  const std::string audio = AudioSectors(30, 5);
  const NrgFixtureTrack audio_track = AudioTrack(audio);
  const struct {
    const char* name;
    NrgFixture fixture;
    std::vector<std::string> tracks;
  } cases[] = {
      {"Version1Mode1",
       {NrgVersion::k1, {{DataTrack(2048, iso)}}, false, true},
       {"1:1:MODE1/2048:307200:40"}},
      {"RawMode1",
       {NrgVersion::k2, {{DataTrack(2352, WrapSectors(iso, Wrap::kMode1Raw))}}, false, true},
       {"1:1:MODE1/2352:352800:40"}},
      {"Mode2In2336",
       {NrgVersion::k2, {{DataTrack(2336, WrapSectors(iso, Wrap::kMode2Mixed_2336))}}, false, true},
       {"1:1:MODE2/2336:350400:40"}},
      {"DataThenAudio",
       {NrgVersion::k2, {{DataTrack(2048, iso), audio_track}}, false, true},
       {"1:1:MODE1/2048:307200:40", "1:2:AUDIO:389120:30"}},
      {"CdExtra",
       {NrgVersion::k2,
        {{audio_track, audio_track}, {DataTrack(2352, WrapSectors(iso, Wrap::kMode2Form1Raw))}},
        false,
        true},
       {"1:1:AUDIO:0:30", "1:2:AUDIO:70560:30", "2:3:MODE2/2352:493920:40"}},
      {"TrackAtOnceFromOffset0",
       {NrgVersion::k2, {{DataTrack(2048, iso, 0)}}, true, false},
       {"1:1:MODE1/2048:0:40"}},
      {"TrackAtOnceVersion1",
       {NrgVersion::k1, {{DataTrack(2048, iso, 0), audio_track}}, true, false},
       {"1:1:MODE1/2048:0:40", "1:2:AUDIO:81920:30"}},
  };
  for (const auto& c : cases) {
    const std::string bytes = MakeNrg(c.fixture).bytes;
    MemorySource image(bytes);
    NrgLayout layout;
    ASSERT_TRUE(ReadNrgLayout(image, bytes.size(), &layout)) << c.name;
    EXPECT_EQ(layout.table, NrgLayout::kUsable) << c.name << ": " << layout.problem;
    EXPECT_EQ(Tracks(layout), c.tracks) << c.name;
  }
}

// The chain of a one-track image, to be spoilt: CUEX, DAOX, SINF, MTYP, END!.
struct Spoilt {
  const char* name;
  // Changes the bytes of a good image in place, given the offset where its chain starts.
  void (*spoil)(std::string& image, uint64_t chain);
  NrgLayout::Table table;
  const char* problem;
};

// Where the n-th chunk with `id` starts in the image.
size_t ChunkAt(const std::string& image, uint64_t chain, const char* id) {
  // Searches from the start of the chain and returns the first match; a one-track image holds only
  // one CUEX, one DAOX and one SINF.
  return image.find(id, static_cast<size_t>(chain));
}

// Overwrites `count` bytes at `at` with `value` big-endian, as the chunks store their numbers.
void SetNumber(std::string& image, size_t at, uint64_t value, int count) {
  image.replace(at, static_cast<size_t>(count), BigEndianBytes(value, count));
}

// DAOX entry fields: 22 bytes of header, then ISRC, size, mode, unknown.
const size_t kSectorSize = 8 + 22 + 12, kIndex0 = 8 + 22 + 18, kIndex1 = kIndex0 + 8,
             kEnd = kIndex1 + 8;

const Spoilt kSpoilt[] = {
    {"ChunkLongerThanTheFile",
     [](std::string& image, uint64_t chain) {
       SetNumber(image, ChunkAt(image, chain, "MTYP") + 4, 1u << 30, 4);
     },
     NrgLayout::kDamaged, "its MTYP chunk runs past the end of the chain"},
    {"EndChunkSkipped",  // MTYP's length takes END! in
     [](std::string& image, uint64_t chain) {
       // A length of 12 is the 4 bytes of MTYP's payload plus END!'s 8-byte header, so the walk
       // steps over END! and never finds it.
       SetNumber(image, ChunkAt(image, chain, "MTYP") + 4, 4 + 8, 4);
     },
     NrgLayout::kDamaged, "its chunk chain has no END! chunk"},
    {"TrackPastTheChain",
     [](std::string& image, uint64_t chain) {
       SetNumber(image, ChunkAt(image, chain, "DAOX") + kEnd, chain + 2048, 8);
     },
     NrgLayout::kDamaged, "track 01 does not lie within the track data"},
    {"PartOfASector",
     [](std::string& image, uint64_t chain) {
       // Index 1 moves 100 bytes into the first sector, so the track's length is no multiple of
       // 2048.
       SetNumber(image, ChunkAt(image, chain, "DAOX") + kIndex1, 307200 + 100, 8);
     },
     NrgLayout::kDamaged, "track 01 is no whole number of sectors"},
    {"UnknownSectorSize",
     [](std::string& image, uint64_t chain) {
       SetNumber(image, ChunkAt(image, chain, "DAOX") + kSectorSize, 2000, 2);
     },
     NrgLayout::kDamaged, "track 01 has sectors of 2000 bytes"},
    {"CueDisagrees",
     [](std::string& image, uint64_t chain) {
       // Skips the chunk header and three 8-byte entries to reach the lead-out entry's 4-byte
       // address; 41 is one sector past the 40 that the DAO entry gives.
       SetNumber(image, ChunkAt(image, chain, "CUEX") + 8 + 8 * 3 + 4, 41, 4);
     },
     NrgLayout::kDamaged, "its CUE and DAO chunks disagree on where track 01 ends"},
    {"SinfDisagrees",
     [](std::string& image, uint64_t chain) {
       // Claims 2 tracks in the one session that holds 1.
       SetNumber(image, ChunkAt(image, chain, "SINF") + 8, 2, 4);
     },
     NrgLayout::kDamaged, "its SINF chunks disagree with its DAO chunks"},
    {"AudioIn2048ByteSectors",
     [](std::string& image, uint64_t chain) {
       // Sets the control byte of track 1's index 1 entry, the third entry, to audio while its
       // sectors stay 2048 bytes.
       image[ChunkAt(image, chain, "CUEX") + 8 * 2 + 8] = 0x01;
     },
     NrgLayout::kDamaged, "track 01 is audio in its CUE entry but has sectors of 2048 bytes"},
    {"NoTrackTable",
     [](std::string& image, uint64_t chain) {
       size_t at = ChunkAt(image, chain, "DAOX");
       // Without a DAOX chunk the chain has no track table, so the reader reports kNone with an
       // empty problem rather than damage.
       image.replace(at, 4, "DINF");
     },
     NrgLayout::kNone, ""},
    {"NoChunkAtTheOffset",
     [](std::string& image, uint64_t chain) {
       image.replace(static_cast<size_t>(chain), 4, "JUNK");
     },
     NrgLayout::kNone, ""},
    {"NoFooter", [](std::string& image, uint64_t) { image.replace(image.size() - 12, 4, "NER6"); },
     NrgLayout::kNone, ""},
};

TEST(NrgImageTest, ATableThatDoesNotHoldTogetherIsNotUsed) {
  NrgFixtureTrack track;
  track.sectors = MakeIso(40);
  // A version 2, disc-at-once image of one 40-sector 2048-byte track with a 150-sector pregap.
  const NrgImageBytes made = MakeNrg({NrgVersion::k2, {{track}}, false, true});
  for (const Spoilt& c : kSpoilt) {
    std::string bytes = made.bytes;
    c.spoil(bytes, made.chain_start);
    MemorySource image(bytes);
    NrgLayout layout;
    // Damage is not a read failure: ReadNrgLayout still returns true and reports it through
    // `table` and `problem`.
    ASSERT_TRUE(ReadNrgLayout(image, bytes.size(), &layout)) << c.name;
    EXPECT_EQ(layout.table, c.table) << c.name << ": " << layout.problem;
    EXPECT_EQ(layout.problem, c.problem) << c.name;
    // A table that is damaged or absent yields no tracks at all.
    EXPECT_TRUE(layout.tracks.empty()) << c.name;
  }
}

// A raw track that the CUE entry calls data must start with a data sector.
TEST(NrgImageTest, ADataTrackWithoutADataSectorIsNotUsed) {
  NrgFixtureTrack track;
  track.sector_size = 2352;
  // Audio samples in a 2352-byte track whose CUE entry keeps the data bit set, so its first sector
  // is no data sector.
  track.sectors = AudioSectors(20, 3);
  const std::string bytes = MakeNrg({NrgVersion::k2, {{track}}, false, true}).bytes;
  MemorySource image(bytes);
  NrgLayout layout;
  ASSERT_TRUE(ReadNrgLayout(image, bytes.size(), &layout));
  EXPECT_EQ(layout.table, NrgLayout::kDamaged);
  EXPECT_EQ(layout.problem,
            "track 01 holds data in its CUE entry, but its first sector is no data sector");
}

}  // namespace

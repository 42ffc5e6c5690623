/*
 * Tests the DiscJuggler reader against images that MakeDiscJuggler builds in memory; many cases
 * then change bytes at offsets worked out from the fixture's layout. Each image is read through a
 * MemorySource by Read, which checks what every outcome must keep. As a result, each test compares
 * only the track summary from Tracks, the warnings, the stored bytes, or the refusal text. Offsets
 * such as 307200, 348160 and 352800 follow from the fixture's 150 pregap sectors of 2048 or 2352
 * bytes before a session's first track.
 */
#include "disc/discjuggler_image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/discjuggler_fixture.h"
#include "disc/nrg_fixture.h"

namespace {

using cdi_fixture::PutLittleEndian;

// The result of one read; it starts as kReadFailed, so an outcome that is never filled in cannot
// pass for a success.
struct Outcome {
  ReadResult result = ReadResult::kReadFailed;
  Disc disc;
  std::string problem;
};

// Reads the image from memory and checks the rules every result keeps: a read disc has its tracks
// inside the file and no problem text, and any other result leaves the disc with no tracks.
Outcome Read(const std::string& image) {
  MemorySource source(image);
  const DiscFile file{&source, image.size()};
  Outcome outcome;
  outcome.result = ReadDiscJugglerImage(file, &outcome.disc, &outcome.problem);
  if (outcome.result == ReadResult::kRead) {
    EXPECT_TRUE(TracksLieInTheirFiles(outcome.disc, {file}));
    EXPECT_EQ(outcome.problem, "");
  } else {
    EXPECT_TRUE(outcome.disc.tracks.empty());
  }
  return outcome;
}

// One track as "number:session:mode:address:sectors:pregap:offset".
std::vector<std::string> Tracks(const Disc& disc) {
  std::vector<std::string> tracks;
  for (const DiscTrack& track : disc.tracks) {
    // Address excludes the pregap and offset is where the first sector after it is stored:
    // "2:1:AUDIO:170:30:150:752640" puts track 02 at 20 + 150 and at byte 352800 + 20 * 2352 + 150
    // * 2352.
    tracks.push_back(std::to_string(track.number) + ":" + std::to_string(track.session) + ":" +
                     track.format().name + ":" + std::to_string(track.address) + ":" +
                     std::to_string(track.sectors) + ":" + std::to_string(track.pregap) + ":" +
                     std::to_string(track.offset));
  }
  return tracks;
}

// Whether each track's sectors, read where the disc puts them, hold the
// fixture's blocks (data) or samples (audio).
void ExpectFixtureBytes(const std::string& image, const Disc& disc, const FixtureDisc& fixture) {
  size_t index = 0;
  for (const FixtureSession& session : fixture.sessions) {
    for (const FixtureTrack& track : session) {
      // Asserting before indexing makes a disc with fewer tracks than the fixture fail, rather
      // than read past the vector.
      ASSERT_LT(index, disc.tracks.size());
      const DiscTrack& read = disc.tracks[index++];
      const SectorFormat& format = read.format();
      ASSERT_EQ(read.sectors, track.sectors()) << "track " << read.number;
      // Only the kept part of each stored sector is compared. Sector i's part lies i * format.size
      // + data_offset bytes past the track's offset, so sub-channel bytes appended to 2368- or
      // 2448-byte sectors are skipped.
      const uint32_t kept = format.kept();
      for (uint64_t i = 0; i < read.sectors; ++i) {
        const std::string got =
            image.substr(read.offset + i * format.size + format.data_offset, kept);
        ASSERT_EQ(got, track.data.substr(i * kept, kept))
            << "track " << read.number << ", sector " << i;
      }
    }
  }
}

// The pregap given here is stored only for tracks after a session's first, since the fixture gives
// every first track 150 sectors.
FixtureTrack Track(Wrap wrap, std::string data, uint64_t pregap = 0) {
  FixtureTrack track;
  track.wrap = wrap;
  track.data = std::move(data);
  track.pregap = pregap;
  return track;
}

FixtureTrack Audio(uint64_t sectors, uint64_t seed, uint64_t pregap = 0) {
  return Track(Wrap::kAudio, AudioSectors(sectors, seed), pregap);
}

struct LayoutCase {
  const char* name;
  FixtureDisc disc;
  DiscJugglerOptions options;
  std::vector<std::string> tracks;
};

// Options changing only the raw sector sizes; the fixture stores 2048- and 2336-byte data tracks
// as their Wrap has them, whatever these say.
DiscJugglerOptions Sizes(uint32_t data, uint32_t audio) {
  DiscJugglerOptions options;
  options.data_sector_size = data;
  options.audio_sector_size = audio;
  return options;
}

// Each shape of disc: where its tracks lie, their modes and addresses, and
// that their bytes are the fixture's.
TEST(DiscJugglerImageTest, ReadsEachShapeOfDisc) {
  const std::string iso = MakeIso(20);
  // In the 2336-byte case, audio's 2-sector pregap is stored at 2352 bytes: 350400 + 20 * 2336 + 2
  // * 2352 = 401824. In the 2368 case, the data starts at 150 * 2368 = 355200.
  const LayoutCase cases[] = {
      {"one Mode 1 track of 2048-byte sectors",
       {{{Track(Wrap::kMode1_2048, iso)}}},
       {},
       {"1:1:MODE1/2048:0:20:150:307200"}},
      {"a raw Mode 1 track and an audio track after its pregap",
       {{{Track(Wrap::kMode1Raw, iso), Audio(30, 1, 150)}}},
       {},
       {"1:1:MODE1/2352:0:20:150:352800", "2:1:AUDIO:170:30:150:752640"}},
      {"CD-Extra: two audio tracks, then a Mode 2 session",
       {{{Audio(10, 2), Audio(12, 3)}, {Track(Wrap::kMode2Form1Raw, iso)}}},
       {},
       {"1:1:AUDIO:0:10:150:352800", "2:1:AUDIO:10:12:0:376320",
        "3:2:MODE2/2352:11422:20:150:757344"}},
      {"raw Mode 2 with Form 2 sectors",
       {{{Track(Wrap::kMode2MixedRaw, iso)}}},
       {},
       {"1:1:MODE2/2352:0:20:150:352800"}},
      {"Mode 2 in 2336-byte sectors, Form 2 among them, then audio",
       {{{Track(Wrap::kMode2Mixed_2336, iso), Audio(5, 4, 2)}}},
       {},
       {"1:1:MODE2/2336:0:20:150:350400", "2:1:AUDIO:22:5:2:401824"}},
      {"three sessions of 2336-byte and raw Mode 2 data",
       {{{Track(Wrap::kMode2Form1_2336, iso)},
         {Track(Wrap::kMode2Form1Raw, iso)},
         {Track(Wrap::kMode2Form2Raw, iso)}}},
       {},
       {"1:1:MODE2/2336:0:20:150:350400", "2:2:MODE2/2352:11420:20:150:749920",
        "3:3:MODE2/2352:18340:20:150:1149760"}},
      {"raw sectors with 16 bytes of P and Q",
       {{{Track(Wrap::kMode1Raw, iso), Audio(4, 5)}}},
       Sizes(2368, 2368),
       {"1:1:MODE1/2368:0:20:150:355200", "2:1:AUDIO/2368:20:4:0:402560"}},
      {"raw sectors with 96 bytes of sub-channel",
       {{{Audio(6, 6)}, {Track(Wrap::kMode2MixedRaw, iso)}}},
       Sizes(2448, 2448),
       {"1:1:AUDIO/2448:0:6:150:367200", "2:2:MODE2/2448:11406:20:150:749088"}},
  };
  for (const LayoutCase& each : cases) {
    SCOPED_TRACE(each.name);
    const std::string image = MakeDiscJuggler(each.disc, each.options);
    const Outcome outcome = Read(image);
    ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
    EXPECT_EQ(Tracks(outcome.disc), each.tracks);
    // An image built as the fixture intends must give no warnings at all.
    EXPECT_EQ(WarningTexts(outcome.disc), std::vector<std::string>{});
    ExpectFixtureBytes(image, outcome.disc, each.disc);
  }
}

// Each version, each way of finding the descriptor, paths of any length and
// CD-Text of any length give the same disc.
TEST(DiscJugglerImageTest, FindsTheDescriptorOfEachVersion) {
  struct Case {
    DiscJugglerVersion version;
    bool offset_at_end;
    size_t path_length;
    bool cd_text;
  };
  // Path lengths 0 and 255 are the ends of the range that the header's single length byte can
  // hold.
  const Case cases[] = {
      {DiscJugglerVersion::k2, false, 19, false},  {DiscJugglerVersion::k2, true, 0, true},
      {DiscJugglerVersion::k3, false, 255, true},  {DiscJugglerVersion::k3, true, 19, false},
      {DiscJugglerVersion::k3_5, false, 0, false}, {DiscJugglerVersion::k3_5, false, 255, true},
  };
  // Track 3's expected place: tracks 1 and 2 end at address 23, so its 75-sector pregap puts it at
  // 98 and its first sector at 352800 + 98 * 2352 = 583296.
  const FixtureDisc disc{{{Track(Wrap::kMode1Raw, MakeIso(20)), Audio(3, 7), Audio(2, 8, 75)},
                          {Track(Wrap::kMode1_2048, MakeIso(19))}}};
  for (const Case& each : cases) {
    SCOPED_TRACE("version " + std::to_string(static_cast<int>(each.version)) +
                 (each.offset_at_end ? ", offset" : ", size") + ", path of " +
                 std::to_string(each.path_length) + (each.cd_text ? ", CD-Text" : ""));
    DiscJugglerOptions options;
    options.version = each.version;
    options.offset_at_end = each.offset_at_end;
    options.path_length = each.path_length;
    options.cd_text = each.cd_text;
    const std::string image = MakeDiscJuggler(disc, options);
    const Outcome outcome = Read(image);
    ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
    // The expected tracks are the same for every case, since version, end reading, path and
    // CD-Text change only the descriptor.
    EXPECT_EQ(Tracks(outcome.disc),
              (std::vector<std::string>{"1:1:MODE1/2352:0:20:150:352800", "2:1:AUDIO:20:3:0:399840",
                                        "3:1:AUDIO:98:2:75:583296",
                                        "4:2:MODE1/2048:11500:19:150:895200"}));
  }
}

// The 4 bytes at `at`, least significant first.
uint64_t Number(const std::string& bytes, size_t at) {
  uint64_t value = 0;
  // Walks from the highest byte down, shifting each in, so bytes 01 02 00 00 give 0x0201 = 513.
  for (size_t i = 4; i != 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
  }
  return value;
}

// Where the descriptor starts, when the last 4 bytes give its size.
size_t DescriptorStart(const std::string& image) {
  // Right only for images that end in a size; the fixture's size counts the 4 end bytes too, so
  // subtracting it from the file size lands on the descriptor's first byte.
  return image.size() - static_cast<size_t>(Number(image, image.size() - 4));
}

// Expects a refusal, reports how many tracks were read if there was none, and returns the text for
// comparison.
std::string Refusal(const std::string& image) {
  const Outcome outcome = Read(image);
  EXPECT_EQ(outcome.result, ReadResult::kRefused) << "tracks: " << Tracks(outcome.disc).size();
  return outcome.problem;
}

TEST(DiscJugglerImageTest, RefusesAnEndThatNamesNoDescriptor) {
  const std::string image = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, MakeIso(20))}}});
  const std::string body = image.substr(0, image.size() - 4);
  DiscJugglerOptions version2;
  version2.version = DiscJugglerVersion::k2;
  const std::string image2 = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, MakeIso(20))}}}, version2);
  // Nine MiB of zeros, then a version mark and a size equal to the whole file, 9437184 + 8. The
  // descriptor would then start at byte 0 and run 9437188 bytes, up to the final size field.
  std::string large(9 * 1048576, '\0');
  large += LittleEndianBytes(0x80000006, 4) + LittleEndianBytes(large.size() + 8, 4);
  // The size image.size() - 348161 puts the descriptor one byte late, so the session block's first
  // byte, 0, is taken as the session count. A version 2 end may be read either way, so its message
  // names both readings.
  const struct {
    std::string image;
    std::string problem;
  } cases[] = {
      {"abc", "it is too short for a DiscJuggler image"},
      {image.substr(0, image.size() - 8) + std::string(8, '\0'),
       "it does not end in a DiscJuggler version mark"},
      {body + LittleEndianBytes(image.size() + 1, 4), "its descriptor size, " +
                                                          std::to_string(image.size() + 1) +
                                                          " bytes, is larger than the file"},
      {image2.substr(0, image2.size() - 4) + LittleEndianBytes(0xFFFFFFF0, 4),
       "its descriptor size or offset, 4294967280 bytes, is larger than the file"},
      {large, "its descriptor at byte 0 would be 9437188 bytes long, more than any needs"},
      {body + LittleEndianBytes(image.size() - 348160 - 1, 4),
       "its descriptor at byte 348161 does not hold together: it gives 0 sessions"},
  };
  for (const auto& each : cases) EXPECT_EQ(Refusal(each.image), each.problem);
}

// Blocks that do not hold together, each made by changing a field of a
// one-track image.
TEST(DiscJugglerImageTest, RefusesBlocksThatDoNotHoldTogether) {
  const std::string image = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, MakeIso(20))}}});
  const size_t descriptor = DescriptorStart(image);
  // 150 pregap sectors plus 20 data sectors, each of 2048 bytes.
  ASSERT_EQ(descriptor, 348160u);
  // The descriptor opens with a session count and a 15-byte session block. Each header is 0x30
  // bytes plus the 19-byte path; then come a 2-byte index count, a 4-byte pregap, a 4-byte length
  // and a 4-byte CD-Text count, and then the 0xAE-byte tail.
  const size_t header = descriptor + 16, indexes = header + 0x30 + 19, tail = indexes + 2 + 8 + 4;
  const size_t closing = tail + 0xAE, disc_block = closing + 15;
  // Equal header bytes at both places show that the offsets above land where the fixture put its
  // headers.
  ASSERT_EQ(image.substr(header, 12), image.substr(disc_block, 12));
  struct Change {
    size_t at;
    uint64_t value;
    int count;
  };
  // A pregap of 151 with 20 sectors gives 171 against the tail's 170. Zeroing the sectors needs
  // both tail lengths set to 150 so that only the empty track is found. disc_block + 0x30 + 19 + 4
  // is the volume name's length byte, made 255.
  const struct {
    std::vector<Change> changes;
    std::string problem;
  } cases[] = {
      {{{descriptor, 0, 1}}, "it gives 0 sessions"},
      {{{descriptor, 100, 1}}, "it gives 100 sessions"},
      {{{descriptor, 2, 1}}, "session 2 lists no tracks"},
      {{{descriptor + 2, 2, 1}}, "track 01's block is not followed by a header"},
      {{{header, 0xFE, 1}}, "track 01's block has no header mark"},
      {{{indexes, 1, 2}}, "track 01's block gives an index count of 1"},
      {{{indexes, 100, 2}}, "track 01's block gives an index count of 100"},
      {{{indexes + 2, 151, 4}},
       "track 01's indexes add up to 171 sectors, but its block gives a length of 170"},
      {{{indexes + 6, 0, 4}, {tail + 0x16, 150, 4}, {tail + 0x33, 150, 4}},
       "track 01 has no sectors after its pregap"},
      {{{indexes + 10, 9, 4}}, "track 01's block gives 9 CD-Text blocks"},
      {{{tail + 0x02, 3, 1}}, "track 01's block gives the track mode 3"},
      {{{tail + 0x2A, 5, 4}}, "track 01's block gives the read mode 5"},
      {{{tail + 0x33, 171, 4}}, "track 01's block gives two lengths, 170 and 171 sectors"},
      {{{tail + 0x0A, 1, 4}},
       "track 01's block places it in session 2, but it stands in session 1"},
      {{{closing + 1, 1, 1}}, "the session block after its last session lists tracks"},
      {{{disc_block, 0, 1}}, "track 01's block is not followed by a session block and a header"},
      {{{disc_block + 0x30 + 19 + 4, 255, 1}}, "the disc block runs past the descriptor's end"},
  };
  for (const auto& each : cases) {
    // Each case changes a fresh copy, so changes never build up across cases.
    std::string changed = image;
    for (const Change& change : each.changes) {
      PutLittleEndian(changed, change.at, change.value, change.count);
    }
    EXPECT_EQ(Refusal(changed),
              "its descriptor at byte 348160 does not hold together: " + each.problem);
  }
}

// CD-Text is found to end where the track's fields hold together and the
// next block's header follows; where none do, the block is refused.
TEST(DiscJugglerImageTest, RefusesCdTextThatNoTrackFieldsFollow) {
  DiscJugglerOptions options;
  options.cd_text = true;
  std::string image = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, MakeIso(20))}}}, options);
  // The first six header bytes are found last at the disc block's header; zeroing its first byte
  // leaves no header after the CD-Text to end it.
  const size_t disc_block = image.rfind(std::string("\xFF\xFF\x00\x00\x01\x00", 6));
  // The untouched image reads, so the refusal below comes from the zeroed byte alone.
  ASSERT_EQ(Read(image).result, ReadResult::kRead);
  image[disc_block] = 0;
  EXPECT_EQ(Refusal(image),
            "its descriptor at byte 348160 does not hold together: no track fields that hold "
            "together follow track 01's CD-Text");
}

// Where neither reading of a version 2 or 3 image's end parses, what is
// said is of the reading that the version mark asks for, the offset, unless
// only the other finds a track block where the first belongs. The other
// reading starts at byte 412, in the pregap's zeros, where a byte that
// could be a session count is put in some cases.
TEST(DiscJugglerImageTest, TellsOfTheReadingThatTheVersionMarkAsksFor) {
  // The descriptor and its 4 end bytes take 412 bytes. So whether the end holds 348160 as an
  // offset or 412 as a size, reading it the other way lands at byte 412.
  const size_t descriptor = 348160, other = 412;
  const struct {
    DiscJugglerVersion version;
    bool offset_at_end;
    size_t at;  // what is changed: a byte of the descriptor, or of the other reading
    char value;
    std::string problem;
  } cases[] = {
      {DiscJugglerVersion::k3, true, descriptor, 0, "it gives 0 sessions"},
      {DiscJugglerVersion::k3, true, descriptor, '\xFF', "it gives 255 sessions"},
      {DiscJugglerVersion::k2, true, descriptor, 0, "it gives 0 sessions"},
      {DiscJugglerVersion::k3, true, descriptor + 16, 0, "track 01's block has no header mark"},
      {DiscJugglerVersion::k3, false, descriptor, 0, "it gives 0 sessions"},
      {DiscJugglerVersion::k2, false, descriptor, '\xFF', "it gives 255 sessions"},
  };
  for (const auto& each : cases) {
    // The decoy gives the other reading a session count of 7, yet the expected message stays that
    // of the version mark's reading.
    for (const bool decoy : {false, true}) {
      SCOPED_TRACE("version " + std::to_string(static_cast<int>(each.version)) +
                   (each.offset_at_end ? ", offset" : ", size") + ", byte " +
                   std::to_string(each.at) + (decoy ? ", 7 at the other reading's start" : ""));
      DiscJugglerOptions options;
      options.version = each.version;
      options.offset_at_end = each.offset_at_end;
      std::string image = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, MakeIso(20))}}}, options);
      // Checks the sizes that descriptor and other assume before any byte is changed.
      ASSERT_EQ(image.size(), descriptor + other);
      image[each.at] = each.value;
      if (decoy) image[other] = 7;
      EXPECT_EQ(Refusal(image),
                "its descriptor at byte 348160 does not hold together: " + each.problem);
    }
  }
}

// Both helpers take the image by value, so each case edits its own copy.
std::string Erased(std::string image, size_t at, size_t count) { return image.erase(at, count); }

std::string Inserted(std::string image, size_t at, const std::string& bytes) {
  return image.insert(at, bytes);
}

// Track data that does not fill the bytes before the descriptor exactly, or
// whose first sectors are not where the descriptor puts them.
TEST(DiscJugglerImageTest, RefusesTracksThatDoNotAddUp) {
  const std::string iso = MakeIso(20);
  const std::string data_audio = MakeDiscJuggler({{{Track(Wrap::kMode1Raw, iso), Audio(30, 1)}}});
  const size_t end1 = DescriptorStart(data_audio);  // of the track data
  // 150 raw pregap sectors, then 20 data and 30 audio sectors; the audio track has no pregap of
  // its own.
  ASSERT_EQ(end1, 352800u + 50 * 2352);
  const std::string audio_data =
      MakeDiscJuggler({{{Audio(10, 2), Track(Wrap::kMode2Form1Raw, iso)}}});
  const size_t end2 = DescriptorStart(audio_data);
  ASSERT_EQ(end2, 352800u + 30 * 2352);
  const std::string data_data =
      MakeDiscJuggler({{{Track(Wrap::kMode1Raw, iso), Track(Wrap::kMode1Raw, iso)}}});
  const size_t end3 = DescriptorStart(data_data);
  // A sector of 'x' bytes that is appended after a sector is removed, so the total length still
  // adds up and only the moved start is caught.
  const std::string sector(2352, 'x');
  DiscJugglerOptions audio_as_data;
  audio_as_data.mode_bytes = {1};
  std::string mode0 = data_audio;
  // Byte 15 of a raw sector is its header's mode byte, after 12 sync and 3 address bytes; 0 gives
  // track 01's first sector Mode 0.
  mode0[352800 + 15] = 0;
  // Moving 8 bytes from track 02's start to the end keeps the total, so only the sync check at
  // 352800 + 10 * 2352 = 376320 finds it. Removing a data sector makes the first stored sector
  // name address 1.
  const struct {
    const char* name;
    std::string image;
    std::string problem;
  } cases[] = {
      {"the end cut off", Erased(data_audio, end1 - 2352, 2352),
       "its tracks need 2352 bytes more than lie before its descriptor, from track 02 on"},
      {"bytes added at the start", Inserted(data_audio, 0, "12345678"),
       "its tracks end 8 bytes before its descriptor begins; track 01's first sector, at byte "
       "352800 where the descriptor puts it, has no sync pattern, but one lies 8 bytes later: "
       "the data is shifted"},
      {"bytes missing at the start", Erased(data_audio, 0, 8),
       "its tracks need 8 bytes more than lie before its descriptor, from track 02 on; track "
       "01's first sector, at byte 352800 where the descriptor puts it, has no sync pattern, "
       "but one lies 8 bytes earlier: the data is shifted"},
      {"bytes moved from one track to the end",
       Inserted(Erased(audio_data, 352800, 8), end2 - 8, "12345678"),
       "track 02's first sector, at byte 376320 where the descriptor puts it, has no sync "
       "pattern, but one lies 8 bytes earlier: the data is shifted"},
      {"a data sector moved to the end",
       Inserted(Erased(data_data, 352800, 2352), end3 - 2352, sector),
       "track 01's first sector names disc address 1, not 0 as its descriptor gives"},
      {"an audio sector moved to the end",
       Inserted(Erased(audio_data, 352800, 2352), end2 - 2352, sector),
       "track 02's first sector names disc address 11, not 10 as its descriptor gives"},
      {"audio called data", MakeDiscJuggler({{{Audio(10, 3)}}}, audio_as_data),
       "track 01's first sector, at byte 352800 where the descriptor puts it, has no sync "
       "pattern, nor has any sector within two sectors of it"},
      {"a Mode 0 sector", mode0,
       "track 01's first sector, at byte 352800 where the descriptor puts it, has a header that "
       "names no data sector"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(Refusal(each.image), each.problem);
  }
}

// A track's mode byte and its read mode: what no sector has is refused; a
// raw data track's first sector settles Mode 1 or Mode 2.
TEST(DiscJugglerImageTest, TakesTheModeOfRawSectorsFromTheirHeaders) {
  const std::string iso = MakeIso(20);
  DiscJugglerOptions mode1;
  mode1.mode_bytes = {1};
  // A mode byte of 1 on raw Mode 2 sectors: the headers win, and a warning says so.
  const Outcome outcome = Read(MakeDiscJuggler({{{Track(Wrap::kMode2MixedRaw, iso)}}}, mode1));
  ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
  EXPECT_EQ(Tracks(outcome.disc), std::vector<std::string>{"1:1:MODE2/2352:0:20:150:352800"});
  EXPECT_EQ(WarningTexts(outcome.disc),
            std::vector<std::string>{
                "track 01 is Mode 2 by its sectors' headers, not Mode 1 as its block gives"});

  DiscJugglerOptions audio;
  audio.mode_bytes = {0};
  // Where no sector could be stored as the block says, the refusal names the block's mode with the
  // stored size.
  EXPECT_EQ(Refusal(MakeDiscJuggler({{{Track(Wrap::kMode1_2048, iso)}}}, audio)),
            "track 01's block gives it audio sectors of 2048 bytes, which Morvenko cannot read");
  EXPECT_EQ(Refusal(MakeDiscJuggler({{{Track(Wrap::kMode2Form1_2336, iso)}}}, mode1)),
            "track 01's block gives it Mode 1 sectors of 2336 bytes, which Morvenko cannot read");
}

// Each track's ISRC and copy and pre-emphasis bits, where its block gives
// them; bytes that are no ISRC are passed over.
TEST(DiscJugglerImageTest, KeepsIsrcsAndFlags) {
  DiscJugglerOptions options;
  // The second ISRC is all zero bytes and the third holds hyphens, so neither is kept. The data
  // track's control of 4 does not show in its wanted flags.
  options.isrcs = {"USABC1234567", std::string(12, '\0'), "US-ABC-12345"};
  options.controls = {kFlagCopyPermitted | kFlagPreEmphasis, 0, kFlagCopyPermitted};
  const Outcome outcome = Read(MakeDiscJuggler(
      {{{Track(Wrap::kAudio, AudioSectors(10, 1)), Track(Wrap::kAudio, AudioSectors(10, 2)),
         Track(Wrap::kMode1_2048, MakeIso(20))}}},
      options));
  ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
  ASSERT_EQ(outcome.disc.tracks.size(), 3u);
  const std::vector<std::pair<std::string, unsigned>> wanted = {
      {"USABC1234567", kFlagCopyPermitted | kFlagPreEmphasis}, {"", 0}, {"", kFlagCopyPermitted}};
  for (size_t i = 0; i < wanted.size(); ++i) {
    EXPECT_EQ(std::string(outcome.disc.tracks[i].isrc), wanted[i].first) << i;
    EXPECT_EQ(outcome.disc.tracks[i].flags, wanted[i].second) << i;
  }
}

// Start addresses must agree with the tracks' places in the image, and a
// raw data track's first sector must name the address they give it.
TEST(DiscJugglerImageTest, ChecksStartAddressesAgainstTheSectors) {
  const std::string iso = MakeIso(20);
  auto biased = [](std::vector<int64_t> bias) {
    DiscJugglerOptions options;
    options.start_bias = std::move(bias);
    return options;
  };
  const FixtureDisc cd_extra{{{Audio(10, 2), Audio(12, 3)}, {Track(Wrap::kMode2Form1Raw, iso)}}};
  const FixtureDisc data_audio{{{Track(Wrap::kMode1Raw, iso), Audio(5, 4)}}};
  // The bias is added to each stored start, which the fixture writes as address - pregap + 150.
  // Track 01 stores 0 and, biased by -150, is read as starting at -300. Track 02 stores 170, plus
  // 5, and is read at 25. Track 03 stores 11422, minus 11400, and is read at 22 - 150 = -128.
  const struct {
    const char* name;
    FixtureDisc disc;
    DiscJugglerOptions options;
    std::string problem;
  } refused[] = {
      {"addresses counted from LBA 0", data_audio, biased({-150, -150}),
       "its descriptor puts track 01's pregap at disc address -300, not at -150 where the disc "
       "begins"},
      {"a track that does not follow the one before it", data_audio, biased({0, 5}),
       "its descriptor puts track 02's pregap at disc address 25, not at 20 where track 01 ends"},
      {"a second session without the gap before it", cd_extra, biased({0, 0, -11400}),
       "session 2 would start at disc address -128, before session 1 ends at 22"},
      {"a second session's first sector elsewhere", cd_extra, biased({0, 0, 5}),
       "track 03's first sector names disc address 11422, not 11427 as its descriptor gives"},
  };
  for (const auto& each : refused) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(Refusal(MakeDiscJuggler(each.disc, each.options)), each.problem);
  }

  // Start addresses of index 1 rather than of the pregap fit the tracks'
  // places as well.
  const Outcome outcome = Read(MakeDiscJuggler(data_audio, biased({0, -150})));
  ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
  EXPECT_EQ(Tracks(outcome.disc), (std::vector<std::string>{"1:1:MODE1/2352:0:20:150:352800",
                                                            "2:1:AUDIO:20:5:0:399840"}));
  EXPECT_EQ(WarningTexts(outcome.disc),
            std::vector<std::string>{"its descriptor gives each track's index 1 as its start, "
                                     "not its pregap's first sector"});

  // A first track's pregap shorter than 150 sectors puts its index 1
  // before 00:02:00.
  std::string image = MakeDiscJuggler({{{Track(Wrap::kMode1_2048, iso)}}});
  const size_t indexes = DescriptorStart(image) + 16 + 0x30 + 19 + 2;
  // The pregap becomes 100 and the sectors 70, which keeps the length at 170. The pregap still
  // starts at -150, so index 1 falls at -150 + 100 = -50.
  PutLittleEndian(image, indexes, 100, 4);
  PutLittleEndian(image, indexes + 4, 70, 4);
  EXPECT_EQ(Refusal(image), "track 01 would start at disc address -50, before any track can");
}

// A source whose every read delivers no bytes and fails.
class FailingSource : public ByteSource {
 public:
  bool ReadAt(uint64_t, void*, size_t, size_t* delivered) override {
    *delivered = 0;
    return false;
  }
};

TEST(DiscJugglerImageTest, SaysWhenTheImageCannotBeRead) {
  FailingSource source;
  Disc disc;
  std::string problem;
  // A source that cannot be read gives kReadFailed, not a refusal with a problem about the image.
  EXPECT_EQ(ReadDiscJugglerImage(DiscFile{&source, 1000000}, &disc, &problem),
            ReadResult::kReadFailed);
}

}  // namespace

/*
 * Checks the Alcohol descriptor reader against images that MakeAlcohol builds from fixture discs.
 * Most tests build an image, may edit bytes of its .mds or .mdf in place, run
 * ReadAlcoholDescriptor and then AlcoholDisc through ReadImage, and compare the result, problem
 * text, track lines, warnings and track contents with what is expected. The byte offsets these
 * edits use follow the layout MakeAlcohol writes, so they hold only while that layout stays.
 * Further tests cover a data file that is not read, data file names, the address check and failing
 * reads.
 */
#include "disc/alcohol_image.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/alcohol_fixture.h"
#include "disc/byte_order.h"

namespace {

// Holds both steps' results. result starts as kRead and is overwritten by each step that runs, so
// a refusal from either step ends up here along with its problem text.
struct Outcome {
  ReadResult result = ReadResult::kRead;
  AlcoholDescriptor descriptor;
  Disc disc;
  std::string problem;
};

// Both steps, with every file the descriptor names being `mdf`.
Outcome ReadImage(const std::string& mds, const std::string& mdf) {
  Outcome outcome;
  MemorySource mds_source(mds), mdf_source(mdf);
  // This step reads only the .mds. A refusal or failed read returns before any data file is
  // touched, which leaves disc with no tracks.
  outcome.result =
      ReadAlcoholDescriptor(mds_source, mds.size(), &outcome.descriptor, &outcome.problem);
  if (outcome.result != ReadResult::kRead) return outcome;
  // Gives every name the descriptor lists the same bytes, so an image that names several data
  // files still reads from the one .mdf.
  const std::vector<DiscFile> files(outcome.descriptor.file_names.size(),
                                    DiscFile{&mdf_source, mdf.size()});
  outcome.result = AlcoholDisc(outcome.descriptor, files, &outcome.disc, &outcome.problem);
  if (outcome.result == ReadResult::kRead) {
    // Each successful read is also checked so that no track reaches past its file, and this runs
    // for every table case.
    EXPECT_TRUE(TracksLieInTheirFiles(outcome.disc, files));
  }
  return outcome;
}

// One track as "session:number:mode:address:sectors:pregap:offset".
std::vector<std::string> Tracks(const Disc& disc) {
  std::vector<std::string> tracks;
  for (const DiscTrack& track : disc.tracks) {
    // format().name carries a size suffix for sectors that are not 2352 bytes (MODE1/2448). For
    // example, "1:2:MODE1/2352:160:24:150:376320" puts index 1 at LBA 160 and at byte 376320 = (10
    // + 150) × 2352, past track 1 and the stored pregap.
    tracks.push_back(std::to_string(track.session) + ":" + std::to_string(track.number) + ":" +
                     track.format().name + ":" + std::to_string(track.address) + ":" +
                     std::to_string(track.sectors) + ":" + std::to_string(track.pregap) + ":" +
                     std::to_string(track.offset));
  }
  return tracks;
}

// Whether each track's user data (or samples) read from the .mdf at its
// offset are what the fixture put there.
void ExpectContents(const Disc& disc, const std::string& mdf, const FixtureDisc& fixture,
                    const std::string& name) {
  // Flattens the fixture's tracks across sessions, in the same order the reader numbers them.
  std::vector<const FixtureTrack*> tracks;
  for (const FixtureSession& session : fixture.sessions) {
    for (const FixtureTrack& track : session) tracks.push_back(&track);
  }
  // A count mismatch returns from this helper before either list is indexed out of range. The
  // calling loop then goes on to the next shape.
  ASSERT_EQ(disc.tracks.size(), tracks.size()) << name;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    const SectorFormat& format = track.format();
    std::string kept;
    for (uint64_t sector = 0; sector < track.sectors; ++sector) {
      // Per sector, this skips format.data_offset bytes and takes format.kept() bytes, while the
      // stride format.size steps over the rest. With 2448-byte sectors, the 96 sub-channel bytes
      // after each 2352 are never compared.
      kept += mdf.substr(track.offset + sector * format.size + format.data_offset, format.kept());
    }
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the whole byte strings.
    EXPECT_TRUE(kept == tracks[i]->data) << name << ": track " << track.number;
  }
}

// Overwrites count bytes starting at at with value in little-endian order. The string keeps its
// size, so the bytes must already exist.
void Set(std::string& bytes, size_t at, uint64_t value, int count) {
  bytes.replace(at, static_cast<size_t>(count), LittleEndianBytes(value, count));
}

// Data block fields, and the A0-A2 blocks before a session's tracks.
const size_t kMode = 0x00, kSubchannel = 0x01, kControl = 0x02, kPoint = 0x04, kIndex = 0x0C,
             kSize = 0x10, kOffset = 0x28, kNames = 0x30, kNameBlock = 0x34;
// A session's A0, A1 and A2 blocks sit right before its first track block. In kDataThenAudio,
// track_blocks[0] is 352 = 112 + 3 × 0x50, so A1 is at 352 − 240 + 80 = 192. This holds for the
// first session only.
size_t TocBlock(const AlcoholImage& image, int point) {
  return image.track_blocks[0] - 3 * 0x50 + static_cast<size_t>(point - 0xA0) * 0x50;
}
// Reads the index block offset stored at 0x0C of the track's data block: 512 for track 0 of
// kDataThenAudio and 520 for track 1. The index block holds the index 0 length and then the sector
// count, so +4 addresses the count.
size_t IndexBlock(const AlcoholImage& image, size_t track) {
  return static_cast<size_t>(LittleEndian(
      reinterpret_cast<const unsigned char*>(image.mds.data()) + image.track_blocks[track] + kIndex,
      4));
}

const std::string kIso = MakeIso(24);
const std::string kAudio = PatternBytes(10 * 2352, 5);
const std::string kOtherAudio = PatternBytes(10 * 2352, 9);
// The third field is the stored pregap in sectors; these two tracks have none.
const FixtureTrack kRaw{Wrap::kMode1Raw, kIso, 0};
const FixtureTrack kSamples{Wrap::kAudio, kAudio, 0};
const FixtureDisc kDataThenAudio{{{kRaw, kSamples}}};

// change, when set, edits the built image before it is read. warnings lists the disc's warning
// texts in order and is empty when none is expected.
struct Shape {
  const char* name;
  FixtureDisc disc;
  AlcoholOptions options;
  void (*change)(AlcoholImage&);
  std::vector<std::string> tracks;
  std::vector<std::string> warnings;
};

// Leaves version and the file name at their defaults, so every shape names "*.mdf", which
// ReadsEveryShapeOfImage checks.
AlcoholOptions Options(bool subchannel, bool at_index0, bool unstored_first_pregaps) {
  AlcoholOptions options;
  options.subchannel = subchannel;
  options.offset_at_index0 = at_index0;
  options.unstored_first_pregaps = unstored_first_pregaps;
  return options;
}

std::vector<Shape> Shapes() {
  const FixtureTrack other_audio{Wrap::kAudio, kOtherAudio, 0};
  const FixtureTrack audio_after_pregap{Wrap::kAudio, kOtherAudio, 150};
  const FixtureTrack data_after_pregap{Wrap::kMode1Raw, kIso, 150};
  const FixtureDisc audio_then_data_after_pregap{{{kSamples, data_after_pregap}}};
  const FixtureDisc data_then_audio_after_pregap{{{kRaw, audio_after_pregap}}};
  const FixtureDisc audio_with_pregaps{{{kSamples, audio_after_pregap, audio_after_pregap}}};
  // 376320 = 160 × 2352 and 752640 = 320 × 2352. Two shapes share these lines because both
  // readings of the start offsets end at the same tracks.
  const std::vector<std::string> audio_with_pregaps_tracks = {
      "1:1:AUDIO:0:10:0:0", "1:2:AUDIO:160:10:150:376320", "1:3:AUDIO:320:10:150:752640"};
  // Offsets trace the .mdf layout. DataThenAudio's audio starts at 56448 = 24 × 2352, at 58752 =
  // 24 × 2448 with sub-channel, and at 49152 = 24 × 2048 after a cooked track. Sessions follow
  // each other in the .mdf with no gap, so CdExtra's third track sits at 47040 = 20 × 2352 even
  // though its address is 11420.
  return {
      {"RawMode1", {{{kRaw}}}, {}, nullptr, {"1:1:MODE1/2352:0:24:0:0"}, {}},
      {"DataThenAudio",
       kDataThenAudio,
       {},
       nullptr,
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {}},
      {"CdExtra",
       {{{kSamples, other_audio}, {{Wrap::kMode2Form1Raw, kIso, 0}}}},
       {},
       nullptr,
       {"1:1:AUDIO:0:10:0:0", "1:2:AUDIO:10:10:0:23520", "2:3:MODE2/2352:11420:24:0:47040"},
       {}},
      {"Mode2Form2Raw",
       {{{{Wrap::kMode2Form2Raw, kIso, 0}}}},
       {},
       nullptr,
       {"1:1:MODE2/2352:0:24:0:0"},
       {}},
      {"WithSubchannel",
       kDataThenAudio,
       Options(true, false, false),
       nullptr,
       {"1:1:MODE1/2448:0:24:0:0", "1:2:AUDIO/2448:24:10:0:58752"},
       {}},
      {"CdExtraWithSubchannel",
       {{{kSamples}, {{Wrap::kMode2MixedRaw, kIso, 0}}}},
       Options(true, false, false),
       nullptr,
       {"1:1:AUDIO/2448:0:10:0:0", "2:2:MODE2/2448:11410:24:0:24480"},
       {}},
      {"Cooked2048",
       {{{{Wrap::kMode1_2048, kIso, 0}, kSamples}}},
       {},
       nullptr,
       {"1:1:MODE1/2048:0:24:0:0", "1:2:AUDIO:24:10:0:49152"},
       {}},
      {"Mode2In2336",
       {{{{Wrap::kMode2Mixed_2336, kIso, 0}}}},
       {},
       nullptr,
       {"1:1:MODE2/2336:0:24:0:0"},
       {}},
      {"DataPregapOffsetAtIndex1",
       audio_then_data_after_pregap,
       {},
       nullptr,
       {"1:1:AUDIO:0:10:0:0", "1:2:MODE1/2352:160:24:150:376320"},
       {}},
      {"DataPregapOffsetAtIndex0",
       audio_then_data_after_pregap,
       Options(false, true, false),
       nullptr,
       {"1:1:AUDIO:0:10:0:0", "1:2:MODE1/2352:160:24:150:376320"},
       {}},
      {"AudioPregapOffsetAtIndex1",
       data_then_audio_after_pregap,
       {},
       nullptr,
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:174:10:150:409248"},
       {}},
      {"AudioPregapOffsetAtIndex0",
       data_then_audio_after_pregap,
       Options(false, true, false),
       nullptr,
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:174:10:150:409248"},
       {}},
      {"AudioPregapsWithSubchannelAtIndex0",
       audio_with_pregaps,
       Options(true, true, false),
       nullptr,
       {"1:1:AUDIO/2448:0:10:0:0", "1:2:AUDIO/2448:160:10:150:391680",
        "1:3:AUDIO/2448:320:10:150:783360"},
       {}},
      {"UnstoredFirstPregap",
       data_then_audio_after_pregap,
       Options(false, false, true),
       nullptr,
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:174:10:150:409248"},
       {}},
      // Only the start offsets that name a stored pregap's first sector
      // make the tracks fill the .mdf.
      {"UnstoredFirstPregapAudioAtIndex0",
       audio_with_pregaps,
       Options(false, true, true),
       nullptr,
       audio_with_pregaps_tracks,
       {}},
      // Here both readings fill the .mdf: the first track could have its
      // pregap stored, the last none.
      {"UnstoredFirstPregapAudioAtIndex1",
       audio_with_pregaps,
       Options(false, false, true),
       nullptr,
       audio_with_pregaps_tracks,
       {"the start offsets of tracks 01 and 02 may point at index 0 or at index 1: neither the "
        "sectors nor the sizes tell; index 1 is taken"}},
      {"WithoutIndexBlocks",
       {{{kRaw, kSamples}, {{Wrap::kMode1Raw, kIso, 0}}}},
       {},
       [](AlcoholImage& image) {
         // Zeroing every index block offset leaves no index blocks to read. The expected lengths,
         // addresses and offsets are still the ones the index blocks would have given.
         for (size_t block : image.track_blocks) Set(image.mds, block + kIndex, 0, 4);
       },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448", "2:3:MODE1/2352:11434:24:0:79968"},
       {}},
      {"ControlInTheOtherNibble",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) {
         // Moves the data bit into the high nibble: 0x41 instead of 0x14 for the data track, and
         // 0x01 instead of 0x10 for audio. The same tracks are expected, with no warning.
         image.mds[image.track_blocks[0] + kControl] = 0x41;
         image.mds[image.track_blocks[1] + kControl] = 0x01;
       },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {}},
      {"ModeNibbleDisagrees",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { image.mds[image.track_blocks[0] + kMode] = 0x0B; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"track 01 is read as Mode 1 by its first sector, though its .mds mode says Mode 2"}},
      {"DataBitClear",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { image.mds[image.track_blocks[0] + kControl] = 0x10; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"track 01 is read as Mode 1 by its first sector, though its .mds control bits say audio"}},
      {"AudioCalledMode1ByItsMode",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { image.mds[image.track_blocks[1] + kMode] = 0x0A; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"track 02 is read as audio by its first sector, though its .mds mode says Mode 1"}},
      {"SubchannelNotGiven",
       kDataThenAudio,
       Options(true, false, false),
       [](AlcoholImage& image) { image.mds[image.track_blocks[0] + kSubchannel] = 0; },
       {"1:1:MODE1/2448:0:24:0:0", "1:2:AUDIO/2448:24:10:0:58752"},
       {"track 01's sectors lie 2448 bytes apart by their headers, not 2352 as its .mds gives; "
        "the headers are taken"}},
      {"SubchannelGivenWithout",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { image.mds[image.track_blocks[0] + kSubchannel] = 8; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"track 01's sectors lie 2352 bytes apart by their headers, not 2448 as its .mds gives; "
        "the headers are taken"}},
      {"TocListsOtherTracks",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { image.mds[TocBlock(image, 0xA1) + 9] = 3; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"its session 1 lists other first and last tracks than track 01 and track 02, which its "
        "data blocks give"}},
      {"LeadOutElsewhere",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { ++image.mds[TocBlock(image, 0xA2) + 11]; },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"its session 1's lead-out is not where its last track ends (LBA 34); the track's own "
        "length is taken"}},
      {"SessionNumberedOtherwise",
       kDataThenAudio,
       {},
       [](AlcoholImage& image) { Set(image.mds, 0x58 + 0x08, 2, 2); },
       {"1:1:MODE1/2352:0:24:0:0", "1:2:AUDIO:24:10:0:56448"},
       {"its session block 1 calls itself session 2"}},
  };
}

// An ASSERT failure ends the whole test, so shapes after the first one that fails to read go
// unchecked.
TEST(AlcoholImageTest, ReadsEveryShapeOfImage) {
  for (const Shape& shape : Shapes()) {
    AlcoholImage image = MakeAlcohol(shape.disc, shape.options);
    if (shape.change != nullptr) shape.change(image);
    const Outcome outcome = ReadImage(image.mds, image.mdf);
    ASSERT_EQ(outcome.result, ReadResult::kRead) << shape.name << ": " << outcome.problem;
    EXPECT_EQ(outcome.descriptor.file_names, std::vector<std::string>{"*.mdf"}) << shape.name;
    EXPECT_EQ(Tracks(outcome.disc), shape.tracks) << shape.name;
    EXPECT_EQ(WarningTexts(outcome.disc), shape.warnings) << shape.name;
    ExpectContents(outcome.disc, image.mdf, shape.disc, shape.name);
  }
}

// The image's own sectors settle where a track starts: a descriptor whose
// start address a raw track's first sector does not name leaves the track
// at its start offset, for the conversion's address check to see.
TEST(AlcoholImageTest, AStartAddressThatNoSectorNamesKeepsTheStartOffset) {
  // Track 2 is Mode 1 with a 150-sector stored pregap. Its index 1 is at LBA 160, and the address
  // field at 0x24 of its data block is overwritten from 160 to 165.
  AlcoholImage image = MakeAlcohol({{{kSamples, {Wrap::kMode1Raw, kIso, 150}}}});
  Set(image.mds, image.track_blocks[1] + 0x24, 165, 4);
  const Outcome outcome = ReadImage(image.mds, image.mdf);
  ASSERT_EQ(outcome.result, ReadResult::kRead) << outcome.problem;
  // The reader keeps the descriptor's 165 and the offset 376320 = 160 × 2352.
  EXPECT_EQ(Tracks(outcome.disc),
            (std::vector<std::string>{"1:1:AUDIO:0:10:0:0", "1:2:MODE1/2352:165:24:150:376320"}));
  Disc disc = outcome.disc;
  MemorySource mdf(image.mdf);
  // ConfirmAddresses reads the .mdf sectors and sets the address to 160, the one track 2's first
  // sector names.
  ASSERT_TRUE(ConfirmAddresses(disc, {DiscFile{&mdf, image.mdf.size()}}));
  EXPECT_EQ(disc.tracks[1].address, 160);
}

// A data file that is not read leaves its tracks without bytes, their modes
// as the descriptor gives them.
TEST(AlcoholImageTest, TracksOfAFileNotReadAreUnavailable) {
  // Sub-channel is on, so the 2448-byte modes expected below can only come from the descriptor's
  // own flags.
  const AlcoholImage image = MakeAlcohol(kDataThenAudio, Options(true, false, false));
  MemorySource mds(image.mds);
  AlcoholDescriptor descriptor;
  std::string problem;
  ASSERT_EQ(ReadAlcoholDescriptor(mds, image.mds.size(), &descriptor, &problem), ReadResult::kRead);
  Disc disc;
  // A null source with size 0 stands for a file that was not read. The step still succeeds, and
  // its tracks report unavailable.
  ASSERT_EQ(AlcoholDisc(descriptor, {DiscFile{nullptr, 0}}, &disc, &problem), ReadResult::kRead)
      << problem;
  ASSERT_EQ(disc.tracks.size(), 2u);
  EXPECT_FALSE(disc.tracks[0].available());
  EXPECT_FALSE(disc.tracks[1].available());
  EXPECT_EQ(disc.tracks[0].mode, TrackMode::kMode1_2448);
  EXPECT_EQ(disc.tracks[1].mode, TrackMode::kAudio_2448);
}

// spoil damages a copy of the image, and problem is the exact refusal text expected.
struct Damage {
  const char* name;
  void (*spoil)(AlcoholImage&);
  const char* problem;
};

// Offsets assume the 550-byte .mds that MakeAlcohol(kDataThenAudio) writes. The header is 0–87,
// with the version at 0x10, the session count at 0x14 and the session-block offset at 0x50. One
// session block sits at 88, with its data-block offset at 0x58 + 0x14. Five data blocks fill
// 112–511, the index blocks are at 512 and 520, and the name block is at 528 with its width byte
// at 532. The name "*.mdf" plus its terminator fills 544–549.
const Damage kDamages[] = {
    {"NoMagic", [](AlcoholImage& image) { image.mds[15] = 'X'; },
     "it does not start with \"MEDIA DESCRIPTOR\": it is no Alcohol descriptor"},
    {"DataFileGivenAsDescriptor", [](AlcoholImage& image) { image.mds = image.mdf; },
     "it does not start with \"MEDIA DESCRIPTOR\": it is no Alcohol descriptor"},
    {"Empty", [](AlcoholImage& image) { image.mds.clear(); },
     "it does not start with \"MEDIA DESCRIPTOR\": it is no Alcohol descriptor"},
    {"Version2", [](AlcoholImage& image) { image.mds[0x10] = 2; },
     "it is a version 2 descriptor, which Morvenko cannot read"},
    {"HeaderCutShort", [](AlcoholImage& image) { image.mds.resize(0x40); },
     "its header ends after 64 bytes"},
    {"NoSession", [](AlcoholImage& image) { Set(image.mds, 0x14, 0, 2); },
     "its header gives no session"},
    {"TooManySessions", [](AlcoholImage& image) { Set(image.mds, 0x14, 100, 2); },
     "its header gives 100 sessions; a CD holds at most 99"},
    {"SessionBlocksPastTheEnd", [](AlcoholImage& image) { Set(image.mds, 0x50, 540, 4); },
     "its session blocks at byte 540 would run past its end at byte 550"},
    {"SessionBlocksInTheHeader", [](AlcoholImage& image) { Set(image.mds, 0x50, 0, 4); },
     "its session blocks would lie at byte 0, inside its header"},
    {"DataBlocksPastTheEnd", [](AlcoholImage& image) { Set(image.mds, 0x58 + 0x14, 65536, 4); },
     "its data blocks of session 1 at byte 65536 would run past its end at byte 550"},
    {"IndexBlockPastTheEnd",
     [](AlcoholImage& image) { Set(image.mds, image.track_blocks[1] + kIndex, 548, 4); },
     "its index block of track 02 at byte 548 would run past its end at byte 550"},
    {"FileNameBlockPastTheEnd",
     [](AlcoholImage& image) { Set(image.mds, image.track_blocks[0] + kNameBlock, 4000, 4); },
     "its file name block of track 01 at byte 4000 would run past its end at byte 550"},
    {"NameWithoutEnd", [](AlcoholImage& image) { image.mds.pop_back(); },
     "its file name of track 01 at byte 544 does not end before the descriptor does"},
    {"EmptyName", [](AlcoholImage& image) { image.mds[544] = '\0'; },
     "its file name of track 01 is empty"},
    {"UnknownCharacterWidth", [](AlcoholImage& image) { image.mds[528 + 4] = 7; },
     "its file name block of track 01 gives a character width it does not know (7)"},
    {"CharacterWidthWithItsTopBit",
     [](AlcoholImage& image) { image.mds[528 + 4] = static_cast<char>(0x80); },
     "its file name block of track 01 gives a character width it does not know (128)"},
    {"TrackInTwoFiles",
     [](AlcoholImage& image) { Set(image.mds, image.track_blocks[0] + kNames, 2, 4); },
     "it keeps track 01 in 2 data files, which Morvenko cannot read"},
    {"TrackNumbersGoDown",
     [](AlcoholImage& image) { image.mds[image.track_blocks[1] + kPoint] = 1; },
     "its data blocks give track 01 after track 01"},
    {"NoTrack",
     [](AlcoholImage& image) {
       // Every track block gets point 0xB0, which is no track number, leaving only the A0–A2
       // blocks.
       for (size_t block : image.track_blocks) image.mds[block + kPoint] = static_cast<char>(0xB0);
     },
     "it gives no track"},
    {"TracksOverlapOnTheDisc",
     [](AlcoholImage& image) { Set(image.mds, IndexBlock(image, 0) + 4, 25, 4); },
     "its track 01 and track 02 overlap by 1 sector on the disc"},
    {"PregapOverlapsOnTheDisc",
     [](AlcoholImage& image) { Set(image.mds, IndexBlock(image, 1), 150, 4); },
     "its track 01 and track 02 overlap by 150 sectors on the disc"},
    {"NoSectors", [](AlcoholImage& image) { Set(image.mds, IndexBlock(image, 1) + 4, 0, 4); },
     "it gives track 02 no sectors"},
    {"TrackPastTheMdf", [](AlcoholImage& image) { image.mdf.resize(image.mdf.size() - 2000); },
     "its .mds gives track 02 1 sector more than the .mdf holds"},
    {"TrackStartPastTheMdf",
     [](AlcoholImage& image) {
       // Moves track 2's start to 100 bytes past the end of the 79968-byte .mdf (56448 + 23520).
       Set(image.mds, image.track_blocks[1] + kOffset, image.mdf.size() + 100, 8);
     },
     "its .mds puts track 02 at byte 80068, 100 bytes past the end of the .mdf"},
    {"TracksShareBytes",
     [](AlcoholImage& image) { Set(image.mds, image.track_blocks[1] + kOffset, 23 * 2352, 8); },
     "its .mds makes track 01 and track 02 share 2352 bytes of the .mdf"},
    {"DataWithoutADataSector",
     [](AlcoholImage& image) {
       // Unlike AudioCalledMode1ByItsMode, which changes only the mode and gets a warning, this
       // sets both the mode and the control bits to call the audio track Mode 1. The expected
       // outcome is a refusal.
       image.mds[image.track_blocks[1] + kMode] = 0x0A;
       image.mds[image.track_blocks[1] + kControl] = 0x14;
     },
     "its .mds calls track 02 Mode 1, but its first sector is no data sector"},
    {"AudioIn2048ByteSectors",
     [](AlcoholImage& image) {
       // Keeps the audio track's stored bytes but gives it 2048-byte sectors under an audio mode.
       image.mds[image.track_blocks[0] + kMode] = 0x09;
       Set(image.mds, image.track_blocks[0] + kSize, 2048, 2);
     },
     "its .mds calls track 01 audio, but gives it sectors of 2048 bytes"},
    {"UnknownSectorSize",
     [](AlcoholImage& image) { Set(image.mds, image.track_blocks[0] + kSize, 2340, 2); },
     "its .mds gives track 01 sectors of 2340 bytes"},
    {"SubchannelAfterCookedSectors",
     [](AlcoholImage& image) {
       // Cooked 2048-byte sectors together with the sub-channel flag 8.
       Set(image.mds, image.track_blocks[0] + kSize, 2048, 2);
       image.mds[image.track_blocks[0] + kSubchannel] = 8;
     },
     "its .mds gives track 01 sub-channel bytes after sectors of 2048 bytes, which Morvenko "
     "cannot read"},
};

TEST(AlcoholImageTest, RefusesWhatDoesNotHoldTogether) {
  const AlcoholImage made = MakeAlcohol(kDataThenAudio);
  // The kDamages offsets depend on this size. For example, TrackPastTheMdf cuts 2000 bytes from
  // 79968, leaving track 2 with 21520 bytes, which is 9 whole 2352-byte sectors instead of 10.
  // TracksShareBytes puts track 2 at 54096 = 23 × 2352, on track 1's last sector.
  ASSERT_EQ(made.mds.size(), 550u);
  for (const Damage& damage : kDamages) {
    // Copies made, so each damage starts from an unspoiled image.
    AlcoholImage image = made;
    damage.spoil(image);
    const Outcome outcome = ReadImage(image.mds, image.mdf);
    EXPECT_EQ(outcome.result, ReadResult::kRefused) << damage.name;
    EXPECT_EQ(outcome.problem, damage.problem) << damage.name;
    // A refusal leaves no tracks behind.
    EXPECT_TRUE(outcome.disc.tracks.empty()) << damage.name;
  }
}

// Unlike Version2 in the table, which patches the byte at 0x10 afterwards, this builds the image
// with that version from the start.
TEST(AlcoholImageTest, RefusesAVersion2DescriptorByName) {
  AlcoholOptions options;
  options.version = 2;
  const AlcoholImage image = MakeAlcohol(kDataThenAudio, options);
  const Outcome outcome = ReadImage(image.mds, image.mdf);
  EXPECT_EQ(outcome.result, ReadResult::kRefused);
  EXPECT_EQ(outcome.problem, "it is a version 2 descriptor, which Morvenko cannot read");
}

// Names in 8-bit characters are kept as they are, 16-bit ones become
// UTF-8; each file is named once, in the order the tracks first use it.
TEST(AlcoholImageTest, GivesTheNamesOfTheDataFiles) {
  // Three tracks, so TwoFiles can give the middle one its own name block.
  const FixtureDisc three{{{kRaw, kSamples, kSamples}}};
  // In WideHalfAPair the wide "ab" ends with 'a', 'b' and a 2-byte terminator, so size() − 6 is
  // 'a'. A lone high surrogate 0xD800 there is expected to become U+FFFD (EF BF BD) followed by
  // "b". In Wide, the emoji is written as a surrogate pair and must come back as its UTF-8 form.
  const struct {
    const char* name;
    bool wide;
    std::string file_name;
    void (*change)(AlcoholImage&);
    std::vector<std::string> names;
    std::vector<int> files;
  } cases[] = {
      {"Narrow", false, "disc \xE9.mdf", nullptr, {"disc \xE9.mdf"}, {0, 0, 0}},
      {"Wide", true, "Ünïcödé 😀.mdf", nullptr, {"Ünïcödé 😀.mdf"}, {0, 0, 0}},
      {"WideHalfAPair",
       true,
       "ab",
       [](AlcoholImage& image) { Set(image.mds, image.mds.size() - 6, 0xD800, 2); },
       {"\xEF\xBF\xBD"
        "b"},
       {0, 0, 0}},
      {"TwoFiles",
       false,
       "*.mdf",
       [](AlcoholImage& image) {
         // Appends a 16-byte name block at the old end: its name offset block + 16, twelve zero
         // bytes (the width byte 0 among them), then "other.mdf" with its terminator.
         const size_t block = image.mds.size();
         image.mds += LittleEndianBytes(block + 16, 4) + std::string(12, '\0') + "other.mdf" + '\0';
         // Only track 2 points at the new block, so the names come out as "*.mdf" and then
         // "other.mdf", and the tracks use files 0, 1 and 0.
         Set(image.mds, image.track_blocks[1] + kNameBlock, block, 4);
       },
       {"*.mdf", "other.mdf"},
       {0, 1, 0}},
  };
  for (const auto& c : cases) {
    AlcoholOptions options;
    options.wide_names = c.wide;
    options.file_name = c.file_name;
    AlcoholImage image = MakeAlcohol(three, options);
    if (c.change != nullptr) c.change(image);
    MemorySource mds(image.mds);
    AlcoholDescriptor descriptor;
    std::string problem;
    ASSERT_EQ(ReadAlcoholDescriptor(mds, image.mds.size(), &descriptor, &problem),
              ReadResult::kRead)
        << c.name << ": " << problem;
    EXPECT_EQ(descriptor.file_names, c.names) << c.name;
    std::vector<int> files;
    // track.file indexes descriptor.file_names.
    for (const AlcoholTrack& track : descriptor.tracks) files.push_back(track.file);
    EXPECT_EQ(files, c.files) << c.name;
  }
}

TEST(AlcoholImageTest, ADataFileNameMeansTheDescriptorsOwnNameOrItself) {
  const struct {
    const char* written;
    const char* mds;
    const char* meant;
  } cases[] = {
      {"*.mdf", "disc.mds", "disc.mdf"},
      {"*.mdf", "C:\\images\\my.disc.MDS", "C:\\images\\my.disc.mdf"},
      {"*.md1", "/home/me/disc.mds", "/home/me/disc.md1"},
      {"other.mdf", "disc.mds", "other.mdf"},
      {"D:\\kept\\as.mdf", "disc.mds", "D:\\kept\\as.mdf"},
      {"*", "disc.mds", "*"},
      {"*.x\\y.mdf", "disc.mds", "*.x\\y.mdf"},
  };
  // The cases expect a name of "*." plus an extension to take the descriptor's path and stem with
  // that extension, whatever the case of the descriptor's own extension. For example, "*.mdf" with
  // C:\images\my.disc.MDS gives C:\images\my.disc.mdf. A bare "*", a name whose rest holds a
  // backslash, and an ordinary name are kept as written.
  for (const auto& c : cases) {
    EXPECT_EQ(AlcoholDataFileName(c.written, c.mds), c.meant) << c.written << " " << c.mds;
  }
}

// A source whose reads fail from `failing_from` on.
class FailingSource : public ByteSource {
 public:
  FailingSource(const std::string& bytes, uint64_t failing_from)
      : source_(bytes), failing_from_(failing_from) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    // A read fails when any byte of it lies at or past failing_from. With 530, reading 8 bytes at
    // 528 fails, while reading 1 byte at 529 succeeds.
    if (offset + count > failing_from_) return false;
    return source_.ReadAt(offset, buffer, count, delivered);
  }

 private:
  MemorySource source_;
  uint64_t failing_from_;
};

TEST(AlcoholImageTest, SaysWhenAReadFails) {
  const AlcoholImage image = MakeAlcohol(kDataThenAudio);
  // 0 fails the first header read, 0x60 lies inside the session block at 88–111, and 530 lies
  // inside the name block at 528–543. Each must report kReadFailed rather than a refusal.
  for (uint64_t failing_from : {uint64_t{0}, uint64_t{0x60}, uint64_t{530}}) {
    FailingSource mds(image.mds, failing_from);
    AlcoholDescriptor descriptor;
    std::string problem;
    EXPECT_EQ(ReadAlcoholDescriptor(mds, image.mds.size(), &descriptor, &problem),
              ReadResult::kReadFailed)
        << failing_from;
  }
  MemorySource mds(image.mds);
  AlcoholDescriptor descriptor;
  std::string problem;
  ASSERT_EQ(ReadAlcoholDescriptor(mds, image.mds.size(), &descriptor, &problem), ReadResult::kRead);
  // 0 fails the first .mdf read, 2362 lies in track 1's second sector, and 56448 = 24 × 2352 is
  // where track 2 begins. The last expectation therefore needs the disc step to read some of track
  // 2.
  for (uint64_t failing_from : {uint64_t{0}, uint64_t{2352 + 10}, uint64_t{24 * 2352}}) {
    FailingSource mdf(image.mdf, failing_from);
    Disc disc;
    EXPECT_EQ(AlcoholDisc(descriptor, {DiscFile{&mdf, image.mdf.size()}}, &disc, &problem),
              ReadResult::kReadFailed)
        << failing_from;
    // A failed read leaves the disc with no tracks.
    EXPECT_TRUE(disc.tracks.empty());
  }
}

}  // namespace

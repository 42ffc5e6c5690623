#include "disc/disc_iso.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"

namespace {

DiscTrack Track(int number, int session, TrackMode mode, int64_t address, uint64_t sectors) {
  DiscTrack track;
  track.number = number;
  track.session = session;
  track.mode = mode;
  track.address = address;
  track.sectors = sectors;
  return track;
}

const TrackMode kData = TrackMode::kMode1_2048;
const TrackMode kAudio = TrackMode::kAudio;

// Which tracks make the ISO, where it starts on the disc and whose volume
// descriptors it opens with.
TEST(PlanIsoTest, OneIsoOfTheDataTracksByDiscAddress) {
  const struct {
    const char* name;
    std::vector<DiscTrack> tracks;
    std::vector<size_t> iso_tracks;
    int64_t first, end, descriptors_at;
    int sessions;
    bool rewrites;
  } cases[] = {
      {"DataThenAudio",
       {Track(1, 1, kData, 0, 100), Track(2, 1, kAudio, 250, 50)},
       {0},
       0,
       100,
       16,
       1,
       false},
      {"CdExtra",
       {Track(1, 1, kAudio, 0, 30), Track(2, 1, kAudio, 30, 20), Track(3, 2, kData, 11450, 40)},
       {2},
       11450,
       11490,
       11466,
       1,
       true},
      {"TwoDataSessions",
       {Track(1, 1, kData, 0, 100), Track(2, 2, kData, 11500, 60)},
       {0, 1},
       0,
       11560,
       11516,
       2,
       true},
      {"TwoDataTracksInOneSession",
       {Track(1, 1, kData, 0, 100), Track(2, 1, kData, 250, 60)},
       {0, 1},
       0,
       310,
       16,
       1,
       false},
  };
  for (const auto& c : cases) {
    Disc disc;
    disc.tracks = c.tracks;
    IsoLayout layout;
    std::string problem;
    ASSERT_TRUE(PlanIso(disc, &layout, &problem)) << c.name << ": " << problem;
    EXPECT_EQ(layout.tracks, c.iso_tracks) << c.name;
    EXPECT_EQ(layout.first, c.first) << c.name;
    EXPECT_EQ(layout.end, c.end) << c.name;
    EXPECT_EQ(layout.descriptors_at, c.descriptors_at) << c.name;
    EXPECT_EQ(layout.sessions, c.sessions) << c.name;
    EXPECT_EQ(layout.Rewrites(), c.rewrites) << c.name;
  }
}

TEST(PlanIsoTest, RefusesWhatNoDiscHolds) {
  const struct {
    std::vector<DiscTrack> tracks;
    std::string problem;
  } cases[] = {
      {{Track(1, 1, kAudio, 0, 30)}, "it holds no data track"},
      {{Track(1, 1, kData, 0, 100), Track(2, 1, kData, 90, 60)},
       "track 01 and track 02 overlap on the disc"},
      {{Track(1, 1, kData, -150, 100)}, "track 01 starts before the disc's first sector"},
  };
  for (const auto& c : cases) {
    Disc disc;
    disc.tracks = c.tracks;
    IsoLayout layout;
    std::string problem;
    EXPECT_FALSE(PlanIso(disc, &layout, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

// A raw data sector names its own address: where the image says another,
// the sectors win, and that is said.
TEST(ConfirmAddressesTest, TheSectorsHeadersWin) {
  const std::string sectors = WrapSectors(MakeIso(20), Wrap::kMode1Raw, 13350);
  MemorySource bytes(sectors);
  const std::vector<DiscFile> files = {{&bytes, sectors.size()}};
  Disc disc;
  disc.tracks = {Track(1, 1, TrackMode::kMode1_2352, 13350, 20),
                 Track(2, 1, TrackMode::kMode1_2352, 100, 20)};
  ASSERT_TRUE(ConfirmAddresses(disc, files));
  EXPECT_EQ(disc.tracks[0].address, 13350);
  EXPECT_EQ(disc.tracks[1].address, 13350);
  EXPECT_EQ(WarningTexts(disc),
            std::vector<std::string>{"track 02 starts at disc address 13350 by its sectors' "
                                     "headers, not 100 as the image gives; the headers are taken"});
}

// A disc of two data sessions whose second names a file of the first: its
// ISO is the second session's view laid out anew where the walk of its file
// system finds all that it holds, and keeps the disc addresses where not.
TEST(PlanRewriteTest, CompactWhereTheWalkIsWhole) {
  const uint32_t at = 11440;  // the second session's disc address: 40 blocks, the gap
  const struct {
    const char* name;
    uint32_t file_extent;     // where the second session's root says its file lies
    const char* beside;       // the identifier of a descriptor after the root directory
    uint64_t compact_blocks;  // 0: by disc address
  } cases[] = {
      // The system area and descriptors, the root, the file's 2 blocks.
      {"Compact", 20, "", 21},
      {"UdfBeside", 20, "NSR02", 0},
      {"FileOutsideTheDisc", at + 60, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = MakeIso(40);
    std::string second = MakeIso(40, at);
    std::string root = second.substr(18 * 2048, 2048);
    const std::string file = DirectoryRecord("FILE.;1", c.file_extent, 4096, false);
    const size_t records = 2 * 34;  // "." and ".."
    root.replace(records, file.size(), file);
    second.replace(18 * 2048, 2048, root);
    second.replace(20 * 2048 + 1, 5, c.beside);
    MemorySource first_bytes(first), second_bytes(second);
    const std::vector<DiscFile> files = {{&first_bytes, first.size()},
                                         {&second_bytes, second.size()}};
    Disc disc;
    disc.tracks = {Track(1, 1, kData, 0, 40), Track(2, 2, kData, at, 40)};
    disc.tracks[1].file = 1;
    IsoLayout layout;
    std::string problem;
    ASSERT_TRUE(PlanIso(disc, &layout, &problem)) << problem;
    DiscBlocks blocks(disc, files);
    IsoRewrite rewrite;
    ASSERT_TRUE(PlanRewrite(blocks, layout, &rewrite));
    EXPECT_TRUE(rewrite.found);
    EXPECT_EQ(rewrite.compact ? rewrite.Blocks() : 0, c.compact_blocks);
    if (!rewrite.compact) {
      // The second session's descriptors at block 16, nothing else changed.
      ASSERT_EQ(rewrite.blocks.size(), 2u);
      EXPECT_EQ(rewrite.blocks[0].block, 16);
      EXPECT_EQ(rewrite.blocks[0].address, at + 16);
      continue;
    }
    // Its system area and descriptors, root and file, and where each went:
    // the file's extent and the root's, both byte orders, moved by one map.
    ASSERT_EQ(rewrite.runs.size(), 2u);
    EXPECT_EQ(rewrite.runs[0].address, at);
    EXPECT_EQ(rewrite.runs[0].blocks, 19u);
    EXPECT_EQ(rewrite.runs[1].address, 20);
    EXPECT_EQ(rewrite.runs[1].blocks, 2u);
    std::string moved_root;
    for (const RewrittenBlock& block : rewrite.blocks) {
      if (block.address == at + 18) moved_root = block.bytes;
    }
    ASSERT_EQ(moved_root.size(), 2048u);
    EXPECT_EQ(moved_root.substr(records, 33),
              DirectoryRecord("FILE.;1", 19, 4096, false).substr(0, 33));
    EXPECT_EQ(moved_root.substr(0, 33),
              DirectoryRecord(std::string(1, '\0'), 18, 2048, true).substr(0, 33));
  }
}

}  // namespace

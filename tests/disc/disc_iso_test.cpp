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
    bool rewrites;
  } cases[] = {
      {"DataThenAudio",
       {Track(1, 1, kData, 0, 100), Track(2, 1, kAudio, 250, 50)},
       {0},
       0,
       100,
       16,
       false},
      {"CdExtra",
       {Track(1, 1, kAudio, 0, 30), Track(2, 1, kAudio, 30, 20), Track(3, 2, kData, 11450, 40)},
       {2},
       11450,
       11490,
       11466,
       true},
      {"TwoDataSessions",
       {Track(1, 1, kData, 0, 100), Track(2, 2, kData, 11500, 60)},
       {0, 1},
       0,
       11560,
       11516,
       true},
      {"TwoDataTracksInOneSession",
       {Track(1, 1, kData, 0, 100), Track(2, 1, kData, 250, 60)},
       {0, 1},
       0,
       310,
       16,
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

}  // namespace

#include "outputs/output_plan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"

namespace {

const TrackMode kData = TrackMode::kMode1_2352;
const TrackMode kAudio = TrackMode::kAudio;

// An output as "kind path [tracks]", to compare plans at a glance.
std::vector<std::string> Described(const std::vector<PlannedOutput>& outputs) {
  std::vector<std::string> described;
  for (const PlannedOutput& output : outputs) {
    std::string line = (output.kind == OutputKind::kIso ? "iso " : "wav ") + output.path + " [";
    for (size_t i = 0; i < output.tracks.size(); ++i) {
      line += (i == 0 ? "" : " ") + std::to_string(output.tracks[i]);
    }
    described.push_back(line + "]");
  }
  return described;
}

// What each shape of disc becomes, by bin2ISO's rule and by the window's.
TEST(OutputPlanTest, EachShapeOfDiscGetsItsOutputs) {
  DiscTrack unread = Track(2, kAudio, 1000, 0);
  unread.file = kNoFile;
  DiscTrack empty = Track(1, TrackMode::kMode1_2048, 0, 0);
  const struct {
    const char* name;
    std::vector<DiscTrack> tracks;
    std::vector<std::string> tool;    // bin2ISO: WAV files beside the ISO
    std::vector<std::string> window;  // the window: the ISO alone
  } cases[] = {
      {"one data track", {Track(1, kData, 0, 100)}, {"iso d [0]"}, {"iso d [0]"}},
      {"data then audio",
       {Track(1, kData, 0, 100), Track(2, kAudio, 250, 50), Track(3, kAudio, 300, 50)},
       {"iso d-01 [0]", "wav d-02 [1]", "wav d-03 [2]"},
       {"iso d [0]"}},
      // A CD-Extra disc: audio, then the data session at its disc address.
      {"audio first",
       {Track(1, kAudio, 0, 100), Track(2, kAudio, 100, 50), Track(3, kData, 11550, 200, 2)},
       {"wav d-01 [0]", "wav d-02 [1]", "iso d-03 [2]"},
       {"iso d [2]"}},
      {"two data sessions",
       {Track(1, kData, 0, 100), Track(2, kData, 11500, 100, 2)},
       {"iso d [0 1]"},
       {"iso d [0 1]"}},
      // A Video CD's file system points into its MPEG tracks: one ISO.
      {"video cd",
       {Track(1, TrackMode::kMode2_2352, 0, 300), Track(2, TrackMode::kMode2_2352, 450, 900)},
       {"iso d [0 1]"},
       {"iso d [0 1]"}},
      {"audio only",
       {Track(1, kAudio, 0, 100), Track(2, kAudio, 100, 50)},
       {"wav d-01 [0]", "wav d-02 [1]"},
       {}},
      {"one audio track", {Track(1, kAudio, 0, 100)}, {"wav d [0]"}, {}},
      // Names count every track, whatever is left out.
      {"audio in a file not read",
       {Track(1, kData, 0, 100), unread},
       {"iso d-01 [0]"},
       {"iso d [0]"}},
      // An NRG image without a table and without track data.
      {"empty data track", {empty}, {"iso d [0]"}, {"iso d [0]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Disc disc;
    disc.tracks = c.tracks;
    for (const bool wav : {true, false}) {
      OutputPolicy policy;
      policy.base = "d";
      policy.wav = wav;
      std::vector<PlannedOutput> outputs;
      std::string problem;
      ASSERT_TRUE(PlanOutputs(disc, policy, &outputs, &problem)) << problem;
      std::vector<std::string> expected;
      for (const std::string& output : wav ? c.tool : c.window) {
        const size_t space = output.find(' ', 4);
        expected.push_back(output.substr(0, space) + (output[0] == 'i' ? ".iso" : ".wav") +
                           output.substr(space));
      }
      EXPECT_EQ(Described(outputs), expected) << (wav ? "bin2ISO" : "window");
    }
  }
}

TEST(OutputPlanTest, DataTracksThatCannotMakeOneIsoAreRefused) {
  const struct {
    std::vector<DiscTrack> tracks;
    std::string problem;
  } cases[] = {
      {{Track(1, kData, 0, 100), Track(2, kData, 50, 100)},
       "track 01 and track 02 overlap on the disc"},
      {{Track(1, kData, -10, 100)}, "track 01 starts before the disc's first sector"},
  };
  for (const auto& c : cases) {
    Disc disc;
    disc.tracks = c.tracks;
    std::vector<PlannedOutput> outputs;
    std::string problem;
    EXPECT_FALSE(PlanOutputs(disc, OutputPolicy(), &outputs, &problem));
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace

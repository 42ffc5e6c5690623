// The copy of one track (CopyTrack): whole 2048-byte sectors as the system
// copies them, in the kernel where it can and through the buffer where it
// refuses, and a source that ends early said as ever.
#include "outputs/track_copy.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"
#include "platform/file_source.h"
#include "support/other_file_system.h"

namespace {

struct RecordingProgress : CopyProgress {
  void Copied(uint64_t source_position, uint64_t sectors_done) override {
    calls.emplace_back(source_position, sectors_done);
  }
  std::vector<std::pair<uint64_t, uint64_t>> calls;
};

struct Copy {
  CopyOutcome outcome;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::string output;  // what was written, when the copy was done
};

Copy CopyInto(const std::string& bin, const TrackExtent& track, const std::string& output) {
  Copy copy;
  File source;
  EXPECT_EQ(source.OpenForReading(bin), File::Opened::kYes) << SystemErrorText();
  PendingFile out;
  std::string reason;
  EXPECT_EQ(out.Create(output, &reason), PendingFile::Created::kYes) << reason;
  RecordingProgress progress;
  FileSource bytes(source);
  copy.outcome = CopyTrack({bytes, &source}, track, out, progress);
  copy.progress = progress.calls;
  if (copy.outcome.result == CopyOutcome::kDone) {
    EXPECT_TRUE(out.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
    copy.output = ReadBytes(output);
  }
  return copy;
}

const uint64_t kPregap = 150 * 2048;  // the track starts at 307,200, as in an NRG

// The same source bytes, disc.bin, on the file system of the output and,
// where one can be had, on another, where the kernel's copy is refused.
class Sources {
 public:
  Sources(const ScratchDir& dir, const std::string& bytes) {
    WriteBytes(dir / "disc.bin", bytes);
    places_.emplace_back("here", dir / "disc.bin");
#ifndef _WIN32
    if (other_.Unusable(dir / "").empty()) {
      WriteBytes(other_ / "disc.bin", bytes);
      places_.emplace_back("on another file system", other_ / "disc.bin");
    }
#endif
  }
  // Each with where it is, for SCOPED_TRACE.
  const std::vector<std::pair<const char*, std::string>>& places() const { return places_; }

 private:
#ifndef _WIN32
  OtherFileSystemDir other_;
#endif
  std::vector<std::pair<const char*, std::string>> places_;
};

TEST(CopyTrackTest, TheKernelsCopyAndTheBufferedOneGiveTheSameTrack) {
  ScratchDir dir;
  const std::string iso = MakeIso(1300);  // 2.5 MiB: three blocks, the last one short
  const std::string bin = std::string(kPregap, '\0') + iso + PatternBytes(4096);
  const Sources sources(dir, bin);
  for (TrackMode mode : {TrackMode::kMode1_2048, TrackMode::kMode2_2048}) {
    for (const auto& [where, source] : sources.places()) {
      SCOPED_TRACE(std::string(FormatOf(mode).name) + ", the source " + where);
      Copy copy = CopyInto(source, {kPregap, 1300, 0, mode, false}, dir / "disc.iso");
      ASSERT_EQ(copy.outcome.result, CopyOutcome::kDone) << copy.outcome.reason;
      EXPECT_TRUE(copy.output == iso);
      const std::vector<std::pair<uint64_t, uint64_t>> expected = {
          {kPregap + 1048576, 512}, {kPregap + 2097152, 1024}, {kPregap + 1300 * 2048, 1300}};
      EXPECT_EQ(copy.progress, expected);
      EXPECT_EQ(copy.outcome.form2_sectors, 0u);
      EXPECT_EQ(copy.outcome.damaged_sectors, 0u);
    }
  }
}

// A last part of a sector (an NRG image read by the fixed layout) goes out
// as it is: with the last block when it fits, in a block of its own when
// the last block is full; and alone when there is no whole sector.
TEST(CopyTrackTest, ATailGoesWithTheLastBlock) {
  ScratchDir dir;
  const std::string bin = PatternBytes(kPregap + 1100 * 2048);
  const Sources sources(dir, bin);
  const struct {
    uint64_t sectors, tail;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
  } cases[] = {
      {600, 700, {{kPregap + 1048576, 512}, {kPregap + 600 * 2048 + 700, 600}}},
      {512, 100, {{kPregap + 1048576, 512}, {kPregap + 1048576 + 100, 512}}},
      {0, 1500, {{kPregap + 1500, 0}}},
  };
  for (const auto& c : cases) {
    for (const auto& [where, source] : sources.places()) {
      SCOPED_TRACE(std::to_string(c.sectors) + " sectors and " + std::to_string(c.tail) +
                   " bytes, the source " + where);
      TrackExtent track{kPregap, c.sectors, 0, TrackMode::kMode1_2048, false, c.tail};
      Copy copy = CopyInto(source, track, dir / "disc.iso");
      ASSERT_EQ(copy.outcome.result, CopyOutcome::kDone) << copy.outcome.reason;
      EXPECT_TRUE(copy.output == bin.substr(kPregap, c.sectors * 2048 + c.tail));
      EXPECT_EQ(copy.progress, c.progress);
    }
  }
}

// A track that runs past the end of its file (a file cut short while it is
// read): the blocks before are copied and said, then "ended early", in
// whole 2048-byte sectors, from another file system, and in raw ones.
TEST(CopyTrackTest, ASourceThatEndsEarlyIsSaidAsEver) {
  ScratchDir dir;
  const std::string bin = PatternBytes(kPregap + 1048576 + 300000);
  const Sources sources(dir, bin);
  for (const auto& [where, source] : sources.places()) {
    SCOPED_TRACE(std::string("the source ") + where);
    Copy copy = CopyInto(source, {kPregap, 1024, 0, TrackMode::kMode1_2048, false}, dir / "a.iso");
    EXPECT_EQ(copy.outcome.result, CopyOutcome::kEndedEarly);
    EXPECT_EQ(copy.outcome.reason, "");
    EXPECT_EQ(copy.progress,
              (std::vector<std::pair<uint64_t, uint64_t>>{{kPregap + 1048576, 512}}));
    EXPECT_FALSE(fs::exists(dir / "a.iso"));
  }
  Copy raw =
      CopyInto(dir / "disc.bin", {kPregap, 900, 0, TrackMode::kMode1_2352, false}, dir / "r.iso");
  EXPECT_EQ(raw.outcome.result, CopyOutcome::kEndedEarly);
  EXPECT_EQ(raw.progress,
            (std::vector<std::pair<uint64_t, uint64_t>>{{kPregap + 445 * 2352, 445}}));
}

}  // namespace

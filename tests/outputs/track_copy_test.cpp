// The copy of one track (CopyTrack): whole 2048-byte sectors as the system
// copies them, in the kernel where it can and through the buffer where it
// refuses, in blocks or in the long steps that a progress that shows less
// lets it take; a source that ends early said as ever, and an interruption
// seen between long steps.
#include "outputs/track_copy.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"
#include "platform/file_source.h"
#include "platform/interrupt.h"
#include "support/other_file_system.h"

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

namespace {

using Calls = std::vector<std::pair<uint64_t, uint64_t>>;

struct RecordingProgress : CopyProgress {
  explicit RecordingProgress(uint64_t longest = 0) { longest_step = longest; }
  void Copied(uint64_t source_position, uint64_t sectors_done) override {
    calls.emplace_back(source_position, sectors_done);
  }
  Calls calls;
};

struct Copy {
  CopyOutcome outcome;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::string output;  // what was written, when the copy was done
};

Copy CopyInto(const std::string& bin, const TrackExtent& track, const std::string& output,
              uint64_t longest_step = 0) {
  Copy copy;
  File source;
  EXPECT_EQ(source.OpenForReading(bin), File::Opened::kYes) << SystemErrorText();
  PendingFile out;
  std::string reason;
  EXPECT_EQ(out.Create(output, &reason), PendingFile::Created::kYes) << reason;
  RecordingProgress progress(longest_step);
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

// A progress that shows less lets whole 2048-byte sectors that the system
// copies go in longer steps: as long as it lets, the tail with the last
// step where it fits, the whole track in one step where it shows nothing,
// and never shorter than a block. Through the buffer the same. Raw sectors,
// read and checked here, still go a block at a time.
TEST(CopyTrackTest, AProgressThatShowsLessLetsTheCopyTakeLongerSteps) {
  ScratchDir dir;
  const std::string bin = PatternBytes(kPregap + 1300 * 2048 + 4096);
  const Sources sources(dir, bin);
  const uint64_t end = kPregap + 1300 * 2048;
  const struct {
    uint64_t longest, tail;
    Calls progress;
  } cases[] = {
      {700, 0, {{kPregap + 700 * 2048, 700}, {end, 1300}}},
      {650, 1500, {{kPregap + 650 * 2048, 650}, {end, 1300}, {end + 1500, 1300}}},
      {kLongSteps, 1500, {{end + 1500, 1300}}},
      {100, 0, {{kPregap + 1048576, 512}, {kPregap + 2097152, 1024}, {end, 1300}}},
  };
  for (const auto& c : cases) {
    for (const auto& [where, source] : sources.places()) {
      SCOPED_TRACE("steps of " + std::to_string(c.longest) + " sectors, a tail of " +
                   std::to_string(c.tail) + " bytes, the source " + where);
      const TrackExtent track{kPregap, 1300, 0, TrackMode::kMode1_2048, false, c.tail};
      Copy copy = CopyInto(source, track, dir / "disc.iso", c.longest);
      ASSERT_EQ(copy.outcome.result, CopyOutcome::kDone) << copy.outcome.reason;
      EXPECT_TRUE(copy.output == bin.substr(kPregap, 1300 * 2048 + c.tail));
      EXPECT_EQ(copy.progress, c.progress);
    }
  }
  Copy raw = CopyInto(dir / "disc.bin", {kPregap, 900, 0, TrackMode::kMode1_2352, false},
                      dir / "r.iso", kLongSteps);
  ASSERT_EQ(raw.outcome.result, CopyOutcome::kDone);
  EXPECT_EQ(raw.progress, (Calls{{kPregap + 445 * 2352, 445},
                                 {kPregap + 890 * 2352, 890},
                                 {kPregap + 900 * 2352, 900}}));
}

// However little is shown, a step is 256 MiB at most: an interruption that
// the system's call does not see waits for no more than that.
TEST(CopyTrackTest, AStepIs256MiBAtMost) {
  ScratchDir dir;
  const uint64_t sectors = 131072 + 100;
  const std::string last = PatternBytes(2048);
  File sparse;  // all but its last sector a hole, which costs no disk
  ASSERT_EQ(sparse.CreateNew(dir / "disc.bin"), File::Created::kYes) << SystemErrorText();
  ASSERT_TRUE(sparse.WriteAt(kPregap + (sectors - 1) * 2048, last.data(), last.size()));
  ASSERT_TRUE(sparse.Close());
  File source;
  ASSERT_EQ(source.OpenForReading(dir / "disc.bin"), File::Opened::kYes);
  PendingFile out;
  std::string reason;
  ASSERT_EQ(out.Create(dir / "disc.iso", &reason), PendingFile::Created::kYes) << reason;
  RecordingProgress progress(kLongSteps);
  FileSource bytes(source);
  const CopyOutcome copied = CopyTrack(
      {bytes, &source}, {kPregap, sectors, 0, TrackMode::kMode1_2048, false}, out, progress);
  ASSERT_EQ(copied.result, CopyOutcome::kDone) << copied.reason;
  EXPECT_EQ(progress.calls, (Calls{{kPregap + (uint64_t{256} << 20), 131072},
                                   {kPregap + sectors * 2048, sectors}}));
  ASSERT_TRUE(out.Commit(PendingFile::Replace::kYes));
  File iso;
  ASSERT_EQ(iso.OpenForReading(dir / "disc.iso"), File::Opened::kYes);
  uint64_t size = 0;
  std::string end(2048, '\0');
  size_t delivered = 0;
  ASSERT_TRUE(iso.Size(&size) && iso.ReadAt(size - 2048, &end[0], end.size(), &delivered));
  EXPECT_EQ(size, sectors * 2048);
  EXPECT_TRUE(end == last);
}

#ifndef _WIN32
// Asks the run to end after the first step, as Ctrl+C would.
struct InterruptingProgress : RecordingProgress {
  using RecordingProgress::RecordingProgress;
  void Copied(uint64_t source_position, uint64_t sectors_done) override {
    RecordingProgress::Copied(source_position, sectors_done);
    raise(SIGINT);
  }
};

// In a process of its own (the flag stays up for good): a copy in long
// steps interrupted in its first step. Ends it with 0 when the copy stopped
// there, said so, and left no output; else says what happened.
void CopyInterruptedInLongSteps(const std::string& bin, const std::string& output) {
  CatchInterruptions();
  InterruptingProgress progress(700);
  CopyOutcome copied;
  {
    File source;
    PendingFile out;
    std::string reason;
    if (source.OpenForReading(bin) != File::Opened::kYes ||
        out.Create(output, &reason) != PendingFile::Created::kYes) {
      std::fprintf(stderr, "cannot set the copy up\n");
      _exit(2);
    }
    FileSource bytes(source);
    copied = CopyTrack({bytes, &source}, {kPregap, 1300, 0, TrackMode::kMode1_2048, false}, out,
                       progress);
  }
  const bool stopped = copied.result == CopyOutcome::kInterrupted &&
                       progress.calls == Calls{{kPregap + 700 * 2048, 700}} &&
                       !fs::exists(output) && !fs::exists(output + ".morvenko.part") &&
                       UnwrittenOutputs() == std::vector<std::string>{output};
  if (!stopped) {
    std::fprintf(stderr, "result %d after %zu steps\n", static_cast<int>(copied.result),
                 progress.calls.size());
  }
  _exit(stopped ? 0 : 1);
}

TEST(CopyTrackDeathTest, AnInterruptionStopsACopyInLongStepsAfterItsStep) {
  ScratchDir dir;
  const Sources sources(dir, PatternBytes(kPregap + 1300 * 2048));
  for (const auto& [where, source] : sources.places()) {
    SCOPED_TRACE(std::string("the source ") + where);
    EXPECT_EXIT(CopyInterruptedInLongSteps(source, dir / "disc.iso"), testing::ExitedWithCode(0),
                "");
  }
}
#endif

}  // namespace

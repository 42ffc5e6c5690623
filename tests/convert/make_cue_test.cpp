/*
 * Tests WriteCueSheet and its sheets. A raw BIN holding a 40-sector Mode 1 ISO followed by 20
 * audio sectors must give a two-track sheet. A second call must not replace the existing sheet.
 * The sheet it wrote must convert back to the same ISO. A BIN whose size fits no sector layout is
 * refused, and no sheet is written.
 */
#include "convert/make_cue.h"

#include <string>

#include <gtest/gtest.h>

#include "convert/recording_reporter.h"
#include "convert/tool_report.h"
#include "disc/disc_fixture.h"

namespace {

const std::string kIso = MakeIso(40);

TEST(WriteCueTest, DetectsTheLayoutAndNeverOverwrites) {
  ScratchDir dir;
  // The 40 data sectors fill the first 40 × 2352 bytes, so track 02 begins at sector 40, written
  // as INDEX 01 00:00:40 since 40 frames is under one second of 75.
  const std::string bin = WrapSectors(kIso, Wrap::kMode1Raw) + PatternBytes(20 * 2352, 3);
  WriteBytes(dir / "DISC.BIN", bin);
  RecordingReporter report;
  // The folder form: the BIN named like the sheet, found without regard to case.
  ASSERT_EQ(WriteCueSheet(dir / "disc.cue", dir / "", report), kExitOk) << report.Said();
  const std::string cue = ReadBytes(dir / "disc.cue");
  EXPECT_EQ(cue,
            "FILE \"DISC.BIN\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:40\r\n");
  EXPECT_EQ(report.warnings.size(), 1u) << report.Said();

  RecordingReporter again;
  EXPECT_EQ(WriteCueSheet(dir / "disc.cue", dir / "DISC.BIN", again), kExitBadInput);
  ASSERT_EQ(again.errors.size(), 1u) << again.Said();
  EXPECT_NE(again.errors[0].find("never overwrites"), std::string::npos);
  EXPECT_EQ(ReadBytes(dir / "disc.cue"), cue);

  // The sheet written converts the image.
  RecordingReporter convert;
  ASSERT_EQ(ConvertImage(dir / "disc.cue", "", convert), kExitOk) << convert.Said();
  EXPECT_TRUE(ReadBytes(dir / "disc-01.iso") == kIso);
}

TEST(WriteCueTest, ASizeThatFitsNoLayoutIsAnError) {
  ScratchDir dir;
  // 5000 is a multiple of neither 2048 nor 2352, so no whole number of sectors fits it.
  WriteBytes(dir / "odd.bin", PatternBytes(5000));
  RecordingReporter report;
  EXPECT_EQ(WriteCueSheet(dir / "odd.cue", dir / "odd.bin", report), kExitBadInput);
  EXPECT_FALSE(fs::exists(dir / "odd.cue"));
}

}  // namespace

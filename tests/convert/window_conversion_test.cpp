// The window's NRG mode and bin2ISO run one conversion: every shape of NRG
// image gives the same ISO through both, each front end with its own words.
#include "convert/window_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/path.h"
#include "convert/recording_reporter.h"
#include "convert/tool_report.h"
#include "disc/nrg_fixture.h"
#include "disc/nrg_image.h"
#include "disc/wav.h"
#include "platform/file.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Texts = std::vector<std::string>;

struct RecordingSink : StatusSink {
  void ShowStatus(const std::string& text) override { texts.push_back(text); }
  Texts texts;
};

enum class Footer { kNone, kNer5, kNero };

std::string FooterBytes(Footer form, uint64_t data_end) {
  switch (form) {
    case Footer::kNer5:
      return std::string("END!") + BigEndianBytes(0x0C, 4) + "NER5" + BigEndianBytes(data_end, 8);
    case Footer::kNero:
      return BigEndianBytes(0, 4) + "END!" + BigEndianBytes(0x0C, 4) + "NERO" +
             BigEndianBytes(data_end, 4);
    case Footer::kNone:
      break;
  }
  return "";
}

// An image of `size` bytes whose last 20 bytes are the footer, if any.
std::string MakeImage(uint64_t size, Footer form, uint64_t data_end) {
  std::string image = PatternBytes(size);
  std::string footer = FooterBytes(form, data_end);
  if (!footer.empty()) image.replace(image.size() - footer.size(), footer.size(), footer);
  return image;
}

const uint64_t kHigh = uint64_t{1} << 32;  // a NER5 end with bytes 12-15 not zero
const uint64_t kTransferBlock = 1048576;   // the copy's block

const std::string kIso = MakeIso(40);
const std::string kSamples1 = AudioSectors(30, 1);
const std::string kSamples2 = AudioSectors(20, 2);
// The data session of a CD-Extra disc after two audio tracks of 30 and 20
// sectors starts at disc address 50 + 11400; its file system is mastered
// for that address, and the ISO holds it moved down to 0.
const uint32_t kExtraAt = 11450;

std::string Join(const std::string& folder, const std::string& name) {
  return folder + static_cast<char>(fs::path::preferred_separator) + name;
}

std::string Wav(const std::string& samples) {
  return WavHeader(static_cast<uint32_t>(samples.size())) + samples;
}

NrgFixtureTrack Audio(const std::string& samples) { return AudioTrack(samples); }

std::string Nrg(std::vector<std::vector<NrgFixtureTrack>> sessions, bool tao = false) {
  return MakeNrg({NrgVersion::k2, sessions, tao, !tao}).bytes;
}

// One shape of image, and what each front end makes of it.
struct ShapeCase {
  const char* name;
  std::string image;
  std::string iso;  // the ISO both write; empty with `no_iso`
  bool no_iso = false;
  Texts window;  // every status text, or only the last when `last_only`
  bool last_only = false;
  // bin2ISO: its other outputs (name, bytes) beside disc.iso or
  // disc-NN.iso, and its warnings after "<path>: ", but the look at the ISO's
  // file system.
  std::vector<std::pair<std::string, std::string>> more_outputs;
  std::string tool_iso = "disc.iso";
  Texts warnings;
};

// Images without a usable track table: the fixed layout, bytes [307200,
// end) as they are, where end is the footer's or the file's.
std::vector<ShapeCase> FixedLayoutCases() {
  const std::string part =
      "its track data ends in a part of a sector; its last 864 bytes are "
      "kept as they are";
  const std::string empty = "it holds no track data after its first 307200 bytes; its ISO is empty";
  const Texts blocks = {"Copied 1355776 bytes", "Copied 1500000 bytes", "finished."};
  auto fixed = [](const char* name, uint64_t size, Footer form, uint64_t data_end,
                  uint64_t expected_end, Texts window, Texts warnings) {
    ShapeCase c;
    c.name = name;
    c.image = MakeImage(size, form, data_end);
    c.iso = expected_end > kNrgDataStart
                ? c.image.substr(kNrgDataStart, expected_end - kNrgDataStart)
                : "";
    c.window = std::move(window);
    c.warnings = std::move(warnings);
    return c;
  };
  // clang-format off
  return {
      fixed("Ner5", 3145728, Footer::kNer5, 2097152, 2097152,
            {"Copied 1355776 bytes", "Copied 2097152 bytes", "finished."}, {}),
      fixed("Nero", 3145728, Footer::kNero, 2097152, 2097152,
            {"Copied 1355776 bytes", "Copied 2097152 bytes", "finished."}, {}),
      fixed("Ner5HighBytesNameAnEndBeyondTheFile", 1500000, Footer::kNer5, kHigh + 2097152,
            1500000, blocks, {part}),
      fixed("NoFooter", 1500000, Footer::kNone, 0, 1500000, blocks, {part}),
      fixed("ShorterThanAFooter", 10, Footer::kNone, 0, 0, {"finished."}, {empty}),
      fixed("Empty", 0, Footer::kNone, 0, 0, {"finished."}, {empty}),
      fixed("NoLongerThanTheHeader", 307200, Footer::kNone, 0, 0, {"finished."}, {empty}),
      fixed("HeaderOnlyWithFooter", 307200, Footer::kNero, 2097152, 0, {"finished."}, {empty}),
      fixed("EndAtDataStart", 1500000, Footer::kNer5, 307200, 0, {"finished."}, {empty}),
      fixed("EndBeyondTheFile", 1500000, Footer::kNero, 5000000, 1500000, blocks, {part}),
      fixed("EndInsideTheHeaderMeansNoFooter", 1500000, Footer::kNer5, 1000, 1500000, blocks,
            {part}),
  };
  // clang-format on
}

// Images with a track table: the data tracks by disc address, whatever
// their sectors; bin2ISO adds a WAV file for each audio track.
std::vector<ShapeCase> TableCases() {
  std::vector<ShapeCase> cases;
  auto add = [&cases](const char* name, std::string image, std::string iso, std::string last) {
    ShapeCase c;
    c.name = name;
    c.image = std::move(image);
    c.no_iso = iso.empty();
    c.iso = std::move(iso);
    c.window = {std::move(last)};
    c.last_only = true;
    cases.push_back(c);
    return &cases.back();
  };
  add("RawMode1", Nrg({{DataTrack(2352, WrapSectors(kIso, Wrap::kMode1Raw))}}), kIso, "finished.");
  // Two sectors' user data damaged: copied as they are, and counted.
  std::string damaged_raw = WrapSectors(kIso, Wrap::kMode1Raw);
  damaged_raw[20 * 2352 + 30] ^= 1;
  damaged_raw[30 * 2352 + 30] ^= 1;
  std::string damaged_iso = kIso;
  damaged_iso[20 * 2048 + 14] ^= 1;
  damaged_iso[30 * 2048 + 14] ^= 1;
  add("DamagedSectors", Nrg({{DataTrack(2352, damaged_raw)}}), damaged_iso,
      "finished. 2 damaged sectors.")
      ->warnings = {"track 01: 2 of 40 sectors fail their check (first at 00:02:20)"};
  add("Mode2In2336", Nrg({{DataTrack(2336, WrapSectors(kIso, Wrap::kMode2Mixed_2336))}}), kIso,
      "finished. 10 Form 2 sectors cut to 2048 bytes.")
      ->warnings = {
      "track 01 has 10 of its 40 sectors in Mode 2 Form 2 (XA audio or video, 2324 "
      "bytes each); the ISO image keeps the first 2048 bytes of each"};
  ShapeCase* data_audio = add("DataThenAudio", Nrg({{DataTrack(2048, kIso), Audio(kSamples1)}}),
                              kIso, "finished. 1 audio track left out.");
  data_audio->more_outputs = {{"disc-02.wav", Wav(kSamples1)}};
  data_audio->tool_iso = "disc-01.iso";
  ShapeCase* extra = add(
      "CdExtra",
      Nrg({{Audio(kSamples1), Audio(kSamples2)},
           {DataTrack(2352, WrapSectors(MakeIso(40, kExtraAt), Wrap::kMode2Form1Raw, kExtraAt))}}),
      kIso, "finished. 2 audio tracks left out.");
  extra->more_outputs = {{"disc-01.wav", Wav(kSamples1)}, {"disc-02.wav", Wav(kSamples2)}};
  extra->tool_iso = "disc-03.iso";
  // A Video CD's file system points into its later tracks: one ISO.
  const std::string pattern = PatternBytes(30 * 2048, 9);
  add("TwoDataTracks", Nrg({{DataTrack(2048, kIso), DataTrack(2048, pattern, 0)}}), kIso + pattern,
      "finished.");
  ShapeCase* bare =
      add("NoFileSystem", Nrg({{DataTrack(2048, pattern), Audio(kSamples2)}}), pattern,
          "finished. 1 audio track left out; no ISO 9660 or UDF file system in it.");
  bare->more_outputs = {{"disc-02.wav", Wav(kSamples2)}};
  bare->tool_iso = "disc-01.iso";
  add("TrackAtOnceFromOffset0", Nrg({{DataTrack(2048, kIso, 0)}}, true), kIso, "finished.");
  ShapeCase* audio = add("AudioOnly", Nrg({{Audio(kSamples1), Audio(kSamples2)}}), "",
                         "The image holds audio tracks only; Morvenko makes ISO files of data "
                         "tracks.");
  audio->more_outputs = {{"disc-01.wav", Wav(kSamples1)}, {"disc-02.wav", Wav(kSamples2)}};
  // A chunk that claims more bytes than the image has: the fixed layout
  // gives the same bytes here, as the track lies at 307,200.
  NrgImageBytes spoilt = MakeNrg({NrgVersion::k2, {{DataTrack(2048, kIso)}}, false, true});
  spoilt.bytes.replace(spoilt.bytes.find("MTYP", spoilt.chain_start) + 4, 4,
                       BigEndianBytes(1u << 30, 4));
  add("ChunkLongerThanTheFile", spoilt.bytes, kIso,
      "finished. Track table unusable, fixed layout used.")
      ->warnings = {
      "its track table cannot be used (its MTYP chunk runs past the end of the "
      "chain); it is read as one data track of 2048-byte sectors from byte 307200"};
  return cases;
}

// Every shape through the window's NRG mode and through bin2ISO: the same
// ISO, and each front end's own words.
TEST(FrontEndsTest, EveryNrgShapeGivesTheSameIsoThroughBoth) {
  std::vector<ShapeCase> cases = FixedLayoutCases();
  for (ShapeCase& c : TableCases()) cases.push_back(c);
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string window = dir / "window", tool = dir / "tool";
    fs::create_directories(window);
    fs::create_directories(tool);
    WriteBytes(Join(window, "disc.nrg"), c.image);
    WriteBytes(Join(tool, "disc.nrg"), c.image);

    RecordingSink sink;
    const WindowOutcome outcome = ConvertNrgInWindow(Join(window, "disc.nrg"), sink);
    EXPECT_EQ(outcome.succeeded, !c.no_iso);
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(c.last_only ? Texts{sink.texts.back()} : sink.texts, c.window);
    EXPECT_EQ(outcome.status, sink.texts.back());
    EXPECT_EQ(fs::exists(Join(window, "disc.iso")), !c.no_iso);
    if (!c.no_iso) {
      EXPECT_TRUE(ReadBytes(Join(window, "disc.iso")) == c.iso);
    }
    // The window writes its ISO alone, and leaves no .part.
    EXPECT_EQ(Listing(window).size(), c.no_iso ? 1u : 2u);

    RecordingReporter report;
    EXPECT_EQ(ConvertImage(Join(tool, "disc.nrg"), "", report), kExitOk) << report.Said();
    std::vector<std::string> names = {"disc.nrg"};
    if (!c.no_iso) {
      EXPECT_TRUE(ReadBytes(Join(tool, c.tool_iso)) == c.iso);
      names.push_back(c.tool_iso);
    }
    for (const auto& [name, bytes] : c.more_outputs) {
      EXPECT_TRUE(ReadBytes(Join(tool, name)) == bytes) << name;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(Listing(tool), names);
    Texts warnings;
    for (const std::string& warning : report.warnings) {
      if (warning.rfind(Join(tool, c.tool_iso), 0) != 0) warnings.push_back(warning);
    }
    Texts expected;
    for (const std::string& warning : c.warnings)
      expected.push_back((Join(tool, "disc.nrg")) + ": " + warning);
    EXPECT_EQ(warnings, expected);
  }
}

// The one image the fixed layout was made for, read by its table: the same
// ISO and the same texts as without a table.
TEST(WindowConversionTest, OneMode1TrackAt307200IsConvertedAsEver) {
  ScratchDir dir;
  NrgFixture fixture{NrgVersion::k1, {{DataTrack(2048, MakeIso(600))}}, false, false};
  const NrgImageBytes image = MakeNrg(fixture);
  WriteBytes(dir / "disc.nrg", image.bytes);
  RecordingSink sink;
  ASSERT_TRUE(ConvertNrgInWindow(dir / "disc.nrg", sink).succeeded);
  EXPECT_EQ(sink.texts, (Texts{"Copied 1355776 bytes", "Copied 1536000 bytes", "finished."}));
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") ==
              image.bytes.substr(kNrgDataStart, image.chain_start - kNrgDataStart));
}

// A DVD-sized image: positions past 4 GiB, a NER5 end that needs all 64 bits.
TEST(WindowConversionTest, ConvertsAnImageBeyondFourGiB) {
  ScratchDir dir;
  const uint64_t end = kHigh + 3 * 1048576 + 12345;
  const uint64_t size = end + 1048576;
  const std::string tail = PatternBytes(kTransferBlock, end - kTransferBlock);
  {
    File image;
    ASSERT_EQ(image.CreateNew(dir / "dvd.nrg"), File::Created::kYes) << SystemErrorText();
    ASSERT_TRUE(image.SeekTo(end - tail.size()));  // the hole before costs no disk
    ASSERT_TRUE(image.Write(tail.data(), tail.size())) << SystemErrorText();
    std::string footer = FooterBytes(Footer::kNer5, end);
    ASSERT_TRUE(image.SeekTo(size - footer.size()));
    ASSERT_TRUE(image.Write(footer.data(), footer.size())) << SystemErrorText();
    ASSERT_TRUE(image.Close());
  }

  RecordingSink sink;
  const WindowOutcome outcome = ConvertNrgInWindow(dir / "dvd.nrg", sink);

  ASSERT_TRUE(outcome.succeeded) << outcome.status;
  ASSERT_GE(sink.texts.size(), 2u) << ::testing::PrintToString(sink.texts);
  EXPECT_EQ(sink.texts[sink.texts.size() - 2], "Copied " + std::to_string(end) + " bytes");
  EXPECT_EQ(sink.texts.back(), "finished.");
  for (const std::string& text : sink.texts) {
    ASSERT_EQ(text.find('-'), std::string::npos) << text;
  }
  File iso;
  uint64_t iso_size = 0;
  ASSERT_EQ(iso.OpenForReading(dir / "dvd.iso"), File::Opened::kYes);
  ASSERT_TRUE(iso.Size(&iso_size));
  EXPECT_EQ(iso_size, end - kNrgDataStart);
  std::string last(tail.size(), '\0');
  size_t delivered = 0;
  ASSERT_TRUE(iso.SeekTo(iso_size - last.size()));
  ASSERT_TRUE(iso.Read(&last[0], last.size(), &delivered));
  EXPECT_EQ(delivered, last.size());
  EXPECT_TRUE(last == tail) << "the last block of the ISO is wrong";
}

TEST(WindowConversionTest, MissingSourceCreatesNothing) {
  ScratchDir dir;
  RecordingSink sink;
  const WindowOutcome outcome = ConvertNrgInWindow(dir / "missing.nrg", sink);

  EXPECT_FALSE(outcome.succeeded);
  ASSERT_EQ(sink.texts.size(), 1u) << ::testing::PrintToString(sink.texts);
  EXPECT_EQ(sink.texts[0].rfind("Cannot open the source image: ", 0), 0u) << sink.texts[0];
  EXPECT_GT(sink.texts[0].size(), std::string("Cannot open the source image: ").size() + 1);
  EXPECT_TRUE(fs::is_empty(fs::path(dir / "")));

  // The next conversion runs normally.
  WriteBytes(dir / "disc.nrg", MakeImage(400000, Footer::kNone, 0));
  EXPECT_TRUE(ConvertNrgInWindow(dir / "disc.nrg", sink).succeeded);
}

// Each way of naming the source so that its ISO name is the source itself.
std::vector<std::string> NamesThatMakeTheIsoTheSource(const ScratchDir& dir) {
  std::vector<std::string> names = {dir / "disc.iso"};
  // Two links to one file: the ISO name of the one is the other.
  fs::create_hard_link(dir / "disc.iso", dir / "linked.nrg");
  fs::create_hard_link(dir / "disc.iso", dir / "linked.iso");
  names.push_back(dir / "linked.nrg");
#ifdef _WIN32
  names.push_back(dir / "DISC.ISO");  // the file system ignores case
  WriteBytes(dir / "a long disc name.iso", "x");
  std::string long_name = dir / "a long disc name.iso";
  char short_name[MAX_PATH];
  DWORD length = GetShortPathNameA(long_name.c_str(), short_name, MAX_PATH);
  EXPECT_TRUE(length != 0 && length < MAX_PATH && long_name != short_name) << "no short name";
  names.push_back(short_name);
#endif
  return names;
}

TEST(WindowConversionTest, RefusesAnIsoThatIsTheSource) {
  ScratchDir dir;
  const std::string image = MakeImage(1500000, Footer::kNone, 0);
  WriteBytes(dir / "disc.iso", image);
  for (const std::string& source : NamesThatMakeTheIsoTheSource(dir)) {
    std::string before = ReadBytes(source);
    RecordingSink sink;
    const WindowOutcome outcome = ConvertNrgInWindow(source, sink);

    EXPECT_FALSE(outcome.succeeded) << source;
    ASSERT_EQ(sink.texts.size(), 1u) << source;
    EXPECT_EQ(sink.texts[0].rfind("Cannot convert: the ISO file ", 0), 0u) << sink.texts[0];
    EXPECT_NE(sink.texts[0].find(" would be the source image itself."), std::string::npos);
    EXPECT_TRUE(ReadBytes(source) == before) << source << " was changed";
    for (const auto& entry : fs::directory_iterator(dir / "")) {
      EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
  }
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == image);
}

// What cannot be converted is said in the status line, in one sentence,
// and nothing is written.
TEST(WindowConversionTest, FailuresAreSaidInTheStatusLine) {
  ScratchDir dir;
  fs::create_directories(dir / "folder.nrg");
  WriteBytes(dir / "r.nrg", MakeImage(1500000, Footer::kNone, 0));
  WriteBytes(dir / "r.iso", "keep me");
  fs::permissions(dir / "r.iso",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
#ifdef _WIN32
  const std::string device = "NUL";
  // Nothing can be created in /proc, not even by root.
  const std::string unwritable = "Z:\\proc\\version";
#else
  const std::string device = "/dev/zero";
  const std::string unwritable = "/proc/version";
#endif
  const struct {
    std::string source;
    std::string text;  // the whole text, or its start when `prefix`
    bool prefix;
  } cases[] = {
      {dir / "folder.nrg", (dir / "folder.nrg") + " is a folder, not an image.", false},
      {device, device + " is a device or a pipe, not an image.", false},
      {dir / "r.nrg", (dir / "r.iso") + " is read-only; it was left as it is.", false},
      {unwritable, "Cannot create the ISO file ", true},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    EXPECT_FALSE(ConvertNrgInWindow(c.source, sink).succeeded) << c.source;
    ASSERT_EQ(sink.texts.size(), 1u) << ::testing::PrintToString(sink.texts);
    if (c.prefix) {
      EXPECT_EQ(sink.texts[0].rfind(c.text, 0), 0u) << sink.texts[0];
    } else {
      EXPECT_EQ(sink.texts[0], c.text);
    }
  }
  EXPECT_FALSE(fs::exists(dir / "folder.iso"));
  EXPECT_EQ(ReadBytes(dir / "r.iso"), "keep me");
  EXPECT_FALSE(FileExists(unwritable + ".iso"));
}

TEST(WindowConversionTest, GoodRunReplacesAnEarlierIsoAndWhatAKilledRunLeft) {
  ScratchDir dir;
  const std::string image = MakeImage(1500000, Footer::kNone, 0);
  WriteBytes(dir / "disc.nrg", image);
  WriteBytes(dir / "disc.iso", std::string(3000000, 'o'));
  WriteBytes(dir / "disc.iso.morvenko.part", std::string(2500000, 'k'));  // a killed run's
  RecordingSink sink;

  ASSERT_TRUE(ConvertNrgInWindow(dir / "disc.nrg", sink).succeeded);
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == image.substr(kNrgDataStart));
  EXPECT_EQ(sink.texts.back(),
            "finished. Removed 1 unfinished file (2.5 MB) that an earlier run left.");
  EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.part"));
}

}  // namespace

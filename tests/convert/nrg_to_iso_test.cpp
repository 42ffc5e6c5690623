#include "convert/nrg_to_iso.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/path.h"
#include "disc/nrg_fixture.h"
#include "disc/nrg_image.h"
#include "platform/file.h"
#include "support/other_file_system.h"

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

struct FooterCase {
  const char* name;
  uint64_t size;
  Footer form;
  uint64_t data_end;
  uint64_t expected_end;  // the ISO holds the image's bytes [307200, expected_end)
  Texts texts;
};

const uint64_t kHigh = uint64_t{1} << 32;  // a NER5 end with bytes 12-15 not zero

// clang-format off
const FooterCase kFooterCases[] = {
    {"Ner5", 3145728, Footer::kNer5, 2097152, 2097152,
     {"Copied 1355776 bytes", "Copied 2097152 bytes", "finished."}},
    {"Nero", 3145728, Footer::kNero, 2097152, 2097152,
     {"Copied 1355776 bytes", "Copied 2097152 bytes", "finished."}},
    {"Ner5HighBytesNameAnEndBeyondTheFile", 1500000, Footer::kNer5, kHigh + 2097152, 1500000,
     {"Copied 1355776 bytes", "Copied 1500000 bytes", "finished."}},
    {"NoFooter", 1500000, Footer::kNone, 0, 1500000,
     {"Copied 1355776 bytes", "Copied 1500000 bytes", "finished."}},
    {"ShorterThanAFooter", 10, Footer::kNone, 0, 0, {"finished."}},
    {"Empty", 0, Footer::kNone, 0, 0, {"finished."}},
    {"NoLongerThanTheHeader", 307200, Footer::kNone, 0, 0, {"finished."}},
    {"HeaderOnlyWithFooter", 307200, Footer::kNero, 2097152, 0, {"finished."}},
    {"EndAtDataStart", 1500000, Footer::kNer5, 307200, 0, {"finished."}},
    {"EndBeyondTheFile", 1500000, Footer::kNero, 5000000, 1500000,
     {"Copied 1355776 bytes", "Copied 1500000 bytes", "finished."}},
    {"EndInsideTheHeaderMeansNoFooter", 1500000, Footer::kNer5, 1000, 1500000,
     {"Copied 1355776 bytes", "Copied 1500000 bytes", "finished."}},
};
// clang-format on

class NrgFooterTest : public ::testing::TestWithParam<FooterCase> {};

TEST_P(NrgFooterTest, CopiesTheTrackData) {
  const FooterCase& c = GetParam();
  ScratchDir dir;
  std::string image = MakeImage(c.size, c.form, c.data_end);
  WriteBytes(dir / "disc.nrg", image);

  RecordingSink sink;
  NrgOutcome outcome = ExtractNrgToIso(dir / "disc.nrg", sink);

  EXPECT_TRUE(outcome.Succeeded()) << outcome.StatusText();
  EXPECT_EQ(sink.texts, c.texts);
  std::string expected = c.expected_end > kNrgDataStart
                             ? image.substr(kNrgDataStart, c.expected_end - kNrgDataStart)
                             : "";
  std::string iso = ReadBytes(dir / "disc.iso");
  EXPECT_EQ(iso.size(), expected.size());
  EXPECT_TRUE(iso == expected) << "the ISO's bytes differ from the image's";
  EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.part"));
}

INSTANTIATE_TEST_SUITE_P(AllForms, NrgFooterTest, ::testing::ValuesIn(kFooterCases),
                         [](const auto& test) { return std::string(test.param.name); });

NrgFixtureTrack Audio(uint64_t sectors, uint64_t seed) {
  return AudioTrack(AudioSectors(sectors, seed));
}

const std::string kIso = MakeIso(40);
// The data session of a CD-Extra disc after two audio tracks of 30 and 20
// sectors starts at disc address 50 + 11400; its file system is mastered
// for that address, and the ISO holds it moved down to 0.
const uint32_t kExtraAt = 11450;

struct TableCase {
  const char* name;
  NrgFixture fixture;
  void (*spoil)(std::string& image, uint64_t chain);
  std::string iso;   // empty: no ISO file
  std::string last;  // the last status text
};

std::vector<TableCase> TableCases() {
  auto v2 = [](std::vector<std::vector<NrgFixtureTrack>> sessions, bool tao = false) {
    return NrgFixture{NrgVersion::k2, sessions, tao, !tao};
  };
  const std::string pattern = PatternBytes(30 * 2048, 9);
  return {
      {"RawMode1", v2({{DataTrack(2352, WrapSectors(kIso, Wrap::kMode1Raw))}}), nullptr, kIso,
       "finished."},
      // Two sectors' user data damaged: copied as they are, and counted.
      {"DamagedSectors",
       v2({{DataTrack(2352,
                      [] {
                        std::string raw = WrapSectors(kIso, Wrap::kMode1Raw);
                        raw[20 * 2352 + 30] ^= 1;
                        raw[30 * 2352 + 30] ^= 1;
                        return raw;
                      }())}}),
       nullptr,
       [] {
         std::string iso = kIso;
         iso[20 * 2048 + 14] ^= 1;
         iso[30 * 2048 + 14] ^= 1;
         return iso;
       }(),
       "finished. 2 damaged sectors."},
      {"Mode2In2336", v2({{DataTrack(2336, WrapSectors(kIso, Wrap::kMode2Mixed_2336))}}), nullptr,
       kIso, "finished. 10 Form 2 sectors cut to 2048 bytes."},
      {"DataThenAudio", v2({{DataTrack(2048, kIso), Audio(30, 1)}}), nullptr, kIso,
       "finished. 1 audio track left out."},
      {"CdExtra",
       v2({{Audio(30, 1), Audio(20, 2)},
           {DataTrack(2352, WrapSectors(MakeIso(40, kExtraAt), Wrap::kMode2Form1Raw, kExtraAt))}}),
       nullptr, kIso, "finished. 2 audio tracks left out."},
      // A Video CD's file system points into its later tracks: one ISO.
      {"TwoDataTracks", v2({{DataTrack(2048, kIso), DataTrack(2048, pattern, 0)}}), nullptr,
       kIso + pattern, "finished."},
      {"NoFileSystem", v2({{DataTrack(2048, pattern), Audio(10, 1)}}), nullptr, pattern,
       "finished. 1 audio track left out; no ISO 9660 or UDF file system in it."},
      {"TrackAtOnceFromOffset0", v2({{DataTrack(2048, kIso, 0)}}, true), nullptr, kIso,
       "finished."},
      {"AudioOnly", v2({{Audio(30, 1), Audio(20, 2)}}), nullptr, "",
       "The image holds audio tracks only; Morvenko makes ISO files of data tracks."},
      // A chunk that claims more bytes than the image has: the fixed layout
      // gives the same bytes here, as the track lies at 307,200.
      {"ChunkLongerThanTheFile", v2({{DataTrack(2048, kIso)}}),
       [](std::string& image, uint64_t chain) {
         image.replace(image.find("MTYP", chain) + 4, 4, BigEndianBytes(1u << 30, 4));
       },
       kIso, "finished. Track table unusable, fixed layout used."},
  };
}

// Images with a track table: the data tracks by disc address, whatever
// their sectors.
TEST(NrgTableTest, ConvertsTheDataTracks) {
  for (const TableCase& c : TableCases()) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    NrgImageBytes image = MakeNrg(c.fixture);
    if (c.spoil != nullptr) c.spoil(image.bytes, image.chain_start);
    WriteBytes(dir / "disc.nrg", image.bytes);
    RecordingSink sink;
    NrgOutcome outcome = ExtractNrgToIso(dir / "disc.nrg", sink);
    EXPECT_EQ(outcome.Succeeded(), !c.iso.empty());
    ASSERT_FALSE(sink.texts.empty());
    EXPECT_EQ(sink.texts.back(), c.last);
    EXPECT_EQ(fs::exists(dir / "disc.iso"), !c.iso.empty());
    if (!c.iso.empty()) {
      EXPECT_TRUE(ReadBytes(dir / "disc.iso") == c.iso);
    }
  }
}

// The one image the fixed layout was made for, read by its table: the same
// ISO and the same texts as without a table.
TEST(NrgTableTest, OneMode1TrackAt307200IsConvertedAsEver) {
  ScratchDir dir;
  NrgFixture fixture{NrgVersion::k1, {{DataTrack(2048, MakeIso(600))}}, false, false};
  const NrgImageBytes image = MakeNrg(fixture);
  WriteBytes(dir / "disc.nrg", image.bytes);
  RecordingSink sink;
  ASSERT_TRUE(ExtractNrgToIso(dir / "disc.nrg", sink).Succeeded());
  EXPECT_EQ(sink.texts, (Texts{"Copied 1355776 bytes", "Copied 1536000 bytes", "finished."}));
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") ==
              image.bytes.substr(kNrgDataStart, image.chain_start - kNrgDataStart));
}

// A DVD-sized image: positions past 4 GiB, a NER5 end that needs all 64 bits.
TEST(NrgLargeTest, ConvertsAnImageBeyondFourGiB) {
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
  NrgOutcome outcome = ExtractNrgToIso(dir / "dvd.nrg", sink);

  ASSERT_TRUE(outcome.Succeeded()) << outcome.StatusText();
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

TEST(NrgFailureTest, MissingSourceCreatesNothing) {
  ScratchDir dir;
  RecordingSink sink;
  NrgOutcome outcome = ExtractNrgToIso(dir / "missing.nrg", sink);

  EXPECT_EQ(outcome.failure, NrgFailure::kOpenSource);
  ASSERT_EQ(sink.texts.size(), 1u) << ::testing::PrintToString(sink.texts);
  EXPECT_EQ(sink.texts[0].rfind("Cannot open the source image: ", 0), 0u) << sink.texts[0];
  EXPECT_GT(sink.texts[0].size(), std::string("Cannot open the source image: ").size() + 1);
  EXPECT_TRUE(fs::is_empty(fs::path(dir / "")));

  // The next conversion runs normally.
  WriteBytes(dir / "disc.nrg", MakeImage(400000, Footer::kNone, 0));
  EXPECT_TRUE(ExtractNrgToIso(dir / "disc.nrg", sink).Succeeded());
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

TEST(NrgFailureTest, RefusesAnIsoThatIsTheSource) {
  ScratchDir dir;
  const std::string image = MakeImage(1500000, Footer::kNone, 0);
  WriteBytes(dir / "disc.iso", image);
  for (const std::string& source : NamesThatMakeTheIsoTheSource(dir)) {
    std::string before = ReadBytes(source);
    RecordingSink sink;
    NrgOutcome outcome = ExtractNrgToIso(source, sink);

    EXPECT_EQ(outcome.failure, NrgFailure::kIsoIsSource) << source;
    EXPECT_EQ(sink.texts, Texts{outcome.StatusText()}) << source;
    EXPECT_TRUE(ReadBytes(source) == before) << source << " was changed";
    for (const auto& entry : fs::directory_iterator(dir / "")) {
      EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();
    }
  }
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == image);
}

TEST(NrgFailureTest, FolderWhereNothingCanBeCreated) {
  // Nothing can be created in /proc, not even by root.
#ifdef _WIN32
  const std::string source = "Z:\\proc\\version";
#else
  const std::string source = "/proc/version";
#endif
  RecordingSink sink;
  NrgOutcome outcome = ExtractNrgToIso(source, sink);

  EXPECT_EQ(outcome.failure, NrgFailure::kCreateIso) << outcome.StatusText();
  EXPECT_EQ(sink.texts.back().rfind("Cannot create the ISO file ", 0), 0u) << sink.texts.back();
  EXPECT_FALSE(FileExists(source + ".iso"));
}

TEST(NrgReplaceTest, GoodRunReplacesAnEarlierIsoAndWhatAKilledRunLeft) {
  ScratchDir dir;
  const std::string image = MakeImage(1500000, Footer::kNone, 0);
  WriteBytes(dir / "disc.nrg", image);
  WriteBytes(dir / "disc.iso", std::string(3000000, 'o'));
  WriteBytes(dir / "disc.iso.morvenko.part", std::string(2500000, 'k'));  // a killed run's
  RecordingSink sink;

  ASSERT_TRUE(ExtractNrgToIso(dir / "disc.nrg", sink).Succeeded());
  EXPECT_TRUE(ReadBytes(dir / "disc.iso") == image.substr(kNrgDataStart));
  EXPECT_EQ(sink.texts.back(),
            "finished. Removed 1 unfinished file (2.5 MB) that an earlier run left.");
  EXPECT_FALSE(fs::exists(dir / "disc.iso.morvenko.part"));
}

TEST(NrgReplaceTest, AReadOnlyIsoIsLeftAsItIs) {
  ScratchDir dir;
  WriteBytes(dir / "r.nrg", MakeImage(1500000, Footer::kNone, 0));
  WriteBytes(dir / "r.iso", "keep me");
  fs::permissions(dir / "r.iso",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  RecordingSink sink;

  NrgOutcome outcome = ExtractNrgToIso(dir / "r.nrg", sink);
  EXPECT_EQ(outcome.failure, NrgFailure::kIsoReadOnly);
  EXPECT_EQ(sink.texts, Texts{(dir / "r.iso") + " is read-only; it was left as it is."});
  EXPECT_EQ(ReadBytes(dir / "r.iso"), "keep me");
}

// A folder or a device in the source field is no image: said at once.
TEST(NrgFailureTest, OnlyAFileIsAnImage) {
  ScratchDir dir;
  fs::create_directories(dir / "folder.nrg");
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/zero";
#endif
  const struct {
    std::string source;
    NrgFailure failure;
    std::string text;
  } cases[] = {
      {dir / "folder.nrg", NrgFailure::kSourceIsFolder,
       (dir / "folder.nrg") + " is a folder, not an image."},
      {device, NrgFailure::kSourceNotAFile, device + " is a device or a pipe, not an image."},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(ExtractNrgToIso(c.source, sink).failure, c.failure) << c.source;
    EXPECT_EQ(sink.texts, Texts{c.text});
  }
  EXPECT_FALSE(fs::exists(dir / "folder.iso"));
}

#ifndef _WIN32
// The ISO that the kernel copies (the image and the ISO on one file system)
// and the one that the buffered copy makes (the image on another, reached
// by a link beside the ISO: the system refuses) are the same, with the same
// texts: by the track table and by the fixed layout.
TEST(NrgCopyPathTest, TheKernelsCopyAndTheBufferedOneMakeTheSameIso) {
  ScratchDir dir;
  OtherFileSystemDir shm;
  const std::string why = shm.Unusable(dir / "");
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string iso = MakeIso(1300);
  const uint64_t end = kNrgDataStart + 3 * 1048576 + 4096 + 2048;
  const struct {
    const char* name;
    std::string image, iso;
  } cases[] = {
      {"by the table", MakeNrg({NrgVersion::k2, {{DataTrack(2048, iso)}}, false, true}).bytes, iso},
      {"by the fixed layout", MakeImage(end + 70000, Footer::kNer5, end), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected =
        c.iso.empty() ? c.image.substr(kNrgDataStart, end - kNrgDataStart) : c.iso;
    WriteBytes(dir / "here.nrg", c.image);
    WriteBytes(shm / "there.nrg", c.image);
    fs::remove(dir / "there.nrg");
    fs::create_symlink(shm / "there.nrg", dir / "there.nrg");
    RecordingSink here, there;
    ASSERT_TRUE(ExtractNrgToIso(dir / "here.nrg", here).Succeeded()) << here.texts.back();
    ASSERT_TRUE(ExtractNrgToIso(dir / "there.nrg", there).Succeeded()) << there.texts.back();
    EXPECT_EQ(here.texts, there.texts);
    EXPECT_GE(here.texts.size(), 4u) << ::testing::PrintToString(here.texts);
    EXPECT_TRUE(ReadBytes(dir / "here.iso") == expected);
    EXPECT_TRUE(ReadBytes(dir / "there.iso") == expected);
    EXPECT_FALSE(fs::exists(shm / "there.iso"));
  }
}
#endif

// Run by write_fault.sh, which makes the source and then limits the size of
// any file this process writes, so that the copy fails partway.
TEST(NrgWriteFault, FailedWriteLeavesTheEarlierIso) {
  const char* source = std::getenv("MORVENKO_WRITE_FAULT_SOURCE");
  if (source == nullptr) GTEST_SKIP() << "needs the file-size limit of write_fault.sh";
  const std::string iso = ReplaceExtension(source, ".iso");
  WriteBytes(iso, "the earlier ISO");
  RecordingSink sink;
  NrgOutcome outcome = ExtractNrgToIso(source, sink);

  EXPECT_EQ(outcome.failure, NrgFailure::kWrite) << outcome.StatusText();
  EXPECT_EQ(sink.texts.back().rfind("Cannot write the ISO file ", 0), 0u) << sink.texts.back();
  EXPECT_EQ(ReadBytes(iso), "the earlier ISO");
  EXPECT_FALSE(FileExists(iso + ".morvenko.part"));
}

}  // namespace

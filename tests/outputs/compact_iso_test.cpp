// Discs whose data lies in several sessions, made by genisoimage and
// xorriso (tests/disc/make_sessions.sh), each session a track in a file of
// its own, written by WriteIso: the compact ISO of the last session's view,
// and the ISO by disc address that such a disc made before, for comparison.
// Both are left in out/ for readers_check.sh, which opens them with
// bsdtar, 7-Zip and xorriso; here their layout, size and warnings are
// checked.
#include "outputs/iso_writer.h"

#include <cstdlib>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/byte_order.h"
#include "disc/disc_fixture.h"
#include "disc/iso_check.h"
#include "platform/file_source.h"

namespace {

// Where make_sessions.sh left its discs, in this platform's form.
std::string Sessions() {
  const char* sessions = std::getenv("MORVENKO_SESSIONS");
  return sessions == nullptr ? "" : sessions;
}

const char kSeparator = static_cast<char>(fs::path::preferred_separator);

// The bytes of make_sessions.sh's pattern(): count, step.
std::string ScriptPattern(size_t count, size_t step) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * step % 251 + 1);
  return bytes;
}

// A disc of the sessions that a case's `disc` lists, each stored as `wrap`
// in a file of its own in `folder`; the last byte of the user data of the
// sectors at `damaged` (disc addresses) changed.
class SessionDisc : public TrackFiles {
 public:
  SessionDisc(const std::string& name, Wrap wrap, const std::string& folder,
              const std::vector<int64_t>& damaged = {}) {
    std::istringstream lines(ReadBytes(Sessions() + kSeparator + name + kSeparator + "disc"));
    int session = 0;
    int64_t address = 0;
    std::string file;
    while (lines >> session >> address >> file) {
      const std::string blocks = ReadBytes(Sessions() + kSeparator + name + kSeparator + file);
      const std::string path = folder + "session-" + std::to_string(session) + ".bin";
      std::string stored = WrapSectors(blocks, wrap, address);
      const SectorFormat& format = FormatOf(ModeOf(wrap));
      for (int64_t at : damaged) {
        if (at >= address && at < address + static_cast<int64_t>(blocks.size() / 2048)) {
          stored[static_cast<size_t>(at - address) * format.size + format.data_offset + 2047] ^= 1;
        }
      }
      WriteBytes(path, stored);
      files_.push_back(std::make_unique<File>());
      EXPECT_EQ(files_.back()->OpenForReading(path), File::Opened::kYes) << path;
      sources_.emplace_back(*files_.back());
      disc_files_.push_back({&sources_.back(), stored.size()});
      DiscTrack track;
      track.number = track.session = session;
      track.mode = ModeOf(wrap);
      track.address = address;
      track.sectors = blocks.size() / 2048;
      track.file = session - 1;
      disc.tracks.push_back(track);
      last_session_blocks_ = blocks.size() / 2048;
    }
  }

  const std::vector<DiscFile>& disc_files() const override { return disc_files_; }
  TrackSource Source(size_t index) override { return {sources_[index], files_[index].get()}; }
  uint64_t last_session_blocks() const { return last_session_blocks_; }

  Disc disc;

 private:
  std::vector<std::unique_ptr<File>> files_;
  std::deque<FileSource> sources_;
  std::vector<DiscFile> disc_files_;
  uint64_t last_session_blocks_ = 0;
};

struct NoProgress : CopyProgress {
  void Copied(uint64_t, uint64_t sectors_done) override { last = sectors_done; }
  uint64_t last = 0;
};

// Writes the ISO of `layout`; its bytes.
std::string Write(SessionDisc& disc, const IsoLayout& layout, const std::string& path,
                  IsoNotes* notes, uint64_t* progress_end) {
  PendingFile iso;
  std::string reason;
  EXPECT_EQ(iso.Create(path, &reason), PendingFile::Created::kYes) << reason;
  NoProgress progress;
  const CopyOutcome outcome = WriteIso(disc.disc, layout, disc, iso, progress, notes);
  EXPECT_EQ(outcome.result, CopyOutcome::kDone) << outcome.reason;
  EXPECT_TRUE(iso.Commit(PendingFile::Replace::kYes)) << SystemErrorText();
  *progress_end = progress.last;
  return ReadBytes(path);
}

// How many blocks of an ISO its file system names: the system area, the
// volume descriptors and every extent that the walk finds.
uint64_t NamedBlocks(const std::string& iso) {
  MemorySource source(iso);
  IsoImageBlocks blocks(source);
  IsoWalk walk;
  EXPECT_TRUE(WalkIsoFileSystem(blocks, 16, 0, static_cast<int64_t>(iso.size() / 2048), &walk));
  std::vector<bool> named(iso.size() / 2048, false);
  for (int64_t b = 0; b <= walk.descriptors.back(); ++b) named[static_cast<size_t>(b)] = true;
  for (const IsoExtent& extent : walk.extents) {
    for (uint64_t b = 0; b < extent.blocks; ++b) {
      named[static_cast<size_t>(extent.block + static_cast<int64_t>(b))] = true;
    }
  }
  return static_cast<uint64_t>(std::count(named.begin(), named.end(), true));
}

uint32_t Little32(const std::string& bytes, size_t at) {
  return static_cast<uint32_t>(
      LittleEndian(reinterpret_cast<const unsigned char*>(bytes.data() + at), 4));
}

// The boot image that El Torito's default entry names, 8192 bytes as the
// cases make it, with its boot info table: it must name the primary
// descriptor at 16 and the image where it now lies, and its checksum still
// hold; the rest is the image as it was given.
void ExpectBootInfoTable(const std::string& iso, const std::string& given) {
  uint32_t catalog = 0;
  for (size_t block = 16; block < 20 && catalog == 0; ++block) {
    if (iso[block * 2048] == 0 &&
        iso.compare(block * 2048 + 7, 23, "EL TORITO SPECIFICATION") == 0) {
      catalog = Little32(iso, block * 2048 + 71);
    }
  }
  ASSERT_NE(catalog, 0u) << "no boot record";
  const uint32_t image = Little32(iso, catalog * 2048 + 32 + 8);
  ASSERT_LE((image + 4) * uint64_t{2048}, iso.size());
  const std::string boot = iso.substr(image * size_t{2048}, 8192);
  EXPECT_EQ(Little32(boot, 8), 16u) << "the primary descriptor";
  EXPECT_EQ(Little32(boot, 12), image) << "the image's own address";
  EXPECT_EQ(Little32(boot, 16), 8192u) << "the image's length";
  uint32_t sum = 0;
  for (size_t at = 64; at < boot.size(); at += 4) sum += Little32(boot, at);
  EXPECT_EQ(Little32(boot, 20), sum) << "the checksum";
  EXPECT_TRUE(boot.substr(64) == given.substr(64)) << "the image's code";
}

const char kOrderWarning[] =
    "its directories and files lie out of the order in which readers that read forward take "
    "them: bsdtar and other tools built on libarchive refuse it or leave files out";

TEST(CompactIsoTest, TheLastSessionsViewLaidOutAsOneSession) {
  if (Sessions().empty()) GTEST_SKIP() << "needs the discs of make_sessions.sh (MORVENKO_SESSIONS)";
  const struct {
    const char* name;
    Wrap wrap;
    std::vector<std::pair<size_t, size_t>> gone;  // files replaced or deleted: pattern count, step
  } cases[] = {
      {"genisoimage-2", Wrap::kMode1Raw, {{30000, 11}}},
      {"genisoimage-3", Wrap::kMode2Form1Raw, {{30000, 11}, {20000, 13}}},
      {"xorriso-2", Wrap::kMode1_2048, {{30000, 11}, {9000, 17}}},
      {"xorriso-3", Wrap::kMode1Raw, {{30000, 11}, {9000, 17}, {50000, 5}}},
      {"genisoimage-deep", Wrap::kMode2Form1_2336, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder_path = fs::absolute(fs::path("out") / c.name);
    fs::remove_all(folder_path);
    fs::create_directories(folder_path);
    const std::string folder = folder_path.string() + kSeparator;
    const std::string fixture = Sessions() + kSeparator + c.name + kSeparator;
    auto disc_holder = std::make_unique<SessionDisc>(c.name, c.wrap, folder);
    SessionDisc& disc = *disc_holder;
    IsoLayout layout;
    std::string problem;
    ASSERT_TRUE(PlanIso(disc.disc, &layout, &problem)) << problem;
    EXPECT_EQ(layout.sessions, static_cast<int>(disc.disc.tracks.size()));

    IsoNotes notes;
    uint64_t progress_end = 0;
    const std::string compact = Write(disc, layout, folder + "disc.iso", &notes, &progress_end);
    IsoLayout by_address_layout = layout;
    by_address_layout.sessions = 1;  // as before: every block at its disc address
    IsoNotes by_address_notes;
    uint64_t by_address_end = 0;
    const std::string by_address = Write(disc, by_address_layout, folder + "by-address.iso",
                                         &by_address_notes, &by_address_end);

    ASSERT_EQ(notes.tracks.size(), disc.disc.tracks.size());
    for (const IsoNotes::Track& track : notes.tracks) {
      EXPECT_EQ(track.damaged_sectors, 0u) << TrackName(track.number);
      EXPECT_EQ(track.form2_sectors, 0u) << TrackName(track.number);
    }
    EXPECT_EQ(notes.unmovable, 0u);
    EXPECT_EQ(notes.compact_blocks, compact.size() / 2048);
    EXPECT_EQ(by_address_notes.compact_blocks, 0u);
    EXPECT_EQ(progress_end, by_address_end) << "progress ends where the tracks' sectors do";

    MemorySource compact_source(compact), by_address_source(by_address);
    using ::testing::PrintToString;
    EXPECT_EQ(PrintToString(CheckIsoImage(compact_source, compact.size())), "{}");
    EXPECT_EQ(PrintToString(CheckIsoImage(by_address_source, by_address.size())),
              PrintToString(std::vector<std::string>{kOrderWarning}));
    IsoTreeCount tree;
    ASSERT_TRUE(CheckIsoTrees(by_address_source, by_address.size(), &tree));
    EXPECT_EQ(PrintToString(TreeProblems(tree)), "{ \"directories out of order for bsdtar\" }");

    // Nothing but what the file system names: no gap, no replaced data.
    EXPECT_EQ(NamedBlocks(compact), compact.size() / 2048);
    EXPECT_LT(compact.size(), (disc.last_session_blocks() + 100) * 2048);
    for (const auto& [count, step] : c.gone) {
      const std::string old = ScriptPattern(count, step).substr(0, 2048);
      EXPECT_NE(by_address.find(old), std::string::npos) << "pattern " << step;
      EXPECT_EQ(compact.find(old), std::string::npos) << "pattern " << step;
    }
    const bool boot_info_table = fs::exists(fixture + "boot-info-table");
    if (boot_info_table) ExpectBootInfoTable(compact, ScriptPattern(8192, 23));
    std::cout << c.name << ": by disc address " << by_address.size() << " bytes, compact "
              << compact.size() << " bytes\n";

    const size_t sessions = disc.disc.tracks.size();
    disc_holder.reset();  // closes the session files
    for (size_t session = 1; session <= sessions; ++session) {
      fs::remove(folder + "session-" + std::to_string(session) + ".bin");
    }
    if (fs::exists(fixture + "expected")) {
      WriteBytes(folder + "expected-tree", std::string(c.name) + "/expected");
    }
    if (boot_info_table) WriteBytes(folder + "boot-info-table", "");
  }
}

// The blocks that the plan read are written from memory, not copied from
// the tracks: their sectors are checked all the same, as those that are
// copied are. Here the last session's root directory and a block of a file
// of the first session, in raw sectors whose EDC then fails.
TEST(CompactIsoTest, SectorsWrittenFromWhatThePlanReadAreCheckedToo) {
  if (Sessions().empty()) GTEST_SKIP() << "needs the discs of make_sessions.sh (MORVENKO_SESSIONS)";
  const std::string name = "genisoimage-2";
  const std::string fixture = Sessions() + kSeparator + name + kSeparator;
  const std::string first = ReadBytes(fixture + "session-1.iso");
  const std::string second = ReadBytes(fixture + "session-2.iso");
  const auto kept =
      static_cast<int64_t>(first.find(ScriptPattern(50000, 5).substr(0, 2048)) / 2048);
  ASSERT_GT(kept, 16);
  const int64_t root = Little32(second, 16 * 2048 + 158);  // a disc address, as mastered
  const fs::path folder_path = fs::absolute(fs::path("out") / "damaged");
  fs::remove_all(folder_path);
  fs::create_directories(folder_path);
  const std::string folder = folder_path.string() + kSeparator;
  {
    SessionDisc disc(name, Wrap::kMode1Raw, folder, {root, kept});
    IsoLayout layout;
    std::string problem;
    ASSERT_TRUE(PlanIso(disc.disc, &layout, &problem)) << problem;
    IsoNotes notes;
    uint64_t progress_end = 0;
    const std::string compact = Write(disc, layout, folder + "disc.iso", &notes, &progress_end);
    EXPECT_LT(compact.size(), second.size()) << "not the compact ISO";
    ASSERT_EQ(notes.tracks.size(), 2u);
    EXPECT_EQ(notes.tracks[0].damaged_sectors, 1u);
    EXPECT_EQ(notes.tracks[0].first_damaged, kept);
    EXPECT_EQ(notes.tracks[1].damaged_sectors, 1u);
    EXPECT_EQ(notes.tracks[1].first_damaged, root);
  }
  fs::remove_all(folder_path);
}

}  // namespace

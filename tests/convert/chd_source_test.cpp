// CHD images made by chdman (tests/disc/make_chds.py) read back through
// ReadChd, ChdDisc and ChdSource, and held to the images they were made
// from: every byte of the decoded data, the tracks, the SHA-1, and what is
// said of damaged, cut and incomplete images.
#include "convert/chd_source.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "disc/disc_fixture.h"
#include "platform/file.h"
#include "platform/system_hash.h"
#include "support/scratch.h"

namespace {

// Where make_chds.py left its images, in this platform's form.
std::string Chds() {
  const char* chds = std::getenv("MORVENKO_CHDS");
  return chds == nullptr ? "" : chds;
}

std::string Fixture(const std::string& name) { return ReadBytes(Chds() + kPathSeparator + name); }

// An image read into memory, its layout and its opened source.
struct Opened {
  std::string bytes;
  MemorySource file{bytes};
  ChdLayout layout;
  ChdSource source;
  std::string problem;
};

ReadResult Open(Opened& image, const std::string& bytes, ChdSource* parent = nullptr,
                unsigned threads = 2) {
  image.bytes = bytes;
  const ReadResult read = ReadChd(image.file, image.bytes.size(), &image.layout, &image.problem);
  if (read != ReadResult::kRead) return read;
  return image.source.Open(image.layout, image.file, parent, threads, &image.problem);
}

// The whole data, read in order in steps of an odd size, so that reads
// start and end anywhere in hunks; empty when a read fails.
std::string ReadAll(ChdSource& source, size_t step = 100003) {
  std::string data(static_cast<size_t>(source.size()), '\0');
  for (size_t at = 0; at < data.size();) {
    size_t delivered = 0;
    if (!source.ReadAt(at, &data[at], std::min(step, data.size() - at), &delivered) ||
        delivered == 0) {
      return std::string();
    }
    at += delivered;
  }
  return data;
}

std::string Swapped(std::string samples) {
  for (size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
  return samples;
}

// A CD's frames as the image keeps them: each track's sectors (`data`
// bytes of each taken from `from`, its samples swapped for audio), then
// `pad` zero frames, padded to a multiple of 4; each frame 2352 bytes of
// sector, zeros after its data, 96 bytes of zero subcode.
struct CdTrack {
  uint64_t sectors;
  uint64_t data = 2352;
  bool audio = false;
  uint64_t pad = 0;
};

std::string CdFrames(const std::string& from, const std::vector<CdTrack>& tracks) {
  std::string frames;
  size_t at = 0;
  for (const CdTrack& track : tracks) {
    for (uint64_t s = 0; s < track.sectors; ++s) {
      std::string sector = from.substr(at, track.data);
      at += track.data;
      if (track.audio) sector = Swapped(sector);
      sector.resize(2448, '\0');
      frames += sector;
    }
    const uint64_t stored = track.sectors + track.pad;
    frames.append((stored + (4 - stored % 4) % 4 - track.sectors) * 2448, '\0');
  }
  return frames;
}

// What each image decodes to.
std::string Expected(const std::string& chd) {
  const std::vector<CdTrack> cd = {{301}, {451, 2352, true}, {77, 2352, true}};
  if (chd.rfind("cd", 0) == 0) return CdFrames(Fixture("cd.bin"), cd);
  if (chd.rfind("child", 0) == 0) return CdFrames(Fixture("child.bin"), cd);
  if (chd == "chtr.chd" || chd == "chcd.chd") return CdFrames(Fixture("cd.bin"), {{301}});
  if (chd == "mode2.chd") return CdFrames(Fixture("mode2.bin"), {{200}});
  if (chd == "iso.chd") {
    const std::string iso = Fixture("disc.iso");
    return CdFrames(iso, {{iso.size() / 2048, 2048}});
  }
  if (chd == "gd.chd") {
    // The GDI's audio is little-endian, as a CHD's is not.
    const std::string tracks =
        Fixture("gd-1.bin") + Swapped(Fixture("gd-2.raw")) + Fixture("gd-3.bin");
    return CdFrames(tracks, {{300, 2352, false, 150}, {100, 2352, false, 44450}, {200}});
  }
  return Fixture("dvd.iso");
}

struct Case {
  const char* chd;
  const char* parent;
  unsigned threads;
};

const Case kImages[] = {
    {"cd.chd", nullptr, 1},       {"cd.chd", nullptr, 4},       {"cd-cdzl.chd", nullptr, 4},
    {"cd-cdlz.chd", nullptr, 1},  {"cd-cdfl.chd", nullptr, 4},  {"cd-big.chd", nullptr, 1},
    {"cd-none.chd", nullptr, 4},  {"mode2.chd", nullptr, 1},    {"iso.chd", nullptr, 4},
    {"gd.chd", nullptr, 4},       {"dvd.chd", nullptr, 1},      {"dvd.chd", nullptr, 4},
    {"dvd-zlib.chd", nullptr, 1}, {"dvd-lzma.chd", nullptr, 4}, {"dvd-huff.chd", nullptr, 1},
    {"dvd-flac.chd", nullptr, 4}, {"dvd-none.chd", nullptr, 1}, {"dvd-bare.chd", nullptr, 4},
    {"child.chd", "cd.chd", 1},   {"child.chd", "cd.chd", 4},   {"child-none.chd", "cd.chd", 4},
    {"chtr.chd", nullptr, 1},     {"chcd.chd", nullptr, 4},
};

TEST(ChdSourceTest, EveryImageDecodesToWhatItWasMadeFrom) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  for (const Case& image : kImages) {
    SCOPED_TRACE(std::string(image.chd) + " on " + std::to_string(image.threads) + " threads");
    Opened parent;
    if (image.parent != nullptr) {
      ASSERT_EQ(Open(parent, Fixture(image.parent)), ReadResult::kRead) << parent.problem;
    }
    Opened opened;
    ASSERT_EQ(
        Open(opened, Fixture(image.chd), image.parent ? &parent.source : nullptr, image.threads),
        ReadResult::kRead)
        << opened.problem;
    const std::string expected = Expected(image.chd);
    ASSERT_EQ(opened.source.size(), expected.size());
    const std::string got = ReadAll(opened.source);
    ASSERT_EQ(got.size(), expected.size()) << opened.source.problem();
    const auto mismatch = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(mismatch.first == got.end())
        << "first difference at byte " << (mismatch.first - got.begin());
    EXPECT_EQ(opened.source.sha1_check(), opened.layout.header.compressed()
                                              ? ChdSource::Sha1Check::kMatched
                                              : ChdSource::Sha1Check::kNotStored);
  }
}

// Each forced codec is the first of the image's and compresses some of
// its hunks; the CD codecs left out the sync and parity of some sectors,
// which were made again above.
TEST(ChdSourceTest, ForcedCodecsAreTheOnesDecoded) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::pair<const char*, const char*> kForced[] = {
      {"dvd-zlib.chd", "zlib"}, {"dvd-lzma.chd", "lzma"}, {"dvd-huff.chd", "huff"},
      {"dvd-flac.chd", "flac"}, {"cd-cdzl.chd", "cdzl"},  {"cd-cdlz.chd", "cdlz"},
      {"cd-cdfl.chd", "cdfl"}};
  for (const auto& [chd, tag] : kForced) {
    SCOPED_TRACE(chd);
    Opened opened;
    ASSERT_EQ(Open(opened, Fixture(chd)), ReadResult::kRead) << opened.problem;
    EXPECT_EQ(ChdTagText(opened.layout.header.compressors[0]), "'" + std::string(tag) + "'");
    size_t coded = 0, restored = 0;
    for (const ChdHunk& hunk : opened.layout.hunks) {
      if (hunk.kind != ChdHunkKind::kCodec0) continue;
      ++coded;
      if (opened.bytes[hunk.offset] != 0) ++restored;  // the CD codecs' bitmap
    }
    EXPECT_GT(coded, 0u);
    if (std::string(tag) == "cdzl" || std::string(tag) == "cdlz") {
      EXPECT_GT(restored, 0u);
    }
  }
}

struct TrackExpected {
  int number;
  TrackMode mode;
  int64_t address;
  uint64_t sectors;
  uint64_t pregap;
  uint64_t frame;  // of its index 1 in the data
  bool swap;
  int session;
};

// The tracks as the metadata places them: stored pregaps (INDEX 00) before
// index 1, a pregap that is not stored only in the addresses, each track's
// frames padded to a multiple of 4, GD-ROM's PAD frames after its tracks
// and its high-density area at 45,000, in a session of its own.
TEST(ChdSourceTest, TracksLieWhereTheMetadataPutsThem) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::pair<const char*, std::vector<TrackExpected>> kDiscs[] = {
      {"cd.chd",
       {{1, TrackMode::kMode1_2448, 0, 301, 0, 0, false, 1},
        {2, TrackMode::kAudio_2448, 451, 301, 150, 454, true, 1},
        {3, TrackMode::kAudio_2448, 902, 77, 0, 756, true, 1}}},
      {"mode2.chd", {{1, TrackMode::kMode2_2448, 0, 200, 0, 0, false, 1}}},
      {"chtr.chd", {{1, TrackMode::kMode1_2448, 0, 301, 0, 0, false, 1}}},
      {"chcd.chd", {{1, TrackMode::kMode1_2448, 0, 301, 0, 0, false, 1}}},
      {"iso.chd", {{1, TrackMode::kChdMode1, 0, 217, 0, 0, false, 1}}},
      {"gd.chd",
       {{1, TrackMode::kMode1_2448, 0, 300, 0, 0, false, 1},
        {2, TrackMode::kAudio_2448, 450, 100, 0, 452, true, 1},
        {3, TrackMode::kMode1_2448, 45000, 200, 0, 45004, false, 2}}},
      {"dvd.chd", {{1, TrackMode::kMode1_2048, 0, 1477, 0, 0, false, 1}}},
      {"dvd-bare.chd", {{1, TrackMode::kMode1_2048, 0, 1477, 0, 0, false, 1}}},
  };
  for (const auto& [chd, tracks] : kDiscs) {
    SCOPED_TRACE(chd);
    Opened opened;
    ASSERT_EQ(Open(opened, Fixture(chd)), ReadResult::kRead) << opened.problem;
    Disc disc;
    const DiscFile decoded{&opened.source, opened.source.size()};
    ASSERT_EQ(ChdDisc(opened.layout, decoded, &disc, &opened.problem), ReadResult::kRead)
        << opened.problem;
    EXPECT_TRUE(TracksLieInTheirFiles(disc, {decoded}));
    ASSERT_EQ(disc.tracks.size(), tracks.size());
    const uint64_t unit = opened.layout.header.unit_bytes;
    for (size_t t = 0; t < tracks.size(); ++t) {
      const DiscTrack& got = disc.tracks[t];
      const TrackExpected& want = tracks[t];
      SCOPED_TRACE(TrackName(want.number));
      EXPECT_EQ(got.number, want.number);
      EXPECT_EQ(got.mode, want.mode);
      EXPECT_EQ(got.address, want.address);
      EXPECT_EQ(got.sectors, want.sectors);
      EXPECT_EQ(got.pregap, want.pregap);
      EXPECT_EQ(got.offset, want.frame * unit);
      EXPECT_EQ(got.swap_samples, want.swap);
      EXPECT_EQ(got.session, want.session);
      EXPECT_EQ(got.file, 0);
    }
  }
}

// The ISO writer reads a file system's blocks before it streams the
// data: the blocks come right, and the stream is still checked.
TEST(ChdSourceTest, ReadsHereAndThereThenInOrderStillCheckTheSha1) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  Opened opened;
  ASSERT_EQ(Open(opened, Fixture("dvd.chd"), nullptr, 3), ReadResult::kRead) << opened.problem;
  const std::string iso = Fixture("dvd.iso");
  for (uint64_t sector : {16u, 1400u, 17u, 700u, 3u, 1476u}) {
    std::string block(2048, '\0');
    size_t delivered = 0;
    ASSERT_TRUE(opened.source.ReadAt(sector * 2048, block.data(), block.size(), &delivered));
    ASSERT_EQ(delivered, block.size());
    EXPECT_EQ(block, iso.substr(sector * 2048, 2048)) << "sector " << sector;
  }
  EXPECT_EQ(opened.source.sha1_check(), ChdSource::Sha1Check::kNotYet);
  EXPECT_EQ(ReadAll(opened.source, 1048576), iso);
  EXPECT_EQ(opened.source.sha1_check(), ChdSource::Sha1Check::kMatched);
}

// A conversion that reads only a data track leaves the SHA-1 unchecked;
// ReadRest reads the rest, which checks it.
TEST(ChdSourceTest, ReadRestChecksWhatAConversionLeftUnread) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  Opened opened;
  ASSERT_EQ(Open(opened, Fixture("cd.chd")), ReadResult::kRead) << opened.problem;
  std::string track(301 * 2448, '\0');
  size_t delivered = 0;
  ASSERT_TRUE(opened.source.ReadAt(0, track.data(), track.size(), &delivered));
  EXPECT_EQ(opened.source.sha1_check(), ChdSource::Sha1Check::kNotYet);
  EXPECT_TRUE(opened.source.ReadRest());
  EXPECT_EQ(opened.source.sha1_check(), ChdSource::Sha1Check::kMatched);
}

uint64_t BigEndianAt(const std::string& bytes, size_t at, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string WithByte(std::string bytes, uint64_t at, char value) {
  bytes[static_cast<size_t>(at)] = value;
  return bytes;
}

std::string Sha1Of(const std::string& bytes) {
  SystemHash hash(HashAlgorithm::kSha1);
  std::string error, digest(20, '\0');
  EXPECT_TRUE(hash.Start(&error)) << error;
  hash.Add(bytes.data(), bytes.size());
  EXPECT_TRUE(hash.Finish(reinterpret_cast<unsigned char*>(digest.data()), &error)) << error;
  return digest;
}

// A damaged hunk fails the read that reaches it, naming the hunk and its
// sectors; what lies before it still reads.
TEST(ChdSourceTest, ADamagedHunkFailsTheReadsOfItsSectors) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  struct Damage {
    const char* chd;
    uint64_t hunk;
    const char* said;
  };
  const Damage kDamaged[] = {
      {"dvd-lzma.chd", 300, "hunk 300 (sectors 600 to 601 of the image) is damaged: "},
      {"cd-cdlz.chd", 10, "hunk 10 (track 01, sectors 80 to 87) is damaged: "},
      {"cd-cdfl.chd", 60, "hunk 60 (track 02, sectors 477 to 484) is damaged: "}};
  for (const auto& [chd, index, said] : kDamaged) {
    for (unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::string(chd) + " on " + std::to_string(threads) + " threads");
      Opened intact;
      ASSERT_EQ(Open(intact, Fixture(chd)), ReadResult::kRead) << intact.problem;
      const ChdHunk& hunk = intact.layout.hunks[index];
      ASSERT_EQ(hunk.kind, ChdHunkKind::kCodec0);
      const uint64_t at = hunk.offset + hunk.length / 2;
      Opened damaged;
      ASSERT_EQ(Open(damaged, WithByte(intact.bytes, at, static_cast<char>(~intact.bytes[at])),
                     nullptr, threads),
                ReadResult::kRead);
      EXPECT_TRUE(ReadAll(damaged.source).empty());
      EXPECT_EQ(damaged.source.failure(), ChdSource::Failure::kDamaged);
      EXPECT_EQ(damaged.source.problem().rfind(said, 0), 0u) << damaged.source.problem();
      std::string before(2048, '\0');
      size_t delivered = 0;
      EXPECT_TRUE(damaged.source.ReadAt(0, before.data(), before.size(), &delivered));
      EXPECT_EQ(before, Expected(chd).substr(0, 2048));
    }
  }
}

// Data whose hunks are right but whose SHA-1 is not (here the header's is
// changed, with the image's own SHA-1 made again to match it): the read
// that reaches the end fails, and so does every read after it.
TEST(ChdSourceTest, DataThatDoesNotMatchItsSha1FailsItsLastRead) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  std::string bytes = Fixture("dvd.chd");
  bytes[64] = static_cast<char>(~bytes[64]);
  // The image's SHA-1: of the data's, then the 'DVD ' entry's tag and the
  // SHA-1 of its payload, one NUL.
  bytes.replace(84, 20, Sha1Of(bytes.substr(64, 20) + "DVD " + Sha1Of(std::string(1, '\0'))));
  Opened opened;
  ASSERT_EQ(Open(opened, bytes), ReadResult::kRead) << opened.problem;
  EXPECT_TRUE(ReadAll(opened.source).empty());
  EXPECT_EQ(opened.source.sha1_check(), ChdSource::Sha1Check::kMismatched);
  EXPECT_EQ(opened.source.problem(), "its data does not match its SHA-1: it is damaged");
  std::string block(2048, '\0');
  size_t delivered = 0;
  EXPECT_FALSE(opened.source.ReadAt(0, block.data(), block.size(), &delivered));
}

// Images that are refused, with what is said of them.
TEST(ChdSourceTest, ImagesThatCannotBeReadAreRefusedInOneSentence) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  const std::string cd = Fixture("cd.chd"), dvd_none = Fixture("dvd-none.chd");
  std::string version4 = cd.substr(0, 124);
  version4.replace(8, 8, std::string("\0\0\0\x6C\0\0\0\x04", 8));
  std::string frames = cd;
  const size_t frames_at = frames.find("FRAMES:301");
  ASSERT_NE(frames_at, std::string::npos);
  frames[frames_at + 9] = '2';
  std::string map = cd;
  const size_t map_at = static_cast<size_t>(BigEndianAt(cd, 40, 8));
  map[map_at + 40] = static_cast<char>(~map[map_at + 40]);
  const std::pair<std::string, const char*> kRefused[] = {
      {map, "its map "},
      {version4, "it is a CHD image of version 4, which Morvenko cannot read; "},
      {Fixture("hd.chd"), "it is a hard-disk image, not a disc"},
      {cd.substr(0, cd.size() / 2), "its map lies past the end of the file: it is cut short"},
      {dvd_none.substr(0, dvd_none.size() - 100), "its metadata entry at offset "},
      {frames, "its metadata does not match its SHA-1: it is damaged"},
      {Fixture("child.chd"), "it needs its parent, the CHD image whose SHA-1 is "},
      {"MComprHD", "it is cut short inside its header"},
      {"MComprHE", "it does not start with the CHD magic: it is no CHD image"},
  };
  for (const auto& [bytes, said] : kRefused) {
    SCOPED_TRACE(said);
    Opened opened;
    EXPECT_EQ(Open(opened, bytes), ReadResult::kRefused);
    EXPECT_EQ(opened.problem.rfind(said, 0), 0u) << opened.problem;
  }
}

// Zstandard hunks, which chdman cannot make yet, from frames of the zstd
// tool: a zstd hunk, and a cdzs hunk of 8 Mode 1 sectors whose sync and
// parity were left out (its bitmap says so) and are made again.
TEST(ChdSourceTest, ZstandardHunksDecode) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  ChdHunkDecoder decoder;
  std::string problem;
  const std::string frame = Fixture("zstd-hunk.zst");
  std::string hunk(4096, '\0');
  ASSERT_TRUE(decoder.Decode(ChdTag("zstd"), reinterpret_cast<const unsigned char*>(frame.data()),
                             frame.size(), reinterpret_cast<unsigned char*>(hunk.data()),
                             hunk.size(), &problem))
      << problem;
  EXPECT_EQ(hunk, Fixture("zstd-hunk"));

  const std::string sectors = Fixture("cdzs-sectors.zst");
  const std::string stored = std::string(1, '\xFF') + static_cast<char>(sectors.size() >> 8) +
                             static_cast<char>(sectors.size()) + sectors +
                             Fixture("cdzs-subcodes.zst");
  std::string frames(8 * 2448, '\0');
  ASSERT_TRUE(decoder.Decode(ChdTag("cdzs"), reinterpret_cast<const unsigned char*>(stored.data()),
                             stored.size(), reinterpret_cast<unsigned char*>(frames.data()),
                             frames.size(), &problem))
      << problem;
  EXPECT_EQ(frames, CdFrames(Fixture("cd.bin"), {{8}}));
}

// A child's header names its parent by the parent's own SHA-1, which is
// how the parent is found among other images; another image is refused.
TEST(ChdSourceTest, AChildTakesOnlyItsOwnParent) {
  if (Chds().empty()) GTEST_SKIP() << "needs the images of make_chds.py (MORVENKO_CHDS)";
  Opened parent, other, child;
  ASSERT_EQ(Open(parent, Fixture("cd.chd")), ReadResult::kRead);
  ASSERT_EQ(Open(other, Fixture("mode2.chd")), ReadResult::kRead);
  const std::string child_bytes = Fixture("child.chd");
  MemorySource child_file(child_bytes);
  ChdHeader header;
  std::string problem;
  ASSERT_EQ(ReadChdHeader(child_file, child_bytes.size(), &header, &problem), ReadResult::kRead);
  EXPECT_TRUE(header.has_parent());
  EXPECT_EQ(header.parent_sha1, parent.layout.header.sha1);
  EXPECT_NE(header.parent_sha1, other.layout.header.sha1);
  EXPECT_EQ(Open(child, child_bytes, &other.source), ReadResult::kRefused);
  EXPECT_EQ(child.problem.rfind("its parent must be the CHD image whose SHA-1 is ", 0), 0u)
      << child.problem;
}

}  // namespace

// The one ISO image that a disc's data tracks make. By disc address: its
// block N is disc address `first` + N, so that the file system finds its
// blocks where it recorded them; a file system that does not start at disc
// address 0 (a CD-Extra disc's second session) is moved down as it is
// written. A disc whose data lies in several sessions makes a compact ISO
// instead: the last session's view, which sees the files of every session,
// laid out anew as a mastering tool lays out one session, without the gaps
// between sessions and the data that later sessions replaced.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/iso_tree.h"

struct IsoLayout {
  std::vector<size_t> tracks;  // the data tracks, indexes into the disc's tracks, by address
  int64_t first = 0;           // the disc address of block 0: that of the first data track
  int64_t end = 0;             // one past the last data sector
  // Where the file system that the ISO opens with has its volume
  // descriptors: 16 blocks into the last session that holds data.
  int64_t descriptors_at = 16;
  int sessions = 1;  // how many sessions hold data tracks

  uint64_t blocks() const { return static_cast<uint64_t>(end - first); }
  // Whether the file system needs rewriting: moved down, or descriptors
  // taken from a later session. A disc of one data session at address 0
  // keeps every byte as it is.
  bool Rewrites() const { return first != 0 || descriptors_at != first + 16; }
};

// False with `problem` when the disc has no data track or its data tracks
// overlap. Data tracks without sectors are left out, but for a disc whose
// only data track is empty: its ISO is empty.
bool PlanIso(const Disc& disc, IsoLayout* layout, std::string* problem);

// The 2048 bytes of user data of each disc address, read from the data
// tracks of a disc; zeros where no data track lies. A raw sector is read
// whole and checked as the copy of a track checks it, so that a block that
// is written from what was read here is not written unchecked.
class DiscBlocks : public BlockReader {
 public:
  DiscBlocks(const Disc& disc, const std::vector<DiscFile>& files) : disc_(disc), files_(files) {}
  bool ReadBlock(int64_t address, unsigned char* block) override;

  struct SectorNote {
    bool form2 = false;    // Mode 2 Form 2: only its first 2048 bytes are kept
    bool damaged = false;  // it fails its check
  };
  // What the check of a sector read here found.
  SectorNote NoteOf(int64_t address) const;

 private:
  const Disc& disc_;
  const std::vector<DiscFile>& files_;
  std::set<int64_t> form2_;  // the addresses of each kind read
  std::set<int64_t> damaged_;
};

// A block of the ISO with its new content.
struct RewrittenBlock {
  int64_t block = 0;    // in the ISO
  int64_t address = 0;  // the disc address it was read from
  std::string bytes;    // 2048
};

// Disc addresses [address, address + blocks), which the ISO holds in a row.
struct IsoRun {
  int64_t address = 0;
  uint64_t blocks = 0;
};

struct IsoRewrite {
  bool found = false;  // ISO 9660 volume descriptors were found
  // What the ISO holds, run after run from its block 0: one run from the
  // first data block to the last, or the runs of a compact ISO.
  std::vector<IsoRun> runs;
  bool compact = false;
  // What to write in place of the blocks that the runs name there, in the
  // order of the ISO.
  std::vector<RewrittenBlock> blocks;
  uint64_t unmovable = 0;  // addresses before the first data block, left as they were
  bool udf_left = false;   // a UDF file system, which is not moved

  uint64_t Blocks() const;  // of the ISO
};

// The ISO's runs and the blocks to write in it, read through `disc` (by
// disc address). For an ISO by disc address: the chosen volume descriptors
// at block 16 with the ISO's size, and, when the file system moves down,
// every block that holds an address, with that address lowered.
// For a disc whose data lies in several sessions, the compact ISO of the
// last session's view where its file system can be laid out anew whole
// (ISO 9660 only, every directory read, every address pointing at what the
// walk found): the system area and the descriptors, then every path table,
// directory, continuation area and boot catalog, each after what names it,
// then every file and boot image, in the order of their disc addresses, each
// extent once; every address moved through one map from disc address to
// ISO block, and every block that the walk read given in `blocks`. False
// only when a block could not be read.
bool PlanRewrite(BlockReader& disc, const IsoLayout& layout, IsoRewrite* rewrite);

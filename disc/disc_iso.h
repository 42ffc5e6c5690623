// The one ISO image that a disc's data tracks make, by disc address: its
// block N is disc address `first` + N, so that the file system finds its
// blocks where it recorded them. A file system that does not start at disc
// address 0 (a CD-Extra disc's second session) is moved down as it is
// written, and the volume descriptors of the last session that holds data,
// which sees the files of every session, are put where a reader looks.
#pragma once

#include <cstdint>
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
// tracks of a disc; zeros where no data track lies.
class DiscBlocks : public BlockReader {
 public:
  DiscBlocks(const Disc& disc, const std::vector<DiscFile>& files) : disc_(disc), files_(files) {}
  bool ReadBlock(int64_t address, unsigned char* block) override;

 private:
  const Disc& disc_;
  const std::vector<DiscFile>& files_;
};

// A block of the ISO with its new content.
struct RewrittenBlock {
  int64_t block = 0;  // in the ISO
  std::string bytes;  // 2048
};

struct IsoRewrite {
  bool found = false;                  // ISO 9660 volume descriptors were found
  std::vector<RewrittenBlock> blocks;  // in the order of the ISO
  uint64_t unmovable = 0;              // addresses before the first data block, left as they were
  bool udf_left = false;               // a UDF file system, which is not moved
};

// The blocks to write over the ISO's streamed data, read through `disc`
// (by disc address): the chosen volume descriptors at block 16 with the
// ISO's size, and, when the file system moves down, every block that holds
// an address, with that address lowered. False only when a block could not
// be read.
bool PlanRewrite(BlockReader& disc, const IsoLayout& layout, IsoRewrite* rewrite);

// The structures of an ISO 9660 file system that hold block addresses, read
// the way a reader of the file system reads them: volume descriptors, path
// tables, the directory trees of the primary and supplementary (Joliet)
// descriptors, Rock Ridge continuation areas and links, and the El Torito
// boot catalog. One walk serves both the check of a written ISO and the
// moving of a file system to another place, so that what is moved and what
// is checked cannot disagree.
#pragma once

#include <cstdint>
#include <vector>

#include "common/byte_source.h"

constexpr uint32_t kIsoBlockSize = 2048;

// 2048-byte blocks by the address the file system gives them.
class BlockReader {
 public:
  // False only when the block could not be read; a block that no data
  // covers reads as zeros.
  virtual bool ReadBlock(int64_t address, unsigned char* block) = 0;

 protected:
  ~BlockReader() = default;
};

// The blocks of an ISO image file, block N at byte N × 2048.
class IsoImageBlocks : public BlockReader {
 public:
  explicit IsoImageBlocks(ByteSource& iso) : iso_(iso) {}
  bool ReadBlock(int64_t address, unsigned char* block) override;

 private:
  ByteSource& iso_;
};

// Where the file system keeps a block address: 4 bytes at `offset` in
// `block` (a path table record's may run on into the next block).
struct AddressField {
  enum Form : uint8_t {
    kLittle,  // least significant byte first
    kBig,     // most significant byte first
    kBoth,    // both orders, little first: 8 bytes
  };
  int64_t block = 0;
  uint32_t offset = 0;
  Form form = kBoth;
  // An empty file's extent: readers still check it, but where it cannot be
  // moved nothing is lost.
  bool loose = false;

  bool operator<(const AddressField& other) const {
    return block != other.block ? block < other.block : offset < other.offset;
  }
};

// What one tree (the primary one, or a supplementary one) holds.
struct IsoTreeCount {
  uint64_t files = 0;                   // records other than "." and ".."
  uint64_t outside = 0;                 // of them, those whose extent leaves the volume
  uint64_t directories = 0;             // directories reached, the root included
  uint64_t unreadable_directories = 0;  // outside the volume, or records that do not parse
};

struct IsoWalk {
  std::vector<int64_t> descriptors;     // volume descriptor blocks in order, terminator included
  std::vector<int> descriptor_types;    // their types: 0 boot, 1 primary, 2 supplementary, 255 end
  std::vector<AddressField> addresses;  // every block address found, each once, in order
  std::vector<IsoTreeCount> trees;      // one per primary or supplementary descriptor
  bool udf = false;        // a UDF volume recognition sequence stands beside the descriptors
  bool truncated = false;  // the walk stopped at one of its limits
  bool found() const { return !trees.empty(); }
};

// Walks the file system whose volume descriptors start at block
// `descriptors_at`. An extent lies inside the volume when all its blocks are
// within [first, end): only those are read. Bounded whatever the bytes say:
// no directory is read twice, the depth and the number of records are
// capped. False only when a block could not be read.
bool WalkIsoFileSystem(BlockReader& blocks, int64_t descriptors_at, int64_t first, int64_t end,
                       IsoWalk* walk);

// The structures of an ISO 9660 file system that hold block addresses, read
// the way a reader of the file system reads them: volume descriptors, path
// tables, the directory trees of the primary and supplementary (Joliet)
// descriptors, Rock Ridge continuation areas and links, and the El Torito
// boot catalog and its boot images. One walk serves both the check of a
// written ISO and the moving of a file system to another place or into
// another order, so that what is moved and what is checked cannot disagree.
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
  // A ".." record's or a Rock Ridge parent link's: the first block of the
  // directory that the walk came from, which stands in for where it points
  // when a file system laid out anew does not keep that; -1 for others.
  int64_t parent = -1;

  bool operator<(const AddressField& other) const {
    return block != other.block ? block < other.block : offset < other.offset;
  }
};

// A run of blocks that the file system names: what an address field points
// at, with its length.
struct IsoExtent {
  enum Kind : uint8_t {
    kPathTable,
    kDirectory,
    kContinuation,  // a Rock Ridge continuation area (one block holds it)
    kBootCatalog,
    kFile,       // a file's extent (one of several for a multi-extent file)
    kBootImage,  // as much as El Torito loads or emulates
  };
  int64_t block = 0;
  uint64_t blocks = 0;
  Kind kind = kFile;
  int tree = -1;  // the index in IsoWalk::trees of the tree that names it; -1 for the others
  // The first block of what names it: a directory, a volume descriptor or
  // the boot catalog.
  int64_t named_in = 0;
  // A file's: the last continuation area of the record that names it, or -1.
  int64_t continued_in = -1;
  // A directory that only a Rock Ridge link (CL) names: readers come to it
  // by other ways than reading forward, so no order holds for it.
  bool linked = false;

  bool metadata() const { return kind != kFile && kind != kBootImage; }
};

// What one tree (the primary one, or a supplementary one) holds.
struct IsoTreeCount {
  uint64_t files = 0;                   // records other than "." and ".."
  uint64_t outside = 0;                 // of them, those whose extent leaves the volume
  uint64_t directories = 0;             // directories reached, the root included
  uint64_t unreadable_directories = 0;  // outside the volume, or records that do not parse
  // Directories and continuation areas that lie before the directory that
  // names them, files that lie before their directory or their record's
  // continuation areas: what a reader that reads the ISO forward (libarchive)
  // meets too late.
  uint64_t out_of_order = 0;
  bool rock_ridge = false;  // its records carry Rock Ridge (SUSP) entries
  bool joliet = false;      // a supplementary descriptor's tree of Joliet names
};

struct IsoWalk {
  std::vector<int64_t> descriptors;     // volume descriptor blocks in order, terminator included
  std::vector<int> descriptor_types;    // their types: 0 boot, 1 primary, 2 supplementary, 255 end
  std::vector<AddressField> addresses;  // every block address found, each once, in order
  std::vector<IsoExtent> extents;       // what they point at inside the volume, each time named
  std::vector<IsoTreeCount> trees;      // one per primary or supplementary descriptor
  // The tree that a reader reading forward (libarchive) takes: the primary
  // one where it has Rock Ridge or there is no Joliet tree, else the first
  // Joliet tree; -1 for none.
  int ForwardTree() const;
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

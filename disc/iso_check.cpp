/*
 * Checks an image of 2048-byte blocks for an ISO 9660 or UDF file system and turns what it finds
 * into warnings in words. It reads the primary volume descriptor at block 16 first. When that
 * descriptor is present, its size fields are compared with the file, and the directory trees are
 * walked through WalkIsoFileSystem. Otherwise only the UDF recognition blocks are looked for.
 * CheckIsoTrees picks one tree's counts, and HoldProblems and TreeProblems phrase them.
 */
#include "disc/iso_check.h"

#include <cstring>

#include "common/text.h"
#include "disc/byte_order.h"

namespace {

const size_t kBlock = 2048;

bool HasPrimaryDescriptor(ByteSource& iso, unsigned char (&descriptor)[kBlock]) {
  // Fills the caller's 2048-byte buffer with block 16 so that CheckIsoImage can read the size
  // fields from it. A failed or short read counts as no descriptor.
  return ReadExactly(iso, 16 * kBlock, descriptor, sizeof descriptor) && descriptor[0] == 1 &&
         std::memcmp(descriptor + 1, "CD001", 5) == 0;
}

bool HasUdfRecognition(ByteSource& iso) {
  unsigned char descriptor[8];
  for (uint64_t block = 16; block < 32; ++block) {
    // Only the first 8 bytes of each of blocks 16 to 31 are read. A block that cannot be read is
    // skipped and does not end the search.
    if (ReadExactly(iso, block * kBlock, descriptor, sizeof descriptor) &&
        (std::memcmp(descriptor + 1, "NSR02", 5) == 0 ||
         std::memcmp(descriptor + 1, "NSR03", 5) == 0)) {
      return true;
    }
  }
  return false;
}

// What makes files of a tree unreachable for every reader.
std::vector<std::string> HoldProblems(const IsoTreeCount& tree) {
  std::vector<std::string> problems;
  if (tree.outside != 0) {
    // The counts choose singular or plural wording, as in "1 of 1 file points" or "3 of 40 files
    // point".
    problems.push_back(DecimalText(tree.outside) + " of " + DecimalText(tree.files) +
                       (tree.files == 1 ? " file points" : " files point") + " outside the ISO");
  }
  if (tree.unreadable_directories != 0) {
    problems.push_back(
        DecimalText(tree.unreadable_directories) + " of " + DecimalText(tree.directories) +
        (tree.directories == 1 ? " directory cannot" : " directories cannot") + " be read");
  }
  return problems;
}

}  // namespace

bool HasFileSystem(ByteSource& iso) {
  unsigned char descriptor[kBlock];
  return HasPrimaryDescriptor(iso, descriptor) || HasUdfRecognition(iso);
}

bool CheckIsoTrees(ByteSource& iso, uint64_t size, IsoTreeCount* worst) {
  *worst = IsoTreeCount();
  IsoImageBlocks blocks(iso);
  IsoWalk walk;
  // The walk starts at block 16 and is bounded by the file's whole blocks. A 2,050,000-byte file
  // gives 1000 blocks, and the partial last block is left out.
  if (!WalkIsoFileSystem(blocks, 16, 0, static_cast<int64_t>(size / kBlock), &walk)) return false;
  for (const IsoTreeCount& tree : walk.trees) {
    // The tree with the most files outside plus unreadable directories is kept. The strict
    // comparison keeps the earlier of two equal trees.
    if (tree.outside + tree.unreadable_directories >
        worst->outside + worst->unreadable_directories) {
      *worst = tree;
    }
  }
  // When no tree has such problems, the first tree is reported, so its file and directory counts
  // are still filled in.
  if (worst->outside + worst->unreadable_directories == 0 && !walk.trees.empty()) {
    *worst = walk.trees.front();
  }
  const int forward = walk.ForwardTree();
  // The out-of-order count comes from the tree that ForwardTree names, whichever tree was picked
  // above. It is 0 when ForwardTree names none.
  worst->out_of_order = forward < 0 ? 0 : walk.trees[static_cast<size_t>(forward)].out_of_order;
  return true;
}

std::vector<std::string> TreeProblems(const IsoTreeCount& tree) {
  std::vector<std::string> problems = HoldProblems(tree);
  if (tree.out_of_order != 0) problems.push_back("directories out of order for bsdtar");
  return problems;
}

std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size) {
  std::vector<std::string> warnings;
  unsigned char descriptor[kBlock];
  if (HasPrimaryDescriptor(iso, descriptor)) {
    // Offsets 80 and 128 hold the volume size in blocks and the block size, both little-endian.
    // For example, 1000 blocks of 2048 bytes expect a 2,048,000-byte file, and any other file size
    // gets a warning.
    uint64_t blocks = LittleEndian(descriptor + 80, 4);
    uint64_t block_size = LittleEndian(descriptor + 128, 2);
    if (block_size != kBlock) {
      warnings.push_back("its volume descriptor gives a block size of " + DecimalText(block_size) +
                         " bytes, not 2048");
    } else if (blocks * kBlock != size) {
      warnings.push_back("its volume descriptor gives " + DecimalText(blocks * kBlock) +
                         " bytes, but the file has " + DecimalText(size));
    }
    IsoTreeCount tree;
    // A walk that fails adds no warnings. A UDF-only image, which has no primary descriptor, gets
    // no warnings at all.
    if (CheckIsoTrees(iso, size, &tree)) {
      for (const std::string& problem : HoldProblems(tree)) warnings.push_back(problem);
      if (tree.out_of_order != 0) {
        warnings.push_back(
            "its directories and files lie out of the order in which readers that read forward "
            "take them: bsdtar and other tools built on libarchive refuse it or leave files out");
      }
    }
  } else if (!HasUdfRecognition(iso)) {
    warnings.push_back("it holds neither an ISO 9660 nor a UDF file system, so it may not open");
  }
  return warnings;
}

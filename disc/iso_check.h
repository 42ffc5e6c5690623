// Whether a written ISO image holds a file system that opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/iso_tree.h"

// Whether an ISO image holds an ISO 9660 primary volume descriptor ("CD001"
// in block 16) or a UDF volume recognition sequence ("NSR02" or "NSR03"
// from block 16 on): a file system that opens.
bool HasFileSystem(ByteSource& iso);

// The worst of an ISO image's directory trees (primary, Joliet), walked
// whole: files that point outside the image, directories that cannot be
// read; its `out_of_order` is that of the tree that a reader reading
// forward takes. False only when the image could not be read.
bool CheckIsoTrees(ByteSource& iso, uint64_t size, IsoTreeCount* worst);

// What is wrong with a tree, a short sentence each, short enough for the
// window's status line: "3 of 120 files point outside the ISO", "1 of 15
// directories cannot be read", "directories out of order for bsdtar".
std::vector<std::string> TreeProblems(const IsoTreeCount& tree);

// Warnings about a written ISO image: neither an ISO 9660 primary volume
// descriptor nor a UDF volume recognition sequence, a volume size that
// disagrees with the file's size, a directory tree that does not hold, or
// one that readers which read forward refuse. Empty for a sound image.
std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size);

// Whether a written ISO image holds a file system that opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/byte_source.h"

// Whether an ISO image holds an ISO 9660 primary volume descriptor ("CD001"
// in block 16) or a UDF volume recognition sequence ("NSR02" or "NSR03"
// from block 16 on): a file system that opens.
bool HasFileSystem(ByteSource& iso);

// Warnings about a written ISO image: neither an ISO 9660 primary volume
// descriptor nor a UDF volume recognition sequence, or a volume size that
// disagrees with the file's size. Empty for a sound image.
std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size);

// Whether a written ISO image holds a file system that opens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/byte_source.h"

// Warnings about a written ISO image: neither an ISO 9660 primary volume
// descriptor nor a UDF volume recognition sequence, or a volume size that
// disagrees with the file's size. Empty for a sound image.
std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size);

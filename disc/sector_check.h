// The check of the raw data sectors that a conversion reads: the sync
// pattern, the address in the header against the one the disc model gives
// the sector, the mode byte against the track's, and the EDC. The P and Q
// parity is not checked. The data is copied as it is whatever the check
// says; the counts tell the user that the image is damaged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/sector.h"

// Whether the raw sector at `sector` (`format.size` bytes, of which the
// first 2352 are checked) passes as the sector of disc address `address`
// (LBA). Sectors of formats without a raw header (audio, 2048 or 2336
// bytes) carry nothing to check: they pass, and are not read.
bool RawSectorPasses(const SectorFormat& format, const unsigned char* sector, int64_t address);

struct SectorRunCheck {
  uint64_t failed = 0;
  int64_t first_failed = 0;  // the disc address of the first that failed, when any did
};

// Checks `count` consecutive sectors of a track, `format.size` bytes apart,
// the first at disc address `first_address`.
SectorRunCheck CheckRawSectors(const SectorFormat& format, const unsigned char* sectors,
                               size_t count, int64_t first_address);

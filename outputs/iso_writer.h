// The one ISO image of a disc's data tracks, as the window and bin2ISO
// write it: each data track's user data at its disc address, zeros between
// them, and the file system moved or completed where it must be.
#pragma once

#include <cstdint>
#include <vector>

#include "disc/disc_iso.h"
#include "outputs/track_copy.h"
#include "platform/pending_file.h"

// What the writing found, for the warnings that follow it.
struct IsoNotes {
  struct Track {
    int number = 0;
    uint64_t sectors = 0;
    uint64_t form2_sectors = 0;    // only their first 2048 bytes are kept
    uint64_t damaged_sectors = 0;  // raw data sectors that fail their check
    int64_t first_damaged = 0;     // the disc address of the first
  };
  std::vector<Track> tracks;  // those of the ISO, by disc address
  uint64_t unmovable = 0;     // addresses before the first data block, left as they were
  bool udf_left = false;      // a UDF file system, which was not moved
};

// Writes the ISO that `layout` plans into `iso`. `progress` hears of every
// block of every track, with the sectors done counted over all of them.
CopyOutcome WriteIso(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
                     CopyProgress& progress, IsoNotes* notes);

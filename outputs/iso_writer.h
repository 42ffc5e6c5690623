// The one ISO image of a disc's data tracks, as the window and bin2ISO
// write it: each data track's user data at its disc address, zeros between
// them, and the file system moved or completed where it must be; or, for a
// disc whose data lies in several sessions, the compact ISO of its last
// session's view (disc/disc_iso.h).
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
  // Those of the ISO, by disc address; after a failed read, those before
  // the track whose read failed.
  std::vector<Track> tracks;
  uint64_t unmovable = 0;       // addresses before the first data block, left as they were
  bool udf_left = false;        // a UDF file system, which was not moved
  uint64_t compact_blocks = 0;  // the blocks of a compact ISO; 0 for one by disc address
};

// Writes the ISO that `layout` plans into `iso`. `progress` hears of every
// block of every track, with the sectors done counted over all of them; of
// a compact ISO, which holds fewer blocks, of every block written, counted
// so that the count ends at the tracks' sectors all the same. The sectors
// of a track count in its notes where they are read, whether copied or
// read for the file system's plan.
CopyOutcome WriteIso(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
                     CopyProgress& progress, IsoNotes* notes);

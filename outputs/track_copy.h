// The copy of one track's sectors into an output: the 2048 bytes of user
// data of each data sector (an ISO image), or the samples of each audio
// sector (the data of a WAV file). Shared by NRG extraction and bin2ISO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/disc.h"
#include "disc/sector.h"
#include "platform/file.h"
#include "platform/pending_file.h"

// Where a track's sectors lie in their file, and how they are laid out.
struct TrackExtent {
  uint64_t offset = 0;  // of its first sector
  uint64_t sectors = 0;
  int64_t address = 0;  // the disc address of its first sector, which a raw one names
  TrackMode mode = TrackMode::kMode1_2048;
  bool swap_samples = false;  // audio stored most significant byte first
  // Bytes after the last whole sector, copied as they are with the last
  // block: a track of 2048-byte sectors read by a fixed layout.
  uint64_t tail = 0;
};

// What a receiver of progress that shows no step lets pass between two:
// the copy's own longest step.
const uint64_t kLongSteps = UINT64_MAX;

// Told after each step: where the reading of the source has come to, and
// how many of the track's sectors are done.
class CopyProgress {
 public:
  virtual void Copied(uint64_t source_position, uint64_t sectors_done) = 0;

  // The most sectors that may pass between two calls of Copied: 0 for one
  // after every block, for a receiver that shows each (a status line);
  // kLongSteps for one that shows none. More than a block lets sectors that
  // the system copies as they are go in long steps, a call into the system
  // each: where the file system shares blocks, a track costs a few calls
  // rather than one a MiB.
  uint64_t longest_step = 0;

 protected:
  ~CopyProgress() = default;
};

struct CopyOutcome {
  enum Result {
    kDone,
    kNoMemory,
    kReadFailed,
    kEndedEarly,
    kWriteFailed,
    kInterrupted,  // the run was asked to end (platform/interrupt.h): the output is unfinished
  };
  Result result = kDone;
  std::string reason;            // the system's words for a failed read or write
  bool disk_full = false;        // a write failed for want of space
  uint64_t form2_sectors = 0;    // Mode 2 Form 2: only their first 2048 bytes are kept
  uint64_t damaged_sectors = 0;  // raw data sectors that fail their check
  int64_t first_damaged = 0;     // the disc address of the first of them
};

// Where a track's bytes are read from: its image file, or what decodes it
// on the way (an ECM file).
struct TrackSource {
  ByteSource& bytes;
  File* file;  // the same bytes as a plain file, which the system can copy; else nullptr
};

// The files a disc's tracks lie in, as the writers read them.
class TrackFiles {
 public:
  // By the index that DiscTrack::file gives.
  virtual const std::vector<DiscFile>& disc_files() const = 0;
  virtual TrackSource Source(size_t index) = 0;

 protected:
  ~TrackFiles() = default;
};

// Blocks of 1 MiB for 2048-byte sectors, about 1 MiB for the others, read
// and written here; whole 2048-byte sectors that the system copies go in
// steps as long as the progress lets, 256 MiB at most. An interruption
// (platform/interrupt.h) stops the copy before the next step, and within a
// step that the system copies where a signal cuts it short or where it goes
// through a buffer.
CopyOutcome CopyTrack(const TrackSource& source, const TrackExtent& track, PendingFile& output,
                      CopyProgress& progress);

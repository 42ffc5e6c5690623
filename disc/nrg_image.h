// Nero's NRG images: the footer in the image's last bytes, and the chain of
// chunks that it points to, which holds the image's track table.
//
// The track data comes first. The footer, "NER5" and a 64-bit offset or
// "NERO" and a 32-bit one (big-endian), names where the chain begins: right
// after the last track's bytes. The chain is a run of chunks, each a 4-byte
// id, a 32-bit payload length and the payload, ending with "END!" directly
// before the footer. DAOI/DAOX (disc-at-once, one per session) and
// ETNF/ETN2 (track-at-once) give each track's byte range and sector size;
// CUES/CUEX give each track's disc address and whether it holds data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/disc.h"
#include "disc/sector.h"

// Where the track data of a one-track, disc-at-once image starts: after a
// pregap of 150 sectors of 2048 bytes. Images without a usable track table
// are read this way.
constexpr uint64_t kNrgDataStart = 307200;
constexpr size_t kNrgFooterSize = 20;

// The offset that the image's last 20 bytes name, or 0 when they are
// neither of the two footer forms ("NER5" first, then "NERO").
uint64_t NrgDataEnd(const unsigned char (&footer)[kNrgFooterSize]);

// Where a copy without a track table stops: the footer's offset where it
// lies past the data start, else the end of the file.
uint64_t NrgCopyEnd(uint64_t source_size, uint64_t data_end);

// One track as the image's table gives it, checked against the image.
struct NrgTrack {
  int session = 1;
  int number = 0;
  TrackMode mode = TrackMode::kMode1_2048;
  uint64_t index0 = 0;         // where its pregap starts; `start` when it has none
  uint64_t start = 0;          // its first sector (index 1)
  uint64_t end = 0;            // one past its last byte
  bool address_known = false;  // whether the table gives its disc address
  int64_t address = 0;         // the disc address (LBA) of index 1

  uint64_t sectors() const { return (end - start) / FormatOf(mode).size; }
  bool audio() const { return FormatOf(mode).audio; }
};

struct NrgLayout {
  enum Table {
    kNone,     // no footer, no chain, or a chain without a track table
    kDamaged,  // a chain or a table that does not hold together: `problem`
    kUsable,
  };
  Table table = kNone;
  std::string problem;
  uint64_t data_end = 0;         // the footer's offset; 0 without a footer
  std::vector<NrgTrack> tracks;  // when usable: in the order of the file, within it
};

// Reads the footer of an image of `size` bytes and the chain it points to,
// and checks the track table against itself, the CUE entries and the first
// sector of each track. False only when the image could not be read.
bool ReadNrgLayout(ByteSource& image, uint64_t size, NrgLayout* layout);

// The disc of an image of `size` bytes, its tracks in the image (file 0).
// With a usable track table: its tracks, and disc addresses the table does
// not give follow those before: index 1 of the first track at 0, each track
// after its pregap, each session after the gap. Without one: the fixed
// layout Nero writes for one Mode 1 track, its bytes from 307,200 up to the
// table (or the end of the file) as they are, a last part of a sector
// included; none when the file ends before 307,200.
Disc NrgDisc(const NrgLayout& layout, uint64_t size);

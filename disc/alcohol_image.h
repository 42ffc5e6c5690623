// Alcohol images, version 1: a descriptor (.mds) that gives the disc's
// sessions and tracks, and the sectors themselves in a data file (.mdf)
// that the descriptor names.
//
// The descriptor starts with "MEDIA DESCRIPTOR" and a header that points to
// one block per session; each session block points to its data blocks, one
// per entry of the disc's table of contents (points 1-99 are tracks, A0-A2
// the session's first and last track and its lead-out). A track's data block
// gives its start address, its start offset in the data file, its sector
// size, whether 96 sub-channel bytes follow each sector, and points to an
// index block (its pregap and its length) and to its file name.
//
// Reading takes two steps, because the descriptor names the files that the
// caller must find and open: ReadAlcoholDescriptor, then AlcoholDisc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/disc.h"

// A track as the descriptor gives it, checked against the descriptor alone.
struct AlcoholTrack {
  int number = 0;
  int session = 1;           // counted by the order of the session blocks
  int64_t address = 0;       // its start address (LBA), taken as index 1
  uint64_t sectors = 0;      // from index 1: its index block, else up to what follows
  uint64_t index0 = 0;       // pregap sectors its index block gives, stored or not
  uint64_t offset = 0;       // its start offset in its file: at index 0 or index 1
  uint32_t sector_size = 0;  // as given: 2048, 2336, 2352 (or 2448 with sub-channel)
  bool subchannel = false;   // 96 bytes follow each sector
  int mode = 0;              // the low nibble of its mode byte
  bool data = false;         // the data bit of its control nibble
  int file = kNoFile;        // into AlcoholDescriptor::file_names
};

struct AlcoholDescriptor {
  // The data files, in UTF-8 as written, each once, in the order of first
  // use; AlcoholDataFileName tells what each one means.
  std::vector<std::string> file_names;
  std::vector<AlcoholTrack> tracks;   // in the order of their numbers
  std::vector<std::string> warnings;  // what the descriptor's own fields disagree on
};

// Reads the descriptor of `size` bytes. kRefused with `problem` (to follow
// "<path>: ") for a file that is no version 1 descriptor or one that does
// not hold together; kReadFailed when a read failed.
ReadResult ReadAlcoholDescriptor(ByteSource& mds, uint64_t size, AlcoholDescriptor* descriptor,
                                 std::string* problem);

// The data file that a name written in the descriptor means: "*.mdf" (any
// "*.ext") is the descriptor's own name, as given in `mds_name`, with that
// extension; any other name is returned as written, folder or not.
std::string AlcoholDataFileName(const std::string& written, const std::string& mds_name);

// The disc, with `files` opened in the order of `descriptor.file_names`
// (a file without bytes leaves its tracks unavailable). Every track is
// checked against its file; the sectors' own headers settle its mode, where
// its pregap lies and its sector stride where they can.
ReadResult AlcoholDisc(const AlcoholDescriptor& descriptor, const std::vector<DiscFile>& files,
                       Disc* disc, std::string* problem);

// What a descriptor starts with.
constexpr char kAlcoholMark[] = "MEDIA DESCRIPTOR";

// What to say of an MDX image, which is refused by its name alone.
extern const char* const kAlcoholMdxProblem;

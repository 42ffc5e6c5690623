// One description of a disc, whatever image it was read from: its tracks
// in disc order, each with its session, its disc address, how its sectors
// are stored and where its bytes lie. Every image reader fills a Disc and
// nothing else; the outputs are planned from the Disc alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/sector.h"

// One of the files an image's tracks lie in, as a reader is given it.
struct DiscFile {
  ByteSource* bytes = nullptr;  // nullptr for a file that is not read (a CUE sheet's WAVE file)
  uint64_t size = 0;
};

// The track is in no file that is read: it counts for names and addresses,
// but has no bytes to convert.
constexpr int kNoFile = -1;

struct DiscTrack {
  int number = 0;   // 1 to 99
  int session = 1;  // from 1
  TrackMode mode = TrackMode::kMode1_2048;
  int64_t address = 0;        // disc address (LBA) of its index 1; LBA 0 is 00:02:00
  uint64_t sectors = 0;       // from index 1 up to its end
  uint64_t pregap = 0;        // sectors of its index 0 stored in its file right before index 1
  int file = 0;               // which of the image's files holds it, or kNoFile
  uint64_t offset = 0;        // of its index 1 sector in that file
  bool swap_samples = false;  // audio stored most significant byte first
  int line = 0;  // the line of a text descriptor that gives it, for messages; 0 for none

  const SectorFormat& format() const { return FormatOf(mode); }
  bool audio() const { return format().audio; }
  bool available() const { return file != kNoFile; }
  int64_t end() const { return address + static_cast<int64_t>(sectors); }
};

struct Disc {
  std::vector<DiscTrack> tracks;  // in the order of their numbers, which is that of the disc
  // What a reader found doubtful and how it decided, one short sentence
  // each ("track 03 starts at LBA 13500 by its sectors' headers, not 13350
  // as the image says"); said to the person together with the image's name.
  std::vector<std::string> warnings;
};

// How a reader's work on an image ended.
enum class ReadResult {
  kRead,
  kRefused,     // the image is not one that can be read: the reader says why
  kReadFailed,  // a read of its files failed; SystemErrorText() tells why
};

// The sectors between two sessions: the lead-out of the one before (6,750
// sectors after the first session, 2,250 after a later one), the lead-in of
// the next (4,500) and the pregap of its first track (150), counted from
// the end of the session before to index 1 of the next one's first track.
constexpr int64_t kGapAfterFirstSession = 11400;
constexpr int64_t kGapAfterLaterSession = 6900;
int64_t SessionGap(int session_before);

// "track 07": how messages name a track.
std::string TrackName(int64_t number);

// Checks the address of every raw data track against its first sector's
// header, which names its own address. Where they disagree the header is
// right: the track takes its address, and a warning says so. False only
// when a file could not be read.
bool ConfirmAddresses(Disc& disc, const std::vector<DiscFile>& files);

// Whether every available track lies within its file, in whole sectors:
// what every reader must make sure of.
bool TracksLieInTheirFiles(const Disc& disc, const std::vector<DiscFile>& files);

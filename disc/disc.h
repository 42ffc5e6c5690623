// One description of a disc, whatever image it was read from: its tracks
// in disc order, each with its session, its disc address, how its sectors
// are stored and where its bytes lie. Every image reader fills a Disc and
// nothing else; the outputs are planned from the Disc alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/byte_source.h"
#include "disc/sector.h"

// One of the files an image's tracks lie in, as a reader is given it.
struct DiscFile {
  ByteSource* bytes = nullptr;  // nullptr for a file that is not read (a CUE sheet's WAVE file)
  uint64_t size = 0;
};

// What a reader says of an image: a short sentence, about one line of a
// text descriptor (a CUE sheet's, a .ccd's) or about the whole image. It is
// said with the image's name: "disc.cue line 7: <text>", "disc.nrg: <text>".
struct ImageNote {
  // The doubts that the window sums up in a few words of its status line;
  // it passes over the others.
  enum class Kind { kOther, kAddressFromHeaders, kTableUnusable };

  ImageNote() = default;
  ImageNote(std::string note_text, int note_line = 0, Kind note_kind = Kind::kOther)
      : text(std::move(note_text)), line(note_line), kind(note_kind) {}

  // A line that is no line: the text names what it is about itself.
  static constexpr int kOwnSubject = -1;

  std::string text;
  int line = 0;  // 0: about the whole image
  Kind kind = Kind::kOther;
};

// The track is in no file that is read: it counts for names and addresses,
// but has no bytes to convert.
constexpr int kNoFile = -1;

// The control bits of a track's sub-channel that its CUE sheet writes as
// FLAGS: PRE, DCP and 4CH.
constexpr unsigned kFlagPreEmphasis = 0x1;
constexpr unsigned kFlagCopyPermitted = 0x2;
constexpr unsigned kFlagFourChannels = 0x8;

struct DiscTrack {
  int number = 0;   // 1 to 99
  int session = 1;  // from 1
  TrackMode mode = TrackMode::kMode1_2048;
  int64_t address = 0;        // disc address (LBA) of its index 1; LBA 0 is 00:02:00
  uint64_t sectors = 0;       // from index 1 up to its end
  uint64_t pregap = 0;        // sectors of its index 0 stored in its file right before index 1
  int file = 0;               // which of the image's files holds it, or kNoFile
  uint64_t offset = 0;        // of its index 1 sector in that file
  uint64_t tail = 0;          // bytes of a last, part sector after the whole ones, kept as they are
  bool swap_samples = false;  // audio stored most significant byte first
  // Its sectors leave room for sub-channel data but hold none (a CHD
  // track stored without subcode).
  bool subchannel_empty = false;
  // Its ISRC, 12 characters and a zero, where the image gives it. The codes
  // are kept in place, so that tracks and discs copy as plain bytes.
  char isrc[13] = {};
  unsigned flags = 0;  // kFlag... where the image gives them
  int line = 0;        // the line of a text descriptor that gives it, for messages; 0 for none

  const SectorFormat& format() const { return FormatOf(mode); }
  bool audio() const { return format().audio; }
  bool available() const { return file != kNoFile; }
  int64_t end() const { return address + static_cast<int64_t>(sectors); }
};

struct Disc {
  std::vector<DiscTrack> tracks;  // in the order of their numbers, which is that of the disc
  // What a reader found doubtful and how it decided ("track 03 starts at
  // LBA 13500 by its sectors' headers, not 13350 as the image says").
  std::vector<ImageNote> warnings;
  // The image held no usable table of its tracks: they lie where a fixed
  // rule puts them, and are copied as they lie.
  bool fixed_layout = false;
  // The media catalog number (the disc's UPC/EAN, 13 digits and a zero),
  // where the image gives it.
  char catalog[14] = {};
  // The image was made by a copy program, which keeps audio as the drive
  // read it: shifted by the drive's read offset, which it does not record,
  // where a careful rip corrects it.
  bool audio_offset_unknown = false;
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

// Sets a code of the disc (Disc::catalog, DiscTrack::isrc: room for `size`
// bytes) to `text` when it fills all but the ending zero, else to none.
void SetCode(const std::string& text, char* code, size_t size);

// "track 07": how messages name a track.
std::string TrackName(int64_t number);

// Checks the address of every raw data track against its first sector's
// header, which names its own address. Where they disagree the header is
// right: the track takes its address, and a warning says so
// (kAddressFromHeaders). False only when a file could not be read.
bool ConfirmAddresses(Disc& disc, const std::vector<DiscFile>& files);

// Whether every available track lies within its file, in whole sectors
// (and its tail): what every reader must make sure of, and what the engine
// holds every disc to before it reads a byte of a track.
bool TracksLieInTheirFiles(const Disc& disc, const std::vector<DiscFile>& files);

// CUE sheets as rips write them: the FILE, TRACK and INDEX entries that say
// where each track's sectors lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/sector.h"

struct CueTrack {
  int number = 0;
  int session = 1;  // from the last "REM SESSION nn" before it
  TrackMode mode = TrackMode::kAudio;
  int64_t index0 = -1;  // frames from the start of the file, -1 when absent
  int64_t index1 = -1;
  int64_t pregap = 0;   // frames of PREGAP: on the disc before index 1, not in the file
  int64_t postgap = 0;  // frames of POSTGAP: on the disc after the track, not in the file
  std::string isrc;     // from ISRC
  unsigned flags = 0;   // kFlag... from FLAGS
  int line = 0;

  // Where the track's sectors begin in its file: its pregap when it has one.
  int64_t FirstIndex() const { return index0 >= 0 ? index0 : index1; }
};

struct CueFile {
  std::string name;         // as written, separators unchanged
  std::string type;         // as written: BINARY, MOTOROLA, WAVE, MP3, AIFF, ...
  bool raw = false;         // BINARY or MOTOROLA: sectors as a disc holds them
  bool big_endian = false;  // MOTOROLA: audio samples most significant byte first
  std::vector<CueTrack> tracks;
  int line = 0;
};

struct CueMessage {
  int line = 0;  // 0 when it is about the whole sheet
  std::string message;
};

struct CueSheet {
  std::vector<CueFile> files;
  std::string catalog;  // from CATALOG
  // Lines with commands that say nothing of where a track's bytes are and
  // that are not known: rippers and burners add their own.
  std::vector<CueMessage> warnings;
};

// False with `error` set when the text is no CUE sheet we can convert; the
// sheet's warnings up to the error are kept. Commands that place bytes
// (FILE, TRACK, INDEX, PREGAP, POSTGAP) are held to their form; other
// unknown commands are warnings. CATALOG, ISRC and FLAGS are kept where
// they are well-formed, warnings where not. Rips of discs of several sessions mark the
// first track of each with "REM SESSION nn".
bool ParseCueSheet(const std::string& text, CueSheet* sheet, CueMessage* error);

// The disc of a parsed sheet, its FILE entries opened as `files` in their
// order (a file that is not read, WAVE or MP3, without bytes): each track's
// sectors lie from its INDEX 01 to the next track's first index in the same
// file, or to the end of the file, and its disc address follows from the
// tracks before it, their gaps and the gaps between sessions. Tracks in
// files that are not read count for names and addresses only, with a
// warning. kRefused with `problem` for a track without sectors or a file
// shorter than the sheet says.
ReadResult CueDisc(const CueSheet& sheet, const std::vector<DiscFile>& files, Disc* disc,
                   ImageNote* problem);

// Whether the first bytes of a file are text, as a CUE sheet is: no NUL
// byte, and mostly printable characters (in any 8-bit encoding) and line
// breaks. A disc image given in its sheet's place is not.
bool LooksLikeText(const std::string& head);

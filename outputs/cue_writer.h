// A disc as the files a careful rip keeps, which DAT files of good dumps
// list: a BIN file per track, "<base> (Track N).bin" ("<base>.bin" for a
// disc of one track; two digits on a disc of ten or more tracks), and the
// CUE sheet "<base>.cue" that names them. Every sector is 2352 bytes,
// whatever the image stores: raw sectors as they are (any sub-channel data
// after them dropped), user data alone made whole again at its disc
// address, audio as little-endian samples. Each track's file starts at its
// index 0, the first track's at its index 1 (the disc's first 150 sectors
// are no track's); a pregap that the image does not store is made as a
// pressed disc holds it: silence for audio, empty sectors of the track's
// mode for data. The first track of a later session has a pregap of 150
// sectors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "outputs/output_plan.h"
#include "outputs/output_writers.h"
#include "outputs/track_copy.h"
#include "platform/pending_file.h"

// Where a track's file comes from: `made` sectors that the image does not
// store, then `stored` sectors of its file from `offset` on.
struct TrackFileLayout {
  int64_t address = 0;  // disc address of the file's first sector
  uint64_t made = 0;
  uint64_t stored = 0;
  uint64_t offset = 0;
  uint64_t index1 = 0;  // sectors of the file before the track's index 1
};

TrackFileLayout TrackFileOf(const Disc& disc, size_t track);

// "<base> (Track 2).bin", "<base> (Track 02).bin" on a disc of ten or more
// tracks, "<base>.bin" on a disc of one: the file of the disc's track
// `track`, and the name its --hash line has.
std::string TrackFileName(const std::string& base, const Disc& disc, size_t track);

// One output per track (OutputKind::kTrackBin), then the sheet
// (kCueSheet). False with `problem` for a disc whose track files cannot be
// made: a track in no file that is read, a gap longer than a disc, a name
// that a sheet cannot quote.
bool PlanCueOutputs(const Disc& disc, const OutputPolicy& policy,
                    std::vector<PlannedOutput>* outputs, std::string* problem);

// The sheet of the disc, its track files named by `names` (in track order),
// lines ending in CR LF as rippers write them.
std::string CueSheetText(const Disc& disc, const std::vector<std::string>& names);

// Writes the file of the disc's track `track`.
CopyOutcome WriteTrackFile(const Disc& disc, size_t track, TrackFiles& files, PendingFile& bin,
                           CopyProgress& progress);

// What keeps the files of this disc from being those of a good dump, in
// sentences to follow "<image>: ": audio at a read offset the image does
// not record, Mode 2 subheaders the image does not keep, sub-channel data
// left out.
std::vector<std::string> CueWarnings(const Disc& disc);

// bin2ISO's --to cue: the track files and the sheet, planned by
// PlanCueOutputs.
OutputWriters CueOutputWriters();

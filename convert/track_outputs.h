// bin2ISO's outputs: one ISO image per data track, one WAV file per audio
// track, whatever image the tracks come from (a CUE sheet's BIN files or
// an NRG image).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/reporter.h"
#include "convert/track_copy.h"
#include "platform/file.h"

// One track to write, and where its bytes come from.
struct TrackJob {
  int number = 0;
  std::string where;  // what messages name its source by: "disc.cue line 7", "disc.nrg"
  File* source = nullptr;
  std::string source_path;
  TrackExtent extent;
  std::string output;
};

// "track 07": how messages name a track.
std::string TrackName(int number);

// The folder the outputs go to: `argument` as a folder, or `beside` when
// it is empty. Reports an argument that names no folder; an ExitCode.
int OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                 Reporter& report);

// "<folder><base>.iso" (or .wav) for a disc of one track, "<base>-NN.iso"
// by track number for more: names that do not change with what is skipped.
std::string TrackOutputName(const std::string& folder, const std::string& base, int number,
                            bool audio, size_t tracks);

// Refuses the whole run when an output would be one of the inputs, before
// anything is written. An ExitCode.
int RefuseOverwritingInputs(const std::vector<TrackJob>& jobs,
                            const std::vector<std::pair<File*, std::string>>& inputs,
                            Reporter& report);

// Writes every track. A track that cannot be converted does not stop the
// others; a failed read, write or rename stops everything. An ExitCode.
int WriteTracks(const std::vector<TrackJob>& jobs, Reporter& report);

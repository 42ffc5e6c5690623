// What a disc becomes, planned from the disc model alone: which outputs,
// of which kind, under which names, each with the tracks it takes. Each
// kind of output has its writer; a new kind is a row here and a writer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "disc/disc.h"
#include "disc/disc_iso.h"

enum class OutputKind {
  kIso,       // the disc's data tracks, by disc address (outputs/iso_writer.h)
  kWav,       // one audio track's samples (outputs/wav_writer.h)
  kTrackBin,  // one track as 2352-byte sectors, as a careful rip keeps it (outputs/cue_writer.h)
  kCueSheet,  // the CUE sheet of those files
};

struct PlannedOutput {
  OutputKind kind = OutputKind::kIso;
  std::string path;
  // Indexes into the disc's tracks: the ISO's data tracks by disc address,
  // the one audio track of a WAV file or the one track of a track file, or
  // every track for a CUE sheet.
  std::vector<size_t> tracks;
  IsoLayout iso;  // for an ISO
};

struct OutputPolicy {
  // The folder and name the outputs share, before their extension:
  // "isos/disc" for isos/disc.iso.
  std::string base;
  // bin2ISO names an ISO "<base>.iso", or "<base>-NN.iso" by its first data
  // track on a disc with audio, and a WAV "<base>-NN.wav" by its track
  // ("<base>.wav" on a disc of one track); names count every track of the
  // disc, whatever is skipped. The window writes "<base>.iso" alone.
  bool wav = true;
};

// The outputs in the order of the disc: the ISO where its first data track
// stands. A disc whose only data track is empty (an NRG image without a
// track table and without track data) still gets its ISO, empty. False with
// `problem`, to follow "<image>: ", when the data tracks cannot make one
// ISO (they overlap, or one starts before the disc's first sector).
bool PlanOutputs(const Disc& disc, const OutputPolicy& policy, std::vector<PlannedOutput>* outputs,
                 std::string* problem);

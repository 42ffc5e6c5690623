#include "outputs/output_writers.h"

#include "outputs/wav_writer.h"

namespace {

CopyOutcome WriteIsoOutput(const Disc& disc, const PlannedOutput& output, TrackFiles& files,
                           PendingFile& file, CopyProgress& progress, IsoNotes* notes) {
  return WriteIso(disc, output.iso, files, file, progress, notes);
}

CopyOutcome WriteWavOutput(const Disc& disc, const PlannedOutput& output, TrackFiles& files,
                           PendingFile& file, CopyProgress& progress, IsoNotes*) {
  return WriteWav(disc.tracks[output.tracks[0]], files, file, progress);
}

const OutputWriter kIsoWriter = {OutputKind::kIso, WriteIsoOutput};
const OutputWriter kAllWriters[] = {kIsoWriter, {OutputKind::kWav, WriteWavOutput}};

// Each set a constant of its own, so that the linker keeps only the one a
// program uses, and the writers it names.
const OutputWriters kAllSet = {kAllWriters, sizeof kAllWriters / sizeof kAllWriters[0], PlanOutputs,
                               true};
const OutputWriters kIsoSet = {&kIsoWriter, 1, PlanOutputs, true};

}  // namespace

const OutputWriter* OutputWriters::Find(OutputKind kind) const {
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].kind == kind) return &rows[i];
  }
  return nullptr;
}

OutputWriters AllOutputWriters() { return kAllSet; }

OutputWriters IsoOutputWriter() { return kIsoSet; }

// The writer of each kind of output, one row each, all of one shape: an
// output kind is a row here and a rule of the planner (output_plan.h). A
// front end has the writers it needs: bin2ISO every one, the window the
// ISO's alone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "outputs/iso_writer.h"
#include "outputs/output_plan.h"
#include "outputs/track_copy.h"
#include "platform/pending_file.h"

struct OutputWriter {
  OutputKind kind;
  // Writes `output` of `disc` into `file`; what the writing of an ISO found
  // goes to `notes`.
  CopyOutcome (*write)(const Disc& disc, const PlannedOutput& output, TrackFiles& files,
                       PendingFile& file, CopyProgress& progress, IsoNotes* notes);
};

struct OutputWriters {
  const OutputWriter* rows;
  size_t count;
  // What a disc becomes with these writers: PlanOutputs, or the plan of a
  // set that makes other files.
  bool (*plan)(const Disc& disc, const OutputPolicy& policy, std::vector<PlannedOutput>* outputs,
               std::string* problem);
  // Whether an output may replace a file of its name (an ISO, a WAV file),
  // or is put in place only where none has it (the files of a rip, which
  // may be a disc's only copy; bin2ISO refuses them before writing).
  bool replace;
  const OutputWriter* Find(OutputKind kind) const;
};

OutputWriters AllOutputWriters();
OutputWriters IsoOutputWriter();

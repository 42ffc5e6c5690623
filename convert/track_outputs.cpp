/*
 * Writes each planned track as its own ISO or WAV file through a PendingFile that is put in place
 * only after the copy and close succeed. WriteTracks runs WriteTrack over the jobs in order.
 * WriteTrack checks the WAV size limit, creates the output, writes a WAV header for audio, copies
 * with CopyTrack while PercentProgress reports, and commits; it then reports 100 percent and the
 * track's warnings, and checks a data output as an ISO image. RefuseOverwritingInputs compares
 * every output with every input before anything is written.
 */
#include "convert/track_outputs.h"

#include "common/text.h"
#include "convert/file_names.h"
#include "convert/file_source.h"
#include "disc/iso_check.h"
#include "disc/wav.h"
#include "platform/pending_file.h"

namespace {

// Progress in percent, 99 at most: 100 is for the output in place.
class PercentProgress : public CopyProgress {
 public:
  // label_ keeps a reference, so the label string must outlive this object, as WriteTrack's local
  // does.
  PercentProgress(const std::string& label, uint64_t sectors, Reporter& report)
      : label_(label), sectors_(sectors), report_(report) {}
  void Copied(uint64_t, uint64_t sectors_done) override {
    // For example, 500 of 2000 sectors gives 500*99/2000 = 24. A value is reported only when it
    // differs from the last one shown.
    int percent = static_cast<int>(sectors_done * 99 / sectors_);
    if (percent != shown_) report_.Progress(label_, shown_ = percent);
  }

 private:
  const std::string& label_;
  const uint64_t sectors_;
  Reporter& report_;
  int shown_ = -1;
};

void CheckIso(const std::string& path, Reporter& report) {
  File iso;
  uint64_t size = 0;
  // The check is advisory: a file that cannot be reopened or sized just gets no warnings.
  if (iso.OpenForReading(path) != File::Opened::kYes || !iso.Size(&size)) return;
  FileSource source(iso);
  for (const std::string& warning : CheckIsoImage(source, size)) {
    report.Warning(Shown(path) + ": " + warning);
  }
}

int WriteTrack(const TrackJob& job, Reporter& report) {
  const SectorFormat& format = FormatOf(job.extent.mode);
  const std::string label =
      TrackName(job.number) + " (" + format.name + ") -> " + Shown(job.output);
  // Counts the kept bytes of the track. A WAV's RIFF size field holds these bytes plus 36 header
  // bytes in 32 bits, so larger tracks are refused before any file is made.
  const uint64_t samples = job.extent.sectors * format.kept();
  if (format.audio && samples > 0xFFFFFFFFu - 36) {
    report.Error(label + ": too long for a WAV file");
    return kExitBadInput;
  }
  PendingFile out;
  int status = CreateOutput(out, job.output, report);
  if (status != kExitOk) return status;
  if (format.audio) {
    // The cast cannot truncate, because the size was checked above.
    std::string header = WavHeader(static_cast<uint32_t>(samples));
    if (!out.Write(header.data(), header.size())) {
      return report.SystemError("cannot write " + Shown(job.output));
    }
  }
  PercentProgress progress(label, job.extent.sectors, report);
  CopyOutcome copied = CopyTrack(*job.source, job.extent, out, progress);
  // Every failure returns kExitIoFailure, which makes WriteTracks stop all remaining tracks. The
  // PendingFile is never committed, so no partial output is put in place.
  switch (copied.result) {
    case CopyOutcome::kDone:
      break;
    case CopyOutcome::kNoMemory:
      report.Error(label + ": not enough memory");
      return kExitIoFailure;
    case CopyOutcome::kReadFailed:
      report.Error(WithReason("cannot read " + Shown(job.source_path), copied.reason));
      return kExitIoFailure;
    case CopyOutcome::kEndedEarly:
      report.Error("cannot read " + Shown(job.source_path) + ": it ended early");
      return kExitIoFailure;
    case CopyOutcome::kWriteFailed:
      report.Error(WithReason("cannot write " + Shown(job.output), copied.reason));
      return kExitIoFailure;
  }
  if (!out.Close()) return report.SystemError("cannot write " + Shown(job.output));
  // Close comes first so that late write errors surface. Commit then replaces any existing file of
  // that name.
  if (!out.Commit(PendingFile::Replace::kYes)) {
    return report.SystemError("cannot put " + Shown(job.output) + " in place");
  }
  // 100 percent is shown only once the file is in place, matching PercentProgress's cap at 99.
  report.Progress(label, 100);
  const std::string track = job.where + ": " + TrackName(job.number);
  if (copied.form2_sectors != 0) {
    report.Warning(track + " has " + DecimalText(copied.form2_sectors) + " of its " +
                   DecimalText(job.extent.sectors) +
                   " sectors in Mode 2 Form 2 (XA audio or video, 2324 bytes each); the ISO "
                   "image keeps the first 2048 bytes of each");
  }
  if (job.extent.mode == TrackMode::kCdg) {
    report.Warning(track + " is CD+G: the WAV file holds its audio; the graphics are not kept");
  }
  if (copied.headerless_sectors != 0) {
    report.Warning(track + " has " + DecimalText(copied.headerless_sectors) +
                   " sectors without the sync and mode of its other sectors; they were copied "
                   "as they lie");
  }
  // Only data tracks are reread as ISO images; a WAV output has no file system to check.
  if (!format.audio) CheckIso(job.output, report);
  return kExitOk;
}

}  // namespace

std::string TrackName(int number) {
  return "track " + PaddedDecimal(static_cast<uint64_t>(number), 2);
}

int OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                 Reporter& report) {
  if (argument.empty()) {
    *folder = beside;
    return kExitOk;
  }
  if (!IsFolder(argument)) {
    // Tells apart a path that exists but is not a folder from one that does not exist at all.
    report.Error(FileExists(argument) ? Shown(argument) + " is not a folder"
                                      : "the output folder " + Shown(argument) + " does not exist");
    return kExitBadInput;
  }
  *folder = AsFolder(argument);
  return kExitOk;
}

std::string TrackOutputName(const std::string& folder, const std::string& base, int number,
                            bool audio, size_t tracks) {
  std::string name = base;
  // For example, folder "out/", base "disc", number 3, audio, 4 tracks gives "out/disc-03.wav";
  // with 1 track it gives "out/disc.iso". The folder is prefixed exactly as given.
  if (tracks > 1) name += "-" + PaddedDecimal(static_cast<uint64_t>(number), 2);
  return folder + name + (audio ? ".wav" : ".iso");
}

int RefuseOverwritingInputs(const std::vector<TrackJob>& jobs,
                            const std::vector<std::pair<File*, std::string>>& inputs,
                            Reporter& report) {
  for (const TrackJob& job : jobs) {
    // Every output is compared with every input, and the first match or lookup failure ends the
    // check.
    for (const auto& [file, path] : inputs) {
      bool same = false;
      // When the comparison itself fails, that is a system error, not a refusal.
      if (!file->IsSameFile(job.output, &same)) {
        return report.SystemError("cannot look at " + Shown(job.output));
      }
      if (same) {
        report.Error("the output " + Shown(job.output) + " would be the input " + Shown(path) +
                     "; nothing was written");
        return kExitBadInput;
      }
    }
  }
  return kExitOk;
}

int WriteTracks(const std::vector<TrackJob>& jobs, Reporter& report) {
  int status = kExitOk;
  for (const TrackJob& job : jobs) {
    int written = WriteTrack(job, report);
    // An I/O failure stops the loop at once. Any other non-OK code is remembered, the last one
    // winning, and the remaining tracks still run.
    if (written == kExitIoFailure) return written;
    if (written != kExitOk) status = written;
  }
  return status;
}

/*
 * Runs one image conversion for the command line and turns its events into a Reporter's errors,
 * warnings, progress and notes. ConvertImage builds a ConversionRequest and passes Convert two
 * objects: a ToolReport that words each event, and a RunObserver that refuses existing rip files,
 * asks the run's name checks and feeds ImageHashes. Checksum lines reach the caller only when the
 * result is kDone. ToolReport keeps the image path and a pointer to its Disc from Planned, which
 * Label, Where and Written rely on, so Planned must arrive before any output's events.
 */
#include "convert/tool_report.h"

#include "common/text.h"
#include "convert/file_names.h"
#include "convert/image_hashes.h"
#include "outputs/cue_writer.h"
#include "outputs/written_iso.h"

namespace {

// Words the events of one conversion as bin2ISO's lines.
class ToolReport : public ConversionEvents {
 public:
  explicit ToolReport(Reporter& report) : report_(report) {}

  void Note(const std::string& text) override { report_.Note(text); }

  void Warning(const std::string& subject, const ImageNote& note) override {
    report_.Warning(NoteText(subject, note));
  }

  void Planned(const std::string& image, const Disc& disc,
               const std::vector<PlannedOutput>& outputs) override {
    image_ = image;
    // disc_ points at the caller's Disc, which must outlive the later events: they index its
    // tracks with each output's tracks entries.
    disc_ = &disc;
    // An output list that ends in a CUE sheet marks a rip, and only a rip asks for CueWarnings. An
    // empty list is never a rip.
    const bool rip = !outputs.empty() && outputs.back().kind == OutputKind::kCueSheet;
    for (const std::string& warning : rip ? CueWarnings(disc) : std::vector<std::string>()) {
      report_.Warning(Shown(image) + ": " + warning);
    }
  }

  void Started(const PlannedOutput& output, const std::string& leftovers) override {
    // Clears the last shown percent, so the first Progress of this output always reports, even
    // when it equals the previous output's last value.
    shown_ = -1;
    if (!leftovers.empty()) report_.Warning("removed " + leftovers + " for " + Shown(output.path));
  }

  // In percent, 99 at most: 100 is for the output in place.
  void Progress(const PlannedOutput& output, uint64_t, uint64_t done, uint64_t sectors) override {
    // A zero-sector output would divide by zero here; it shows nothing until Written reports 100.
    if (sectors == 0) return;
    // Scales into 0..99. For example, 250 of 1000 sectors gives 250*99/1000 = 24, and the final
    // block gives 99. Because only a changed whole percent is reported, one output makes at most
    // 100 calls from here.
    const int percent = static_cast<int>(done * 99 / sectors);
    if (percent != shown_) report_.Progress(Label(output), shown_ = percent);
  }

  void Written(const PlannedOutput& output, const IsoNotes& notes) override {
    report_.Progress(Label(output), 100);
    // Rip files get only the 100 percent line, with no track checks.
    if (output.kind == OutputKind::kTrackBin || output.kind == OutputKind::kCueSheet) return;
    if (output.kind == OutputKind::kWav) {
      // A WAV output holds one track, its first tracks entry, so only that track is tested for
      // CD+G.
      const DiscTrack& track = disc_->tracks[output.tracks[0]];
      if (track.mode == TrackMode::kCdg) {
        report_.Warning(Where(track) + ": " + TrackName(track.number) +
                        " is CD+G: the WAV file holds its audio; the graphics are not kept");
      }
      return;
    }
    // notes.tracks is read in step with output.tracks: entry i of each describes the same track.
    // Where takes the line from the Disc, and the name takes the counted number.
    for (size_t i = 0; i < notes.tracks.size(); ++i) {
      const IsoNotes::Track& counts = notes.tracks[i];
      const std::string track =
          Where(disc_->tracks[output.tracks[i]]) + ": " + TrackName(counts.number);
      if (counts.form2_sectors != 0) {
        report_.Warning(track + " has " + DecimalText(counts.form2_sectors) + " of its " +
                        DecimalText(counts.sectors) +
                        " sectors in Mode 2 Form 2 (XA audio or video, 2324 bytes each); the ISO "
                        "image keeps the first 2048 bytes of each");
      }
      if (counts.damaged_sectors != 0) {
        report_.Warning(track + ": " + GroupedDecimal(counts.damaged_sectors) + " of " +
                        GroupedDecimal(counts.sectors) + " sectors fail their check (first at " +
                        MsfText(static_cast<uint64_t>(counts.first_damaged + 150)) + ")");
      }
    }
    const std::string iso = Shown(output.path);
    if (notes.unmovable != 0) {
      // Picks singular or plural wording: 1 gives "address ... lies", 3 gives "addresses ... lie".
      const bool one = notes.unmovable == 1;
      report_.Warning(iso + ": " + DecimalText(notes.unmovable) +
                      (one ? " block address of its file system lies"
                           : " block addresses of its file system lie") +
                      " before its data and could not be moved with it");
    }
    if (notes.udf_left) {
      report_.Warning(iso +
                      ": its UDF file system could not be moved with the data; only its "
                      "ISO 9660 file system opens");
    }
    for (const std::string& warning : WrittenIsoWarnings(output.path)) {
      report_.Warning(iso + ": " + warning);
    }
  }

  void Failed(const ConversionFailure& failure) override {
    // The disk-full flag is passed on before the error line, whatever the failure kind.
    if (failure.disk_full) report_.NoteDiskFull();
    const std::string path = Shown(failure.path);
    switch (failure.kind) {
      case ConversionFailure::kInputNotOpened:
      case ConversionFailure::kChecksums:
      case ConversionFailure::kOutputsRefused:
        // These kinds carry a finished sentence, which is shown as it stands.
        report_.Error(failure.sentence);
        return;
      case ConversionFailure::kImageRefused:
        // The refusal's ImageNote is worded like any other note, with the failure's path as its
        // subject.
        report_.Error(NoteText(failure.path, failure.note));
        return;
      case ConversionFailure::kInputUnreadable:
      case ConversionFailure::kRead:
        report_.Error(WithReason("cannot read " + path, failure.reason));
        return;
      case ConversionFailure::kPlanRefused:
      case ConversionFailure::kNothingToWrite:
        report_.Error(path + ": " + failure.reason);
        return;
      case ConversionFailure::kCannotLookAt:
        report_.Error(WithReason("cannot look at " + path, failure.reason));
        return;
      case ConversionFailure::kOutputIsInput:
        report_.Error("the output " + path + " would be the input " + Shown(failure.other) +
                      "; nothing was written");
        return;
      case ConversionFailure::kOutputReadOnly:
        report_.Error(path + " is read-only; it was left as it is");
        return;
      case ConversionFailure::kCreateOutput:
        report_.Error(WithReason("cannot create " + path, failure.reason));
        return;
      case ConversionFailure::kNoMemory:
        report_.Error("cannot write " + path + ": not enough memory");
        return;
      case ConversionFailure::kWrite:
        report_.Error(WithReason("cannot write " + path, failure.reason));
        return;
      case ConversionFailure::kPutInPlace:
        report_.Error(WithReason("cannot put " + path + " in place", failure.reason));
        return;
      case ConversionFailure::kInterrupted:
        return;  // the run's last line says what was left undone
    }
  }

 private:
  // The image and the line that give a track, for messages.
  std::string Where(const DiscTrack& track) const {
    std::string where = Shown(image_);
    if (track.line > 0) where += " line " + DecimalText(static_cast<uint64_t>(track.line));
    return where;
  }

  // "track 02 (AUDIO) -> disc-02.wav", "tracks 01 and 02 (MODE2/2352) ->
  // disc.iso".
  std::string Label(const PlannedOutput& output) const {
    if (output.kind == OutputKind::kCueSheet) return "CUE sheet -> " + Shown(output.path);
    // Numbers are joined by ", " with " and " before the last, and each mode name is added once in
    // first-seen order. For example, tracks 1, 2 and 3 with modes M1, AUDIO, AUDIO give "tracks
    // 01, 02 and 03 (M1, AUDIO)".
    std::string numbers, modes;
    for (size_t i = 0; i < output.tracks.size(); ++i) {
      const DiscTrack& track = disc_->tracks[output.tracks[i]];
      const bool last = i + 1 == output.tracks.size();
      numbers += (i == 0 ? ""
                  : last ? " and "
                         : ", ") +
                 PaddedDecimal(static_cast<uint64_t>(track.number), 2);
      const std::string mode = track.format().name;
      if (modes.find(mode) == std::string::npos) modes += (modes.empty() ? "" : ", ") + mode;
    }
    return (output.tracks.size() == 1 ? "track " : "tracks ") + numbers + " (" + modes + ") -> " +
           Shown(output.path);
  }

  // report_ is a reference: the Reporter must outlive this object. disc_ stays null until Planned.
  Reporter& report_;
  std::string image_;
  const Disc* disc_ = nullptr;
  // -1 matches no percent, so the first Progress after Started always reports.
  int shown_ = -1;
};

// What a bin2ISO run puts around a conversion: the checksums, when they
// are asked for, and the run's hold on the names of its files.
class RunObserver : public ConversionObserver {
 public:
  // Either pointer may be null. A null hashes_ means no checksums were asked for; a null run_
  // means no other image shares the run.
  RunObserver(ImageHashes* hashes, RunOutputs* run) : hashes_(hashes), run_(run) {}

  // Checks in order: existing rip files, then the run's names, then the hashes. Short-circuiting
  // means a refusal from an earlier check leaves the later ones uncalled, with refusal already
  // filled in.
  bool Planned(const std::string& image, const std::vector<PlannedOutput>& outputs,
               std::string* refusal) override {
    // A rip's files may be the only copy of a disc: they are never replaced.
    for (const PlannedOutput& output : outputs) {
      const bool rip = output.kind == OutputKind::kTrackBin || output.kind == OutputKind::kCueSheet;
      if (rip && FileExists(output.path)) {
        *refusal = Shown(output.path) + " exists already and is kept; nothing was written";
        return false;
      }
    }
    return (run_ == nullptr || run_->MayWrite(image, outputs, refusal)) &&
           (hashes_ == nullptr || hashes_->Planned(image, outputs, refusal));
  }
  bool Opened(ImageFiles& files, const Disc& disc, const std::string& image,
              std::string* error) override {
    // With no hashes to take, every later step succeeds at once.
    return hashes_ == nullptr || hashes_->Opened(files, disc, image, error);
  }
  bool Written(const std::string& output, std::string* error) override {
    return hashes_ == nullptr || hashes_->Written(output, error);
  }
  bool Finished(std::string* error) override {
    return hashes_ == nullptr || hashes_->Finished(error);
  }

 private:
  ImageHashes* hashes_;
  RunOutputs* run_;
};

}  // namespace

std::string NoteText(const std::string& subject, const ImageNote& note) {
  if (note.line == ImageNote::kOwnSubject) return note.text;
  if (note.line > 0) {
    return Shown(subject) + " line " + DecimalText(static_cast<uint64_t>(note.line)) + ": " +
           note.text;
  }
  return Shown(subject) + ": " + note.text;
}

// kFailed, and any value outside the three cases, ends as kExitIoFailure.
int ExitCodeOf(ConversionResult result) {
  switch (result) {
    case ConversionResult::kDone:
      return kExitOk;
    case ConversionResult::kBadInput:
      return kExitBadInput;
    case ConversionResult::kFailed:
      break;
  }
  return kExitIoFailure;
}

int ConvertImage(const std::string& path, const std::string& output_folder, Reporter& report,
                 const ConvertOptions& options) {
  // words and observer live on this stack frame and are referenced by request; Convert must finish
  // with them before this function returns.
  ToolReport words(report);
  ConversionRequest request;
  request.image = path;
  request.readers = AllImageReaders();
  request.reading = options.reading;
  // A rip swaps the whole writer set for the CUE writers, so ISO and WAV files are never made
  // alongside it.
  request.writers = options.rip ? CueOutputWriters() : AllOutputWriters();
  std::string problem;
  // The folder is resolved only when writing. An empty argument yields an empty folder, which puts
  // the outputs beside the image. A checksum-only read ignores even a bad folder argument.
  if (options.write && !OutputFolder(output_folder, "", &request.output_folder, &problem)) {
    report.Error(problem);
    return kExitBadInput;
  }
  request.write = options.write;
  // Progress events are asked for only when the reporter shows them.
  request.progress = report.ShowsProgress() ? ConversionRequest::Progress::kEveryPercent
                                            : ConversionRequest::Progress::kUnseen;
  ImageHashes hashes;
  // ImageHashes is always built, but the observer sees it only when the caller wants checksums.
  RunObserver observer(options.hashes != nullptr ? &hashes : nullptr, options.run);
  request.observer = &observer;
  const ConversionResult result = Convert(request, words);
  // A failed or refused conversion adds no checksum lines, so the caller's list holds only
  // complete images.
  if (result == ConversionResult::kDone && options.hashes != nullptr) {
    options.hashes->insert(options.hashes->end(), hashes.lines().begin(), hashes.lines().end());
  }
  return ExitCodeOf(result);
}

bool OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                  std::string* problem) {
  // An empty argument is not checked at all; beside is taken as given.
  if (argument.empty()) {
    *folder = beside;
    return true;
  }
  if (!IsFolder(argument)) {
    *problem = NoFolderText(argument, "the output folder");
    return false;
  }
  *folder = AsFolder(argument);
  return true;
}

/*
 * Turns a disc read from any image into its outputs. ConvertDisc builds a DiscConversion, and its
 * Run first checks track addresses and passes on the reader's warnings. When writing, Run picks
 * the folder, plans one WAV per available audio track and one ISO at the first data track, and
 * refuses the run if any output is an open input. Each output goes into a PendingFile with percent
 * progress and is committed only after a whole copy; an I/O failure stops the outputs that follow.
 * With --hash, image checksums start before the copies and finish after them, followed by the
 * outputs' checksums read back from disk.
 */
#include "convert/disc_outputs.h"

#include <algorithm>

#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"
#include "convert/image_hashes.h"
#include "disc/disc_iso.h"
#include "disc/iso_check.h"
#include "disc/wav.h"
#include "outputs/iso_writer.h"
#include "platform/file_source.h"
#include "platform/pending_file.h"
#include "verify/file_hashes.h"

namespace {

// Progress in percent, 99 at most: 100 is for the output in place.
class PercentProgress : public CopyProgress {
 public:
  PercentProgress(const std::string& label, uint64_t sectors, Reporter& report)
      : label_(label), sectors_(sectors), report_(report) {}
  void Copied(uint64_t, uint64_t sectors_done) override {
    // Scales to 99 so that only PutInPlace shows 100: 500 of 1000 sectors gives 49.
    int percent = static_cast<int>(sectors_done * 99 / sectors_);
    // shown_ starts at -1, so the first call always reports, even at 0; after that only a change
    // is reported.
    if (percent != shown_) report_.Progress(label_, shown_ = percent);
  }

 private:
  // Held by reference: the caller's label must outlive this object, as the local labels in
  // WriteWav and WriteIsoOutput do.
  const std::string& label_;
  const uint64_t sectors_;
  Reporter& report_;
  int shown_ = -1;
};

// One output: a WAV file of one audio track, or the ISO of the data tracks.
struct Output {
  std::string path;
  // An index into disc_.tracks, not the track's number.
  size_t track = 0;  // the audio track, or the first data track
  bool iso = false;
};

class DiscConversion {
 public:
  DiscConversion(const std::string& image_path, Disc& disc, ImageFiles& files,
                 const ConvertOptions& options, Reporter& report)
      : image_path_(image_path), disc_(disc), files_(files), options_(options), report_(report) {}

  int Run(const std::vector<std::pair<File*, std::string>>& more_inputs,
          const std::string& output_argument) {
    // Runs before any output is planned, so a bad address fails the whole run with nothing
    // written.
    if (!ConfirmAddresses(disc_, files_.disc_files())) {
      return report_.SystemError("cannot read " + Shown(image_path_));
    }
    for (const std::string& warning : disc_.warnings) {
      report_.Warning(Shown(image_path_) + ": " + warning);
    }
    int status = kExitOk;
    if (options_.write) {
      std::string folder;
      status = OutputFolder(output_argument, FolderOf(image_path_), &folder, report_);
      if (status == kExitOk) status = Plan(folder);
      // The image's open files plus the caller's extra inputs, such as descriptors, so no output
      // can replace any of them.
      std::vector<std::pair<File*, std::string>> inputs = files_.Inputs();
      inputs.insert(inputs.end(), more_inputs.begin(), more_inputs.end());
      if (status == kExitOk) status = RefuseOverwritingInputs(inputs);
      // Stops before hashing starts. Without write, outputs_ stays empty and only the checksums
      // are made.
      if (status != kExitOk) return status;
    }
    std::string problem;
    // Hashing starts before the copies with the per-track parts, so the image's files can be
    // hashed as they are read.
    if (options_.hashes != nullptr && !hashes_.Start(files_, TrackParts(), &problem)) {
      report_.Error("cannot make checksums: " + problem);
      return kExitIoFailure;
    }
    for (const Output& output : outputs_) {
      int written = output.iso ? WriteIsoOutput(output) : WriteWav(output);
      // An I/O failure ends the run at once. Any other failure, such as a WAV that is too long, is
      // kept while the later outputs are still written.
      if (written == kExitIoFailure) return written;
      if (written != kExitOk) status = written;
    }
    // Hashes runs even after a failed output, and the result is the greater of the two codes.
    return options_.hashes == nullptr ? status : std::max(status, Hashes(more_inputs));
  }

 private:
  // The tracks as files of their own, as a careful rip makes them, where
  // every track lies in one file of raw 2352-byte sectors: each from its
  // index 0 (the first from its index 1) to its end.
  std::vector<HashedFile::Part> TrackParts() const {
    std::vector<HashedFile::Part> parts;
    // Parts exist only for one undecoded file: an ECM file's bytes are not the raw sectors.
    if (files_.size() != 1 || files_.Decoded(0)) return parts;
    for (const DiscTrack& track : disc_.tracks) {
      // A single track that is unavailable, lies in another file or is not 2352 bytes per sector
      // leaves no parts at all.
      if (!track.available() || track.file != 0 || track.format().size != kRawSectorSize) return {};
    }
    // Fewer than 10 tracks give "Track 2", otherwise "Track 02".
    const size_t digits = disc_.tracks.size() < 10 ? 1 : 2;
    for (size_t i = 0; i < disc_.tracks.size(); ++i) {
      const DiscTrack& track = disc_.tracks[i];
      HashedFile::Part part;
      // Later tracks take their pregap back: a track 2 at sector 500 with a 150-sector pregap
      // starts at sector 350, byte 823,200.
      part.from = track.offset - (i == 0 ? 0 : track.pregap * kRawSectorSize);
      part.to = track.offset + track.sectors * kRawSectorSize;
      part.track = static_cast<unsigned>(track.number);
      part.name = OutputBase(image_path_) + " (Track " +
                  PaddedDecimal(static_cast<uint64_t>(track.number), digits) + ").bin";
      parts.push_back(part);
    }
    return parts;
  }

  // The checksums of the descriptors, the image's files and their tracks,
  // and the outputs, in that order. An ExitCode.
  int Hashes(const std::vector<std::pair<File*, std::string>>& descriptors) {
    // The descriptors' lines come first; Finish adds to the same list after them.
    std::vector<ImageFile> lines;
    std::string problem;
    for (const auto& [file, path] : descriptors) {
      ImageFile line;
      line.name = NameOf(path);
      // A descriptor that cannot be read ends hashing without touching the caller's list.
      if (!HashWholeFile(path, &line.digests, &problem)) {
        report_.Error("cannot make the checksums of " + Shown(path) + ": " + problem);
        return kExitIoFailure;
      }
      lines.push_back(line);
    }
    if (!hashes_.Finish(&lines, &problem)) {
      report_.Error("cannot make checksums: " + problem);
      return kExitIoFailure;
    }
    lines.insert(lines.end(), written_.begin(), written_.end());
    // The caller's list grows only when every checksum was made.
    options_.hashes->insert(options_.hashes->end(), lines.begin(), lines.end());
    return kExitOk;
  }

  // An output in place: its checksums, read back, for the lines of --hash.
  int HashOutput(const std::string& path) {
    // Called for each output once it is in place, so the checksums describe what is on disk.
    if (options_.hashes == nullptr) return kExitOk;
    ImageFile line;
    line.name = NameOf(path);
    std::string problem;
    if (!HashWholeFile(path, &line.digests, &problem)) {
      report_.Error("cannot make the checksums of " + Shown(path) + ": " + problem);
      return kExitIoFailure;
    }
    written_.push_back(line);
    return kExitOk;
  }

  std::string Where(const DiscTrack& track) const {
    std::string where = Shown(image_path_);
    // Only tracks with a known descriptor line, such as a sheet's, get " line N".
    if (track.line > 0) where += " line " + DecimalText(static_cast<uint64_t>(track.line));
    return where;
  }

  const std::string& SourcePath(const DiscTrack& track) const {
    return files_.path(static_cast<size_t>(track.file));
  }

  // The outputs in the order of the disc: the ISO where its first data
  // track stands. Names do not change with what is skipped.
  int Plan(const std::string& folder) {
    // Every output name starts with this base, so the folder must already end in a separator or be
    // empty.
    const std::string base = folder + OutputBase(image_path_);
    bool audio = false;
    // Counts audio tracks even when they are unavailable, so ISO names do not change with what is
    // skipped.
    for (const DiscTrack& track : disc_.tracks) audio = audio || track.audio();
    bool data = false;
    for (const DiscTrack& track : disc_.tracks) {
      // An ISO is planned only for an available data track that has at least one sector.
      data = data || (track.available() && !track.audio() && track.sectors != 0);
    }
    if (data) {
      std::string problem;
      // PlanIso fills layout_. A disc it cannot lay out is bad input and nothing is written.
      if (!PlanIso(disc_, &layout_, &problem)) {
        report_.Error(Shown(image_path_) + ": " + problem);
        return kExitBadInput;
      }
    }
    for (size_t i = 0; i < disc_.tracks.size(); ++i) {
      const DiscTrack& track = disc_.tracks[i];
      const std::string number = PaddedDecimal(static_cast<uint64_t>(track.number), 2);
      // An unavailable audio track gets no WAV, but the others keep their numbers.
      if (track.available() && track.audio()) {
        outputs_.push_back(
            {disc_.tracks.size() == 1 ? base + ".wav" : base + "-" + number + ".wav", i, false});
      } else if (data && i == FirstIsoTrack()) {
        // With audio, the ISO takes its first data track's number, as in disc-01.iso beside
        // disc-02.wav. Without audio it is disc.iso.
        outputs_.push_back({audio ? base + "-" + number + ".iso" : base + ".iso", i, true});
      }
    }
    return kExitOk;
  }

  size_t FirstIsoTrack() const {
    // Needs a non-empty layout; it is called only after PlanIso has succeeded.
    size_t first = layout_.tracks.front();
    for (size_t index : layout_.tracks) first = index < first ? index : first;
    return first;
  }

  // Refuses the whole run when an output would be one of the inputs, before
  // anything is written.
  int RefuseOverwritingInputs(const std::vector<std::pair<File*, std::string>>& inputs) {
    // Each output is checked against each open input before any file is created. A failure to
    // compare is a system error.
    for (const Output& output : outputs_) {
      for (const auto& [file, path] : inputs) {
        bool same = false;
        if (!file->IsSameFile(output.path, &same)) {
          return report_.SystemError("cannot look at " + Shown(output.path));
        }
        if (same) {
          report_.Error("the output " + Shown(output.path) + " would be the input " + Shown(path) +
                        "; nothing was written");
          return kExitBadInput;
        }
      }
    }
    return kExitOk;
  }

  // What a failed copy means to the person, as an ExitCode.
  int CopyFailure(const CopyOutcome& copied, const std::string& label, const std::string& source,
                  const std::string& output) {
    // kDone maps to success. Every other result is reported and maps to kExitIoFailure.
    switch (copied.result) {
      case CopyOutcome::kDone:
        return kExitOk;
      case CopyOutcome::kNoMemory:
        report_.Error(label + ": not enough memory");
        break;
      case CopyOutcome::kReadFailed:
        report_.Error(WithReason("cannot read " + Shown(source), copied.reason));
        break;
      case CopyOutcome::kEndedEarly:
        report_.Error("cannot read " + Shown(source) + ": it ended early");
        break;
      case CopyOutcome::kWriteFailed:
        // A full disk is noted before the write error is reported.
        if (copied.disk_full) report_.NoteDiskFull();
        report_.Error(WithReason("cannot write " + Shown(output), copied.reason));
        break;
    }
    return kExitIoFailure;
  }

  int PutInPlace(PendingFile& out, const std::string& label, const std::string& path) {
    // Close, then Commit, replacing any file of that name, so an output appears only once it is
    // complete. Only then is 100% shown.
    if (!out.Close()) return report_.SystemError("cannot write " + Shown(path));
    if (!out.Commit(PendingFile::Replace::kYes)) {
      return report_.SystemError("cannot put " + Shown(path) + " in place");
    }
    report_.Progress(label, 100);
    return HashOutput(path);
  }

  int WriteWav(const Output& output) {
    const DiscTrack& track = disc_.tracks[output.track];
    const SectorFormat& format = track.format();
    const std::string label =
        TrackName(track.number) + " (" + format.name + ") -> " + Shown(output.path);
    // The kept bytes of audio data: sectors times the bytes each sector keeps.
    const uint64_t samples = track.sectors * format.kept();
    // A RIFF size field holds the data size plus 36 and must fit in 32 bits.
    if (samples > 0xFFFFFFFFu - 36) {
      report_.Error(label + ": too long for a WAV file");
      return kExitBadInput;
    }
    PendingFile out;
    // CreateOutput reports its own failure.
    int status = CreateOutput(out, output.path, report_);
    if (status != kExitOk) return status;
    std::string header = WavHeader(static_cast<uint32_t>(samples));
    if (!out.Write(header.data(), header.size())) {
      return report_.SystemError("cannot write " + Shown(output.path));
    }
    PercentProgress progress(label, track.sectors, report_);
    const TrackExtent extent{track.offset, track.sectors, track.address, track.mode,
                             track.swap_samples};
    CopyOutcome copied =
        CopyTrack(files_.Source(static_cast<size_t>(track.file)), extent, out, progress);
    status = CopyFailure(copied, label, SourcePath(track), output.path);
    if (status == kExitOk) status = PutInPlace(out, label, output.path);
    if (status != kExitOk) return status;
    // The CD+G warning comes only after the WAV is in place.
    if (track.mode == TrackMode::kCdg) {
      report_.Warning(Where(track) + ": " + TrackName(track.number) +
                      " is CD+G: the WAV file holds its audio; the graphics are not kept");
    }
    return kExitOk;
  }

  // "track 01 (MODE1/2352)", or "tracks 01 and 02 (MODE2/2352)".
  std::string IsoLabel(const std::string& path) const {
    // Three tracks of two modes give "tracks 01, 02 and 03 (MODE1/2352, MODE2/2352)"; each mode
    // name appears once.
    std::string numbers, modes;
    for (size_t i = 0; i < layout_.tracks.size(); ++i) {
      const DiscTrack& track = disc_.tracks[layout_.tracks[i]];
      const bool last = i + 1 == layout_.tracks.size();
      numbers += (i == 0 ? ""
                  : last ? " and "
                         : ", ") +
                 PaddedDecimal(static_cast<uint64_t>(track.number), 2);
      const std::string mode = track.format().name;
      if (modes.find(mode) == std::string::npos) modes += (modes.empty() ? "" : ", ") + mode;
    }
    return (layout_.tracks.size() == 1 ? "track " : "tracks ") + numbers + " (" + modes + ") -> " +
           Shown(path);
  }

  int WriteIsoOutput(const Output& output) {
    const std::string label = IsoLabel(output.path);
    PendingFile out;
    int status = CreateOutput(out, output.path, report_);
    if (status != kExitOk) return status;
    uint64_t sectors = 0;
    // The progress total is the sum of the sectors of every track in the layout.
    for (size_t index : layout_.tracks) sectors += disc_.tracks[index].sectors;
    PercentProgress progress(label, sectors, report_);
    IsoNotes notes;
    CopyOutcome copied = WriteIso(disc_, layout_, files_, out, progress, &notes);
    // The source blamed for a failure is the layout track at the position given by the number of
    // notes, clamped to the last: with three tracks and two notes, the third.
    const size_t failed =
        layout_.tracks[notes.tracks.size() < layout_.tracks.size() ? notes.tracks.size()
                                                                   : layout_.tracks.size() - 1];
    status = CopyFailure(copied, label, SourcePath(disc_.tracks[failed]), output.path);
    if (status == kExitOk) status = PutInPlace(out, label, output.path);
    if (status != kExitOk) return status;
    for (size_t i = 0; i < notes.tracks.size(); ++i) {
      const IsoNotes::Track& counts = notes.tracks[i];
      const std::string track =
          Where(disc_.tracks[layout_.tracks[i]]) + ": " + TrackName(counts.number);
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
    // Problems CheckIso finds only add warnings; the result stays success.
    CheckIso(output.path);
    return kExitOk;
  }

  void CheckIso(const std::string& path) {
    File iso;
    uint64_t size = 0;
    // An ISO that cannot be reopened or sized goes unchecked and unreported.
    if (iso.OpenForReading(path) != File::Opened::kYes || !iso.Size(&size)) return;
    FileSource source(iso);
    for (const std::string& warning : CheckIsoImage(source, size)) {
      report_.Warning(Shown(path) + ": " + warning);
    }
  }

  // All five are references: the caller's objects must outlive the conversion, which ConvertDisc
  // runs within one expression.
  const std::string& image_path_;
  Disc& disc_;
  ImageFiles& files_;
  const ConvertOptions& options_;
  Reporter& report_;
  // Filled by Plan only when the disc has data; IsoLabel, FirstIsoTrack and WriteIsoOutput read
  // it.
  IsoLayout layout_;
  ImageHashes hashes_;              // the image's files', with --hash
  std::vector<ImageFile> written_;  // the outputs' checksums
  // In disc order. Empty when not writing.
  std::vector<Output> outputs_;
};

}  // namespace

std::string OutputBase(const std::string& image_path) {
  std::string name = NameOf(image_path);
  // The ECM extension comes off first, then the image's own: disc.bin.ecm gives disc.
  if (IsEcmName(name)) name = ReplaceExtension(name, "");
  return ReplaceExtension(name, "");
}

int OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                 Reporter& report) {
  // An empty argument means the image's own folder, taken as given.
  if (argument.empty()) {
    *folder = beside;
    return kExitOk;
  }
  if (!IsFolder(argument)) {
    report.Error(NoFolderText(argument, "the output folder"));
    return kExitBadInput;
  }
  *folder = AsFolder(argument);
  return kExitOk;
}

int ConvertDisc(const std::string& image_path, Disc& disc, ImageFiles& files,
                const std::vector<std::pair<File*, std::string>>& more_inputs,
                const std::string& output_folder, Reporter& report, const ConvertOptions& options) {
  // The temporary conversion lives until Run returns, so its references stay valid.
  return DiscConversion(image_path, disc, files, options, report).Run(more_inputs, output_folder);
}

#include "convert/conversion.h"

#include <memory>

#include "common/path.h"
#include "common/text.h"
#include "convert/image_kinds.h"
#include "platform/pending_file.h"

namespace {

// Progress of one output, as the events tell it.
class OutputProgress : public CopyProgress {
 public:
  OutputProgress(const PlannedOutput& output, uint64_t sectors, ConversionRequest::Progress wanted,
                 ConversionEvents& events)
      : output_(output), sectors_(sectors), events_(events) {
    if (wanted == ConversionRequest::Progress::kEveryPercent) longest_step = sectors / 100;
    if (wanted == ConversionRequest::Progress::kUnseen) longest_step = kLongSteps;
  }
  void Copied(uint64_t source_position, uint64_t sectors_done) override {
    events_.Progress(output_, source_position, sectors_done, sectors_);
  }

 private:
  const PlannedOutput& output_;
  const uint64_t sectors_;
  ConversionEvents& events_;
};

class Conversion {
 public:
  Conversion(const ConversionRequest& request, ConversionEvents& events)
      : request_(request), events_(events), image_(request.image) {}

  ConversionResult Run() {
    if (!OpenImage() || !ReadDisc()) return result_;
    if (!request_.write) {
      Observe();
      return result_;
    }
    if (!Plan() || !RefuseOverwritingInputs() || !Observe()) return result_;
    events_.Planned(image_, disc_, outputs_);
    // An image's outputs are written first and put in place together, once
    // its files have checked out whole (an ECM stream's closing EDC): a
    // damaged image publishes nothing.
    std::vector<Written> written;
    for (const PlannedOutput& output : outputs_) {
      written.emplace_back();
      if (!Write(output, &written.back()) && (result_ == ConversionResult::kFailed || damaged_)) {
        return result_;
      }
    }
    if (!CheckSourcesWhole()) return result_;
    for (Written& output : written) {
      if (output.file != nullptr && !PutInPlace(output)) return result_;
    }
    std::string error;
    if (request_.observer != nullptr && result_ == ConversionResult::kDone &&
        !request_.observer->Finished(&error)) {
      Said(ConversionFailure::kChecksums, error);
    }
    return result_;
  }

  // The files the image names that are there, as Run would find them.
  std::vector<std::string> NamedPaths() {
    std::vector<std::string> paths;
    std::vector<NamedFile> named;
    std::vector<ImageNote> said;
    ImageNote problem;
    if (!OpenImage() ||
        reading_->NamedFiles(AtHand(), &named, &said, &problem) != ReadResult::kRead) {
      return paths;
    }
    for (const NamedFile& file : named) {
      bool found_elsewhere = false;
      const std::string path = request_.readers.telling->find_named(image_, file, &found_elsewhere);
      if (!path.empty()) paths.push_back(path);
    }
    return paths;
  }

 private:
  // Says a failure of `kind` about `path`; false, so that callers can return
  // it. Failures are said by these few functions, each one call.
  bool Failed(ConversionFailure::Kind kind, const std::string& path,
              const std::string& reason = std::string(), const std::string& other = std::string()) {
    ConversionFailure failure;
    failure.kind = kind;
    failure.path = path;
    failure.reason = reason;
    failure.other = other;
    return Report(failure);
  }
  // The same for a system call on `path` that failed just now, with its
  // reason.
  bool SystemFailed(ConversionFailure::Kind kind, const std::string& path) {
    ConversionFailure failure;
    failure.kind = kind;
    failure.path = path;
    failure.disk_full = DiskIsFull();  // asked first: the reason's text may change it
    failure.reason = SystemErrorText();
    return Report(failure);
  }
  bool Said(ConversionFailure::Kind kind, const std::string& sentence) {
    ConversionFailure failure;
    failure.kind = kind;
    failure.sentence = sentence;
    return Report(failure);
  }
  bool Refused(const std::string& path, const ImageNote& note) {
    ConversionFailure failure;
    failure.kind = ConversionFailure::kImageRefused;
    failure.path = path;
    failure.note = note;
    return Report(failure);
  }
  bool NotOpened(File::Opened opened, const std::string& path) {
    ConversionFailure failure;
    failure.kind = ConversionFailure::kInputNotOpened;
    failure.path = path;
    failure.opened = opened;
    failure.reason = SystemErrorText();
    failure.sentence = WhyNotOpened(opened, path, &failure.bad_input);
    return Report(failure);
  }

  bool Report(ConversionFailure& failure) {
    switch (failure.kind) {
      case ConversionFailure::kInputNotOpened:  // as WhyNotOpened tells
      case ConversionFailure::kImageRefused:
      case ConversionFailure::kPlanRefused:
      case ConversionFailure::kNothingToWrite:
      case ConversionFailure::kOutputIsInput:
      case ConversionFailure::kOutputReadOnly:
      case ConversionFailure::kOutputsRefused:
        break;
      default:
        failure.bad_input = false;
    }
    if (!failure.bad_input) {
      result_ = ConversionResult::kFailed;
    } else if (result_ == ConversionResult::kDone) {
      result_ = ConversionResult::kBadInput;
    }
    events_.Failed(failure);
    return false;
  }

  bool Outcome(ReadResult result, const std::string& path, const ImageNote& problem) {
    switch (result) {
      case ReadResult::kRead:
        return true;
      case ReadResult::kRefused:
        return Refused(path, problem);
      case ReadResult::kReadFailed:
        break;
    }
    return SystemFailed(ConversionFailure::kInputUnreadable, path);
  }

  // Opens a file of the image; a file that stores an image another way (an
  // ECM stream) is read as that image where the front end reads such files.
  bool OpenFile(const std::string& path) {
    const File::Opened opened = files_.Open(path);
    if (opened != File::Opened::kYes) return NotOpened(opened, path);
    if (request_.readers.telling == nullptr) return true;
    std::string problem;
    const ReadResult unwrapped = request_.readers.telling->unwrap(files_, &problem);
    return Outcome(unwrapped, path, problem);
  }

  // The kind of the image: the front end's one reader's, or what its bytes
  // and name tell.
  bool ChooseKind() {
    if (request_.readers.telling == nullptr) {
      kind_ = request_.readers.rows[0].kind;
      return true;
    }
    KindTold told;
    if (!request_.readers.telling->tell(files_.read_as(0), image_, &told)) {
      return SystemFailed(ConversionFailure::kInputUnreadable, image_);
    }
    if (!told.refusal.empty()) return Refused(image_, told.refusal);
    // What is said of an ISO is said of its copy: other outputs are made.
    const bool still_converted =
        told.kind == ImageKind::kIso && request_.writers.Find(OutputKind::kIso) == nullptr;
    if (!told.note.empty() && !still_converted) events_.Note(told.note);
    kind_ = told.kind;
    iso_already_ = told.iso_already;
    return true;
  }

  bool OpenImage() {
    if (request_.readers.telling != nullptr) {
      const std::string descriptor = request_.readers.telling->descriptor_beside(image_);
      if (!descriptor.empty()) image_ = descriptor;
    }
    if (!OpenFile(image_) || !ChooseKind()) return false;
    const ImageReader* reader = request_.readers.Find(kind_);
    if (reader == nullptr) {
      return Refused(image_, {Shown(image_) + " is " + RowOfKind(kind_).name +
                                  ", which Morvenko cannot read yet",
                              ImageNote::kOwnSubject});
    }
    reading_ = reader->start();
    return true;
  }

  bool OpenNamedFiles(const std::vector<NamedFile>& named) {
    if (!named.empty() && request_.readers.telling == nullptr) {
      return Refused(image_,
                     std::string("it names files of its own, which are not looked for here"));
    }
    for (const NamedFile& file : named) {
      if (!OpenNamedFile(file)) return false;
    }
    return true;
  }

  bool OpenNamedFile(const NamedFile& file) {
    bool said = false;
    const std::string path = request_.readers.telling->find_named(image_, file, &said);
    if (file.role == NamedFile::Role::kHeldOpen) {
      files_.AddUnread(path.empty() ? FolderOf(image_) + file.written : path);
      return true;
    }
    if (path.empty()) return Refused(image_, {file.missing_text, file.line});
    if (said) {
      events_.Warning(image_,
                      {Shown(file.written) + " not found; using " + Shown(path), file.line});
    }
    if (!OpenFile(path)) return false;
    bool same = false;
    if (!files_.file(0).IsSameFile(path, &same)) {
      return SystemFailed(ConversionFailure::kCannotLookAt, path);
    }
    return !same || Refused(image_, {file.self_text, file.line});
  }

  ImageAtHand AtHand() const { return {image_, files_.read_as(0), request_.reading}; }

  // A read of the tracks' files failed, of `path` as far as is known: a
  // decoder that found its data damaged says why (the image's fault), else
  // the system does.
  bool ReadFailed(const std::string& path) {
    for (const DiscFile& file : files_.disc_files()) {
      const std::string damage = file.bytes == nullptr ? std::string() : file.bytes->Damage();
      if (!damage.empty()) return Refused(image_, damage);
    }
    return SystemFailed(ConversionFailure::kInputUnreadable, path);
  }

  bool ReadDisc() {
    std::vector<NamedFile> named;
    std::vector<ImageNote> said;
    ImageNote problem;
    const ReadResult listed = reading_->NamedFiles(AtHand(), &named, &said, &problem);
    for (const ImageNote& note : said) events_.Warning(image_, note);
    if (!Outcome(listed, image_, problem) || !OpenNamedFiles(named) ||
        !Outcome(reading_->Decode(AtHand(), files_, &problem), image_, problem)) {
      return false;
    }
    // The files a reader reads alone (a CHD image's parents) come last.
    const size_t first = reading_->TracksInNamedFiles() ? 1 : 0;
    size_t track_files = 0;
    for (const NamedFile& file : named) track_files += file.role != NamedFile::Role::kReadAlone;
    files_.TracksIn(first, first == 0 ? 1 : track_files);
    const ReadResult read = reading_->Read(AtHand(), files_.disc_files(), &disc_, &problem);
    if (read == ReadResult::kReadFailed) return ReadFailed(image_);
    if (!Outcome(read, image_, problem)) return false;
    // Whatever a reader returns must lie within its files: a reader's fault
    // stops here, before a read past a file.
    if (!TracksLieInTheirFiles(disc_, files_.disc_files())) {
      return Refused(image_, std::string("its tracks do not lie within its files as its reader "
                                         "gives them, so it cannot be converted"));
    }
    if (!ConfirmAddresses(disc_, files_.disc_files())) return ReadFailed(image_);
    for (const ImageNote& warning : disc_.warnings) events_.Warning(image_, warning);
    return true;
  }

  bool Observe() {
    std::string error;
    if (request_.observer == nullptr) return true;
    const bool observed = request_.write
                              ? request_.observer->Opened(files_, disc_, image_, &error)
                              : request_.observer->Opened(files_, disc_, image_, &error) &&
                                    request_.observer->Finished(&error);
    if (!observed) Said(ConversionFailure::kChecksums, error);
    return observed;
  }

  bool Plan() {
    if (iso_already_ && request_.writers.Find(OutputKind::kIso) != nullptr) return true;
    OutputPolicy policy;
    policy.wav = request_.writers.Find(OutputKind::kWav) != nullptr;
    policy.base = !request_.output_base.empty()     ? request_.output_base
                  : !request_.output_folder.empty() ? request_.output_folder + OutputBase(image_)
                                                    : FolderOf(image_) + OutputBase(image_);
    std::string problem;
    if (!request_.writers.plan(disc_, policy, &outputs_, &problem)) {
      return Failed(ConversionFailure::kPlanRefused, image_, problem);
    }
    if (!outputs_.empty()) return true;
    bool audio = false;
    for (const DiscTrack& track : disc_.tracks) audio = audio || track.audio();
    // Audio tracks alone are what the window leaves out.
    return Failed(ConversionFailure::kNothingToWrite, image_,
                  audio && !policy.wav
                      ? "it holds audio tracks only"
                      : "none of its tracks lies in a file that can be read; nothing was written");
  }

  // Refuses the whole run when an output would be one of the inputs, before
  // anything is written.
  bool RefuseOverwritingInputs() {
    const auto inputs = files_.Inputs();
    for (const PlannedOutput& output : outputs_) {
      for (const auto& [file, path] : inputs) {
        bool same = false;
        if (!file->IsSameFile(output.path, &same)) {
          return SystemFailed(ConversionFailure::kCannotLookAt, output.path);
        }
        if (same) return Failed(ConversionFailure::kOutputIsInput, output.path, "", path);
      }
    }
    std::string refusal;
    if (request_.observer != nullptr && !request_.observer->Planned(image_, outputs_, &refusal)) {
      return Said(ConversionFailure::kOutputsRefused, refusal);
    }
    return true;
  }

  // The source a failed copy was reading: the track where it stopped.
  const DiscTrack& TrackOf(const PlannedOutput& output, size_t tracks_done) const {
    const size_t at = tracks_done < output.tracks.size() ? tracks_done : output.tracks.size() - 1;
    return disc_.tracks[output.tracks[at]];
  }
  std::string SourceOf(const PlannedOutput& output, size_t tracks_done) const {
    return files_.path(files_.tracks_from() +
                       static_cast<size_t>(TrackOf(output, tracks_done).file));
  }
  ByteSource& SourceBytesOf(const PlannedOutput& output, size_t tracks_done) const {
    return *files_.disc_files()[static_cast<size_t>(TrackOf(output, tracks_done).file)].bytes;
  }

  bool CopyFailed(const CopyOutcome& copied, const PlannedOutput& output, size_t tracks_done) {
    switch (copied.result) {
      case CopyOutcome::kDone:
        return true;
      case CopyOutcome::kNoMemory:
        return Failed(ConversionFailure::kNoMemory, output.path);
      case CopyOutcome::kEndedEarly:
        return Failed(ConversionFailure::kRead, SourceOf(output, tracks_done), "it ended early",
                      output.path);
      case CopyOutcome::kReadFailed: {
        // A decoder that found its stream damaged fails its reads.
        const std::string damage = SourceBytesOf(output, tracks_done).Damage();
        damaged_ = !damage.empty();
        if (damaged_) return Refused(image_, damage);
        return Failed(ConversionFailure::kRead, SourceOf(output, tracks_done), copied.reason,
                      output.path);
      }
      case CopyOutcome::kInterrupted:
        return Failed(ConversionFailure::kInterrupted, output.path);
      case CopyOutcome::kWriteFailed:
        break;
    }
    ConversionFailure failure;
    failure.kind = ConversionFailure::kWrite;
    failure.path = output.path;
    failure.reason = copied.reason;
    failure.disk_full = copied.disk_full;
    return Report(failure);
  }

  // An output written but not yet in place.
  struct Written {
    const PlannedOutput* output = nullptr;
    std::unique_ptr<PendingFile> file;  // none for an output that failed
    IsoNotes notes;
  };

  bool Write(const PlannedOutput& output, Written* written) {
    auto file = std::make_unique<PendingFile>();
    PendingFile& out = *file;
    std::string reason;
    switch (out.Create(output.path, &reason)) {
      case PendingFile::Created::kYes:
        break;
      case PendingFile::Created::kReadOnly:
        return Failed(ConversionFailure::kOutputReadOnly, output.path);
      case PendingFile::Created::kFailed:
        return Failed(ConversionFailure::kCreateOutput, output.path, reason);
    }
    events_.Started(output, out.Leftovers());
    uint64_t sectors = 0;
    for (size_t index : output.tracks) sectors += disc_.tracks[index].sectors;
    OutputProgress progress(output, sectors, request_.progress, events_);
    const OutputWriter& writer = *request_.writers.Find(output.kind);
    const CopyOutcome copied = writer.write(disc_, output, files_, out, progress, &written->notes);
    if (!CopyFailed(copied, output, written->notes.tracks.size())) return false;
    if (!out.Close()) return SystemFailed(ConversionFailure::kWrite, output.path);
    written->output = &output;
    written->file = std::move(file);
    return true;
  }

  // Whether the files the tracks were read from check out whole, where
  // they can tell (decoded streams).
  bool CheckSourcesWhole() {
    for (size_t i = 0; i < files_.disc_files().size(); ++i) {
      ByteSource* bytes = files_.disc_files()[i].bytes;
      if (bytes == nullptr || bytes->CheckWhole()) continue;
      return ReadFailed(files_.path(files_.tracks_from() + i));
    }
    return true;
  }

  bool PutInPlace(Written& written) {
    const PlannedOutput& output = *written.output;
    const auto replace =
        request_.writers.replace ? PendingFile::Replace::kYes : PendingFile::Replace::kNo;
    if (!written.file->Commit(replace)) {
      return SystemFailed(ConversionFailure::kPutInPlace, output.path);
    }
    std::string error;
    if (request_.observer != nullptr && !request_.observer->Written(output.path, &error)) {
      return Said(ConversionFailure::kChecksums, error);
    }
    events_.Written(output, written.notes);
    return true;
  }

  const ConversionRequest& request_;
  ConversionEvents& events_;
  ConversionResult result_ = ConversionResult::kDone;
  std::string image_;  // the image read: the path given, or its descriptor
  ImageKind kind_ = ImageKind::kBin;
  bool iso_already_ = false;  // an ISO image named as one: nothing to write
  bool damaged_ = false;      // a decoder found its stream damaged: no output is of use
  std::unique_ptr<ImageReading> reading_;
  ImageFiles files_;
  Disc disc_;
  std::vector<PlannedOutput> outputs_;
};

// Hears nothing: for a look at an image whose findings nobody reads.
class QuietEvents : public ConversionEvents {
 public:
  void Note(const std::string&) override {}
  void Warning(const std::string&, const ImageNote&) override {}
  void Planned(const std::string&, const Disc&, const std::vector<PlannedOutput>&) override {}
  void Started(const PlannedOutput&, const std::string&) override {}
  void Progress(const PlannedOutput&, uint64_t, uint64_t, uint64_t) override {}
  void Written(const PlannedOutput&, const IsoNotes&) override {}
  void Failed(const ConversionFailure&) override {}
};

}  // namespace

std::vector<std::string> FilesOfImage(const std::string& path, const ImageReaders& readers) {
  ConversionRequest request;
  request.image = path;
  request.readers = readers;
  QuietEvents quiet;
  return Conversion(request, quiet).NamedPaths();
}

ConversionResult Convert(const ConversionRequest& request, ConversionEvents& events) {
  return Conversion(request, events).Run();
}

std::string OutputBase(const std::string& image_path) {
  return ReplaceExtension(ImageName(image_path), "");
}

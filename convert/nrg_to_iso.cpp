#include "convert/nrg_to_iso.h"

#include <cctype>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "convert/file_source.h"
#include "convert/track_copy.h"
#include "disc/iso_check.h"
#include "disc/nrg_image.h"
#include "platform/aligned_buffer.h"
#include "platform/file.h"
#include "platform/pending_file.h"

namespace {

NrgOutcome Failure(NrgFailure failure, const std::string& iso_path, std::string reason) {
  NrgOutcome outcome;
  outcome.failure = failure;
  outcome.reason = std::move(reason);
  outcome.iso_path = iso_path;
  return outcome;
}

NrgOutcome SystemFailure(NrgFailure failure, const std::string& iso_path) {
  return Failure(failure, iso_path, SystemErrorText());
}

// "Copied N bytes" after each block, N the read position in the source.
class ProgressText : public CopyProgress {
 public:
  explicit ProgressText(StatusSink& status) : status_(status) {}
  void Copied(uint64_t source_position, uint64_t) override {
    status_.ShowStatus("Copied " + DecimalText(source_position) + " bytes");
  }

 private:
  StatusSink& status_;
};

// Without a usable track table: the source's bytes [kNrgDataStart, end),
// or up to its end if it is shorter, unchanged.
NrgOutcome CopyByteRange(File& source, PendingFile& iso, uint64_t end, CopyProgress& progress,
                         const std::string& iso_path) {
  AlignedBuffer block(kTransferBlock);
  if (!block) return Failure(NrgFailure::kNoMemory, iso_path, "");
  CopyRun run(block);
  uint64_t position = kNrgDataStart;
  while (position < end) {
    uint64_t remaining = end - position;
    size_t count = remaining < kTransferBlock ? static_cast<size_t>(remaining) : kTransferBlock;
    size_t transferred = 0;
    const File::Copied copied = iso.CopyFrom(source, position, count, run, &transferred);
    if (copied == File::Copied::kReadFailed) return SystemFailure(NrgFailure::kRead, iso_path);
    if (copied == File::Copied::kWriteFailed) return SystemFailure(NrgFailure::kWrite, iso_path);
    if (transferred == 0) break;
    position += transferred;
    progress.Copied(position, 0);
  }
  return Failure(NrgFailure::kNone, iso_path, "");
}

// "1 audio track" or "3 audio tracks".
std::string Count(uint64_t count, const std::string& what) {
  return DecimalText(count) + " " + what + (count == 1 ? "" : "s");
}

// What the window makes of a track table: its first data track, and what
// it leaves out.
struct TableTracks {
  const NrgTrack* data = nullptr;
  uint64_t audio = 0;
  uint64_t more_data = 0;
};

TableTracks SortTracks(const NrgLayout& layout) {
  TableTracks tracks;
  for (const NrgTrack& track : layout.tracks) {
    if (track.audio()) {
      ++tracks.audio;
    } else if (tracks.data == nullptr) {
      tracks.data = &track;
    } else {
      ++tracks.more_data;
    }
  }
  return tracks;
}

// The first data track, into the ISO; what was left out of the image, or
// had to be cut, in `left_out`.
NrgOutcome CopyFirstDataTrack(File& source, PendingFile& iso, const TableTracks& tracks,
                              CopyProgress& progress, const std::string& iso_path,
                              std::vector<std::string>* left_out) {
  const NrgTrack& data = *tracks.data;
  CopyOutcome copied =
      CopyTrack(source, {data.start, data.sectors(), data.mode, false}, iso, progress);
  switch (copied.result) {
    case CopyOutcome::kDone:
      break;
    case CopyOutcome::kNoMemory:
      return Failure(NrgFailure::kNoMemory, iso_path, "");
    case CopyOutcome::kReadFailed:
      return Failure(NrgFailure::kRead, iso_path, copied.reason);
    case CopyOutcome::kEndedEarly:
      return Failure(NrgFailure::kRead, iso_path, "it ended early");
    case CopyOutcome::kWriteFailed:
      return Failure(NrgFailure::kWrite, iso_path, copied.reason);
  }
  if (tracks.audio != 0) left_out->push_back(Count(tracks.audio, "audio track") + " left out");
  if (tracks.more_data != 0) {
    left_out->push_back(Count(tracks.more_data, "more data track") + " not converted");
  }
  if (copied.form2_sectors != 0) {
    left_out->push_back(Count(copied.form2_sectors, "Form 2 sector") + " cut to 2048 bytes");
  }
  if (copied.headerless_sectors != 0) {
    left_out->push_back(Count(copied.headerless_sectors, "sector") + " without a valid header");
  }
  return Failure(NrgFailure::kNone, iso_path, "");
}

NrgOutcome ExtractInto(File& source, const std::string& iso_path, StatusSink& status) {
  uint64_t size = 0;
  if (!source.Size(&size)) return SystemFailure(NrgFailure::kRead, iso_path);
  FileSource image(source);
  NrgLayout layout;
  if (!ReadNrgLayout(image, size, &layout)) return SystemFailure(NrgFailure::kRead, iso_path);
  const bool table = layout.table == NrgLayout::kUsable;
  const TableTracks tracks = SortTracks(layout);
  if (table && tracks.data == nullptr) return Failure(NrgFailure::kNoDataTrack, iso_path, "");

  PendingFile iso;
  std::string reason;
  switch (iso.Create(iso_path, &reason)) {
    case PendingFile::Created::kYes:
      break;
    case PendingFile::Created::kReadOnly:
      return Failure(NrgFailure::kIsoReadOnly, iso_path, "");
    case PendingFile::Created::kFailed:
      return Failure(NrgFailure::kCreateIso, iso_path, reason);
  }
  ProgressText progress(status);
  std::vector<std::string> left_out;
  NrgOutcome outcome =
      table ? CopyFirstDataTrack(source, iso, tracks, progress, iso_path, &left_out)
            : CopyByteRange(source, iso, NrgCopyEnd(size, layout.data_end), progress, iso_path);
  if (!outcome.Succeeded()) return outcome;
  if (!iso.Close()) return SystemFailure(NrgFailure::kWrite, iso_path);
  if (!iso.Commit(PendingFile::Replace::kYes)) return SystemFailure(NrgFailure::kRename, iso_path);

  // An image read without its table keeps the texts it always had.
  if (layout.table == NrgLayout::kDamaged)
    left_out.push_back("track table unusable, fixed layout used");
  File written;
  if (table && written.OpenForReading(iso_path) == File::Opened::kYes) {
    FileSource written_bytes(written);
    if (!HasFileSystem(written_bytes)) left_out.push_back("no ISO 9660 or UDF file system in it");
  }
  if (!left_out.empty()) {
    std::string sentence;
    for (const std::string& part : left_out) sentence += (sentence.empty() ? "" : "; ") + part;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    outcome.notes.push_back(sentence + ".");
  }
  if (!iso.Leftovers().empty()) outcome.notes.push_back("Removed " + iso.Leftovers() + ".");
  return outcome;
}

}  // namespace

std::string NrgOutcome::StatusText() const {
  const std::string iso = Shown(iso_path);
  switch (failure) {
    case NrgFailure::kNone: {
      std::string text = "finished.";
      for (const std::string& note : notes) text += " " + note;
      return text;
    }
    case NrgFailure::kNoMemory:
      return "Not enough memory to copy the image.";
    case NrgFailure::kOpenSource:
      return WithReason("Cannot open the source image", reason);
    case NrgFailure::kSourceIsFolder:
      return Shown(source_path) + " is a folder, not an image.";
    case NrgFailure::kSourceNotAFile:
      return Shown(source_path) + " is a device or a pipe, not an image.";
    case NrgFailure::kIsoIsSource:
      return "Cannot convert: the ISO file " + iso + " would be the source image itself.";
    case NrgFailure::kIsoReadOnly:
      return iso + " is read-only; it was left as it is.";
    case NrgFailure::kNoDataTrack:
      return "The image holds audio tracks only; Morvenko makes ISO files of data tracks.";
    case NrgFailure::kCreateIso:
      return WithReason("Cannot create the ISO file " + iso, reason);
    case NrgFailure::kRead:
      return WithReason("Cannot read the source image", reason);
    case NrgFailure::kWrite:
      return WithReason("Cannot write the ISO file " + iso, reason);
    case NrgFailure::kRename:
      return WithReason("Cannot put the ISO file in place as " + iso, reason);
  }
  return "";
}

NrgOutcome ExtractNrgToIso(const std::string& source_path, StatusSink& status) {
  std::string iso_path = ReplaceExtension(source_path, ".iso");
  File source;
  NrgOutcome outcome;
  bool same = false;
  switch (source.OpenForReading(source_path)) {
    case File::Opened::kYes:
      if (!source.IsSameFile(iso_path, &same)) {
        outcome = SystemFailure(NrgFailure::kCreateIso, iso_path);
      } else if (same) {
        outcome = Failure(NrgFailure::kIsoIsSource, iso_path, "");
      } else {
        outcome = ExtractInto(source, iso_path, status);
      }
      break;
    case File::Opened::kFailed:
      outcome = SystemFailure(NrgFailure::kOpenSource, iso_path);
      break;
    case File::Opened::kFolder:
      outcome = Failure(NrgFailure::kSourceIsFolder, iso_path, "");
      break;
    case File::Opened::kNotAFile:
      outcome = Failure(NrgFailure::kSourceNotAFile, iso_path, "");
      break;
  }
  outcome.source_path = source_path;
  status.ShowStatus(outcome.StatusText());
  return outcome;
}

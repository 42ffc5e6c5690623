#include "convert/nrg_to_iso.h"

#include <memory>
#include <new>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "disc/nrg_image.h"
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

// Copies [kNrgDataStart, end) of the source, or up to its end if shorter.
NrgOutcome CopyTrackData(File& source, PendingFile& iso, uint64_t end, StatusSink& status,
                         const std::string& iso_path) {
  std::unique_ptr<char[]> block(new (std::nothrow) char[kTransferBlock]);
  if (!block) return Failure(NrgFailure::kNoMemory, iso_path, "");
  uint64_t position = kNrgDataStart;
  if (position < end && !source.SeekTo(position)) {
    return SystemFailure(NrgFailure::kRead, iso_path);
  }
  while (position < end) {
    uint64_t remaining = end - position;
    size_t count = remaining < kTransferBlock ? static_cast<size_t>(remaining) : kTransferBlock;
    size_t transferred = 0;
    if (!source.Read(block.get(), count, &transferred)) {
      return SystemFailure(NrgFailure::kRead, iso_path);
    }
    if (transferred == 0) break;
    if (!iso.Write(block.get(), transferred)) return SystemFailure(NrgFailure::kWrite, iso_path);
    position += transferred;
    status.ShowStatus("Copied " + DecimalText(position) + " bytes");
  }
  NrgOutcome done;
  done.iso_path = iso_path;
  return done;
}

NrgOutcome ExtractInto(File& source, const std::string& iso_path, StatusSink& status) {
  uint64_t size = 0;
  unsigned char footer[kNrgFooterSize] = {};
  size_t delivered = 0;
  if (!source.Size(&size)) return SystemFailure(NrgFailure::kRead, iso_path);
  if (size >= kNrgFooterSize) {
    if (!source.SeekTo(size - kNrgFooterSize) || !source.Read(footer, sizeof footer, &delivered)) {
      return SystemFailure(NrgFailure::kRead, iso_path);
    }
  }
  uint64_t end = NrgCopyEnd(size, delivered == kNrgFooterSize ? NrgDataEnd(footer) : 0);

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
  NrgOutcome outcome = CopyTrackData(source, iso, end, status, iso_path);
  if (!outcome.Succeeded()) return outcome;
  if (!iso.Close()) return SystemFailure(NrgFailure::kWrite, iso_path);
  if (!iso.Commit(PendingFile::Replace::kYes)) return SystemFailure(NrgFailure::kRename, iso_path);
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

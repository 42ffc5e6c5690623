/*
 * Converts an NRG image to one ISO file beside it for the window. ExtractNrgToIso opens the image
 * and refuses an ISO path that is the image itself. ExtractInto then reads the layout: with a
 * usable table it builds the disc and writes its data tracks, otherwise it copies a byte range
 * unchanged. The ISO goes through a PendingFile that is created, written, closed and then
 * committed, in that order. The resulting NrgOutcome's StatusText is shown once at the end, after
 * the per-block progress lines.
 */
#include "convert/nrg_to_iso.h"

#include <cctype>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "convert/image_files.h"
#include "disc/disc_iso.h"
#include "disc/iso_check.h"
#include "disc/nrg_image.h"
#include "outputs/iso_writer.h"
#include "outputs/track_copy.h"
#include "platform/aligned_buffer.h"
#include "platform/file.h"
#include "platform/file_source.h"
#include "platform/pending_file.h"

namespace {

// Builds every outcome, success too (kNone with an empty reason); source_path is filled in later
// by ExtractNrgToIso.
NrgOutcome Failure(NrgFailure failure, const std::string& iso_path, std::string reason) {
  NrgOutcome outcome;
  outcome.failure = failure;
  outcome.reason = std::move(reason);
  outcome.iso_path = iso_path;
  return outcome;
}

// Takes the system's error text at once, so it must be called right after the failing call, before
// another call can change it.
NrgOutcome SystemFailure(NrgFailure failure, const std::string& iso_path) {
  return Failure(failure, iso_path, SystemErrorText());
}

// "Copied N bytes" after each block, N the read position in the source.
class ProgressText : public CopyProgress {
 public:
  explicit ProgressText(StatusSink& status) : status_(status) {}
  // The second argument goes unused; the sink is held by reference, so it must outlive this
  // object.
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
    // A whole 1,048,576-byte block while that much remains; e.g. 300,000 bytes left gives count
    // 300,000.
    size_t count = remaining < kTransferBlock ? static_cast<size_t>(remaining) : kTransferBlock;
    size_t transferred = 0;
    const File::Copied copied = iso.CopyFrom(source, position, count, run, &transferred);
    if (copied == File::Copied::kReadFailed) return SystemFailure(NrgFailure::kRead, iso_path);
    if (copied == File::Copied::kWriteFailed) return SystemFailure(NrgFailure::kWrite, iso_path);
    // Nothing transferred means the source ended before `end`, so the copy stops short rather than
    // looping forever.
    if (transferred == 0) break;
    position += transferred;
    // The source position is what is shown, not the bytes written: after the first full block the
    // text is "Copied 1355776 bytes" (307,200 + 1,048,576).
    progress.Copied(position, 0);
  }
  return Failure(NrgFailure::kNone, iso_path, "");
}

// "1 audio track" or "3 audio tracks".
std::string Count(uint64_t count, const std::string& what) {
  return DecimalText(count) + " " + what + (count == 1 ? "" : "s");
}

// The ISO of the disc's data tracks; what was left out of the image, or
// had to be cut, in `left_out`, and how many raw sectors fail their check.
NrgOutcome CopyDataTracks(Disc& disc, ImageFiles& image, PendingFile& iso, CopyProgress& progress,
                          const std::string& iso_path, std::vector<std::string>* left_out,
                          uint64_t* damaged) {
  // Recorded before ConfirmAddresses, so any warnings it adds show up in the comparison further
  // down.
  const size_t warned = disc.warnings.size();
  if (!ConfirmAddresses(disc, image.disc_files())) {
    return SystemFailure(NrgFailure::kRead, iso_path);
  }
  IsoLayout layout;
  std::string problem;
  // A layout that cannot be planned is refused as a bad table, with the planner's words as the
  // reason.
  if (!PlanIso(disc, &layout, &problem)) return Failure(NrgFailure::kBadTable, iso_path, problem);
  IsoNotes notes;
  CopyOutcome copied = WriteIso(disc, layout, image, iso, progress, &notes);
  // kEndedEarly has no system reason, so it gets fixed words instead.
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
  uint64_t audio = 0, form2 = 0;
  *damaged = 0;
  // Audio tracks are counted from the disc; Form 2 and damaged sectors come from what WriteIso
  // noted.
  for (const DiscTrack& track : disc.tracks) audio += track.audio() ? 1 : 0;
  for (const IsoNotes::Track& track : notes.tracks) {
    form2 += track.form2_sectors;
    *damaged += track.damaged_sectors;
  }
  if (audio != 0) left_out->push_back(Count(audio, "audio track") + " left out");
  if (form2 != 0) left_out->push_back(Count(form2, "Form 2 sector") + " cut to 2048 bytes");
  if (disc.warnings.size() != warned) {
    left_out->push_back("disc addresses taken from the sectors' headers");
  }
  if (notes.unmovable != 0) {
    left_out->push_back(Count(notes.unmovable, "block address") + " not moved");
  }
  if (notes.udf_left) left_out->push_back("UDF file system not moved");
  return Failure(NrgFailure::kNone, iso_path, "");
}

// What a look at the written ISO finds wrong, for the status line.
void CheckWrittenIso(const std::string& iso_path, std::vector<std::string>* left_out) {
  File written;
  uint64_t size = 0;
  // Only a check made after the ISO is in place: if it cannot be opened or sized, nothing is
  // added.
  if (written.OpenForReading(iso_path) != File::Opened::kYes || !written.Size(&size)) return;
  FileSource bytes(written);
  if (!HasFileSystem(bytes)) {
    left_out->push_back("no ISO 9660 or UDF file system in it");
    return;
  }
  IsoTreeCount tree;
  if (CheckIsoTrees(bytes, size, &tree)) {
    for (const std::string& problem : TreeProblems(tree)) left_out->push_back(problem);
  }
}

NrgOutcome ExtractInto(ImageFiles& image, const std::string& iso_path, StatusSink& status) {
  // file(0) and disc_files()[0] are the image itself.
  File& source = image.file(0);
  const uint64_t size = image.disc_files()[0].size;
  NrgLayout layout;
  if (!ReadNrgLayout(*image.disc_files()[0].bytes, size, &layout)) {
    return SystemFailure(NrgFailure::kRead, iso_path);
  }
  // Any table state other than kUsable leads to an empty disc and the byte copy.
  const bool table = layout.table == NrgLayout::kUsable;
  Disc disc = table ? NrgDisc(layout) : Disc();
  bool data = false;
  for (const DiscTrack& track : disc.tracks) data = data || !track.audio();
  // Only an image with a usable table can be refused as audio-only; without a table the bytes are
  // copied regardless.
  if (table && !data) return Failure(NrgFailure::kNoDataTrack, iso_path, "");

  // The ISO is created only after every refusal above, so a refused image leaves nothing behind.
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
  uint64_t damaged = 0;
  NrgOutcome outcome =
      table ? CopyDataTracks(disc, image, iso, progress, iso_path, &left_out, &damaged)
            : CopyByteRange(source, iso, NrgCopyEnd(size, layout.data_end), progress, iso_path);
  if (!outcome.Succeeded()) return outcome;
  if (!iso.Close()) return SystemFailure(NrgFailure::kWrite, iso_path);
  // kYes replaces an existing ISO of that name, unlike the CUE sheet's kNo.
  if (!iso.Commit(PendingFile::Replace::kYes)) return SystemFailure(NrgFailure::kRename, iso_path);

  // An image read without its table keeps the texts it always had.
  if (layout.table == NrgLayout::kDamaged)
    left_out.push_back("track table unusable, fixed layout used");
  // The byte copy is not checked for a file system.
  if (table) CheckWrittenIso(iso_path, &left_out);
  if (!left_out.empty()) {
    std::string sentence;
    // Joins the parts with "; ", e.g. "1 audio track left out; 2 block addresses not moved".
    for (const std::string& part : left_out) sentence += (sentence.empty() ? "" : "; ") + part;
    // Capitalises only the first character: "disc addresses ..." becomes "Disc addresses ..."; a
    // leading digit is unchanged.
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    outcome.notes.push_back(sentence + ".");
  }
  if (damaged != 0) outcome.notes.push_back(Count(damaged, "damaged sector") + ".");
  if (!iso.Leftovers().empty()) outcome.notes.push_back("Removed " + iso.Leftovers() + ".");
  return outcome;
}

}  // namespace

std::string NrgOutcome::StatusText() const {
  const std::string iso = Shown(iso_path);
  switch (failure) {
    case NrgFailure::kNone: {
      // Notes follow, separated by spaces, e.g. "finished. 1 audio track left out. 3 damaged
      // sectors."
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
    case NrgFailure::kBadTable:
      return WithReason("Cannot convert the image", reason);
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
  // "disc.nrg" gives "disc.iso"; a source already named "x.iso" gives its own path, which the
  // same-file check then refuses.
  std::string iso_path = ReplaceExtension(source_path, ".iso");
  ImageFiles image;
  NrgOutcome outcome;
  bool same = false;
  switch (image.Open(source_path)) {
    case File::Opened::kYes:
      // When sameness cannot be determined, the conversion is refused as a failure to create the
      // ISO, before anything is written.
      if (!image.file(0).IsSameFile(iso_path, &same)) {
        outcome = SystemFailure(NrgFailure::kCreateIso, iso_path);
      } else if (same) {
        outcome = Failure(NrgFailure::kIsoIsSource, iso_path, "");
      } else {
        outcome = ExtractInto(image, iso_path, status);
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
  // Set here for every branch, since Failure leaves it empty; the folder and device texts use it.
  outcome.source_path = source_path;
  status.ShowStatus(outcome.StatusText());
  return outcome;
}

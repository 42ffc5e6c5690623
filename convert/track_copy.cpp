#include "convert/track_copy.h"

#include <utility>

#include "platform/aligned_buffer.h"

namespace {

const uint64_t kBlockBytes = 1048576;

}  // namespace

CopyOutcome CopyTrack(const TrackSource& source, const TrackExtent& track, PendingFile& output,
                      CopyProgress& progress) {
  CopyOutcome outcome;
  const SectorFormat& format = FormatOf(track.mode);
  const uint64_t per_block = kBlockBytes / format.size;
  const bool whole_sectors = format.kept() == format.size;
  AlignedBuffer in(per_block * format.size);
  // Where the system cannot gather the kept pieces in one write, they are
  // copied together here first.
  AlignedBuffer out(whole_sectors ? 0 : per_block * format.kept());
  if (!in || (!whole_sectors && !out)) {
    outcome.result = CopyOutcome::kNoMemory;
    return outcome;
  }
  // Whole 2048-byte sectors go out as they are: the platform copies them,
  // in the kernel where it can, through `in` where it cannot.
  const bool unchanged =
      format.size == kUserDataSize && !track.swap_samples && source.file != nullptr;
  CopyRun run(in);
  for (uint64_t done = 0; done < track.sectors;) {
    const uint64_t count = track.sectors - done < per_block ? track.sectors - done : per_block;
    const size_t bytes = static_cast<size_t>(count * format.size);
    const uint64_t position = track.offset + done * format.size;
    if (unchanged) {
      size_t copied = 0;
      const File::Copied result = output.CopyFrom(*source.file, position, bytes, run, &copied);
      if (result != File::Copied::kYes) {
        outcome.result = result == File::Copied::kReadFailed ? CopyOutcome::kReadFailed
                                                             : CopyOutcome::kWriteFailed;
        outcome.disk_full = DiskIsFull();  // asked first: the reason's text may change it
        outcome.reason = SystemErrorText();
        return outcome;
      }
      if (copied != bytes) {
        outcome.result = CopyOutcome::kEndedEarly;
        return outcome;
      }
      done += count;
      progress.Copied(position + bytes, done);
      continue;
    }
    size_t delivered = 0;
    if (!source.bytes.ReadAt(position, in.get(), bytes, &delivered)) {
      outcome.result = CopyOutcome::kReadFailed;
      outcome.disk_full = DiskIsFull();  // asked first: the reason's text may change it
      outcome.reason = SystemErrorText();
      return outcome;
    }
    if (delivered != bytes) {
      outcome.result = CopyOutcome::kEndedEarly;
      return outcome;
    }
    unsigned char* sectors = in.get();
    if (track.swap_samples) {
      for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(sectors[i], sectors[i + 1]);
    }
    if (format.mode_byte != 0 || format.submode_offset >= 0) {
      for (uint64_t s = 0; s < count; ++s) {
        const unsigned char* sector = sectors + s * format.size;
        if (!HasItsHeader(format, sector)) ++outcome.headerless_sectors;
        if (IsForm2(format, sector)) ++outcome.form2_sectors;
      }
    }
    // A Form 2 sector's user data starts where a Form 1 sector's does: its
    // first 2048 bytes are taken like those of any other sector.
    bool written = whole_sectors
                       ? output.Write(sectors, bytes)
                       : output.WritePieces(sectors + format.data_offset, format.kept(),
                                            format.size, static_cast<size_t>(count), out.get());
    if (!written) {
      outcome.result = CopyOutcome::kWriteFailed;
      outcome.disk_full = DiskIsFull();  // asked first: the reason's text may change it
      outcome.reason = SystemErrorText();
      return outcome;
    }
    done += count;
    progress.Copied(position + bytes, done);
  }
  return outcome;
}

#include "outputs/track_copy.h"

#include <algorithm>
#include <utility>

#include "disc/sector_check.h"
#include "platform/aligned_buffer.h"
#include "platform/interrupt.h"

namespace {

const uint64_t kBlockBytes = 1048576;
// The longest step the system copies in one call: short enough that an
// interruption the call does not see waits for one step of it at most, on
// a disk that really copies; long enough that a file system that shares
// blocks clones a CD's track in a few calls.
const uint64_t kLongestStepBytes = uint64_t{256} << 20;

void NoteDamage(const SectorRunCheck& checked, CopyOutcome* outcome) {
  if (checked.failed == 0) return;
  if (outcome->damaged_sectors == 0) outcome->first_damaged = checked.first_failed;
  outcome->damaged_sectors += checked.failed;
}

// Checks the raw data sectors of a block, but those a decoder made again
// (an ECM stream's), which are right by their making.
void CheckSectors(ByteSource& source, const SectorFormat& format, const unsigned char* sectors,
                  uint64_t count, uint64_t position, int64_t address, CopyOutcome* outcome) {
  if (format.mode_byte == 0) return;
  if (!source.Rebuilt(position, count * format.size)) {
    NoteDamage(CheckRawSectors(format, sectors, static_cast<size_t>(count), address), outcome);
    return;
  }
  for (uint64_t s = 0; s < count; ++s) {
    if (source.Rebuilt(position + s * format.size, kRawSectorSize)) continue;
    NoteDamage(
        CheckRawSectors(format, sectors + s * format.size, 1, address + static_cast<int64_t>(s)),
        outcome);
  }
}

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
  // Those go in steps as long as the progress lets; the rest a block at a
  // time, as they pass through `in`.
  uint64_t per_step = per_block;
  if (unchanged && progress.longest_step > per_block) {
    per_step = std::min(progress.longest_step, kLongestStepBytes / kUserDataSize);
  }
  CopyRun run(in);
  // Only whole sectors of user data can end in a part of one.
  uint64_t tail = whole_sectors && format.size == kUserDataSize ? track.tail : 0;
  for (uint64_t done = 0; done < track.sectors || tail != 0;) {
    if (Interrupted()) {
      outcome.result = CopyOutcome::kInterrupted;
      return outcome;
    }
    const uint64_t count = track.sectors - done < per_step ? track.sectors - done : per_step;
    // The tail goes with the last step, or is a step of its own when it
    // does not fit.
    const bool last = done + count == track.sectors;
    const uint64_t tail_here =
        last && count * format.size + tail <= per_step * format.size ? tail : 0;
    tail -= tail_here;
    const size_t bytes = static_cast<size_t>(count * format.size + tail_here);
    const uint64_t position = track.offset + done * format.size;
    if (unchanged) {
      size_t copied = 0;
      const File::Copied result = output.CopyFrom(*source.file, position, bytes, run, &copied);
      if (result == File::Copied::kInterrupted) {
        outcome.result = CopyOutcome::kInterrupted;
        return outcome;
      }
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
    if (format.submode_offset >= 0) {
      for (uint64_t s = 0; s < count; ++s) {
        if (IsForm2(format, sectors + s * format.size)) ++outcome.form2_sectors;
      }
    }
    CheckSectors(source.bytes, format, sectors, count, position,
                 track.address + static_cast<int64_t>(done), &outcome);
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

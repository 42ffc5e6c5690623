/*
 * Writes a RIFF header sized from the track's sector count times the bytes kept per sector, then
 * copies the samples through CopyTrack from the track's file. A failed header write returns before
 * any sample is copied.
 */
#include "outputs/wav_writer.h"

#include <string>

#include "disc/wav.h"

CopyOutcome WriteWav(const DiscTrack& track, TrackFiles& files, PendingFile& wav,
                     CopyProgress& progress) {
  const std::string header =
      WavHeader(static_cast<uint32_t>(track.sectors * track.format().kept()));
  if (!wav.Write(header.data(), header.size())) {
    CopyOutcome failed;
    failed.result = CopyOutcome::kWriteFailed;
    failed.disk_full = DiskIsFull();  // asked first: the reason's text may change it
    failed.reason = SystemErrorText();
    return failed;
  }
  // The tail is left at 0, so nothing follows the last whole sector.
  const TrackExtent extent{track.offset, track.sectors, track.address, track.mode,
                           track.swap_samples};
  return CopyTrack(files.Source(static_cast<size_t>(track.file)), extent, wav, progress);
}

#include "outputs/iso_writer.h"

namespace {

// The sectors done of one track as those of the whole ISO.
class AllTracksProgress : public CopyProgress {
 public:
  explicit AllTracksProgress(CopyProgress& progress) : progress_(progress) {}
  void Copied(uint64_t source_position, uint64_t sectors_done) override {
    progress_.Copied(source_position, before_ + sectors_done);
  }
  void TrackDone(uint64_t sectors) { before_ += sectors; }

 private:
  CopyProgress& progress_;
  uint64_t before_ = 0;
};

CopyOutcome Failed(CopyOutcome::Result result) {
  CopyOutcome outcome;
  outcome.result = result;
  outcome.disk_full = DiskIsFull();  // asked first: the reason's text may change it
  outcome.reason = SystemErrorText();
  return outcome;
}

}  // namespace

CopyOutcome WriteIso(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
                     CopyProgress& progress, IsoNotes* notes) {
  *notes = IsoNotes();
  // The blocks to rewrite are found before anything is written, from the
  // tracks themselves.
  IsoRewrite rewrite;
  DiscBlocks blocks(disc, files.disc_files());
  if (!PlanRewrite(blocks, layout, &rewrite)) return Failed(CopyOutcome::kReadFailed);
  notes->unmovable = rewrite.unmovable;
  notes->udf_left = rewrite.udf_left;

  AllTracksProgress all(progress);
  int64_t next = layout.first;  // the disc address the ISO has come to
  CopyOutcome outcome;
  for (size_t index : layout.tracks) {
    const DiscTrack& track = disc.tracks[index];
    if (track.address > next &&
        !iso.WriteZeros(static_cast<uint64_t>(track.address - next) * kIsoBlockSize)) {
      return Failed(CopyOutcome::kWriteFailed);
    }
    const TrackExtent extent{track.offset, track.sectors, track.address,
                             track.mode,   false,         track.tail};
    CopyOutcome copied = CopyTrack(files.Source(static_cast<size_t>(track.file)), extent, iso, all);
    if (copied.result != CopyOutcome::kDone) return copied;
    notes->tracks.push_back({track.number, track.sectors, copied.form2_sectors,
                             copied.damaged_sectors, copied.first_damaged});
    all.TrackDone(track.sectors);
    next = track.end();
  }
  for (const RewrittenBlock& block : rewrite.blocks) {
    if (!iso.WriteAt(static_cast<uint64_t>(block.block) * kIsoBlockSize, block.bytes.data(),
                     block.bytes.size())) {
      return Failed(CopyOutcome::kWriteFailed);
    }
  }
  return outcome;
}

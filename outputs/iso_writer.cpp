#include "outputs/iso_writer.h"

#include <algorithm>

namespace {

// The blocks written as the sectors of the ISO's tracks: a compact ISO
// holds fewer blocks than they have sectors, an ISO by disc address more
// where there are gaps between them; the count ends where theirs would.
class IsoProgress : public CopyProgress {
 public:
  IsoProgress(CopyProgress& progress, uint64_t sectors, uint64_t blocks)
      : progress_(progress), scale_(blocks == 0 ? 0.0 : static_cast<double>(sectors) / blocks) {
    longest_step = progress.longest_step;
  }
  void Copied(uint64_t source_position, uint64_t blocks_done) override {
    progress_.Copied(source_position,
                     static_cast<uint64_t>(static_cast<double>(before_ + blocks_done) * scale_));
  }
  void Done(uint64_t blocks) { before_ += blocks; }

 private:
  CopyProgress& progress_;
  const double scale_;
  uint64_t before_ = 0;
};

CopyOutcome Failed(CopyOutcome::Result result) {
  CopyOutcome outcome;
  outcome.result = result;
  outcome.disk_full = DiskIsFull();  // asked first: the reason's text may change it
  outcome.reason = SystemErrorText();
  return outcome;
}

void AddDamage(IsoNotes::Track* track, uint64_t count, int64_t first) {
  if (count == 0) return;
  if (track->damaged_sectors == 0 || first < track->first_damaged) track->first_damaged = first;
  track->damaged_sectors += count;
}

// Writes the ISO's runs in order: each block that the plan gives from
// memory (read for it, and changed where it holds addresses), the rest
// streamed from the tracks' sectors, zeros where no data track lies; each
// sector read once.
class IsoRunWriter {
 public:
  IsoRunWriter(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
               CopyProgress& progress, const IsoRewrite& rewrite, const DiscBlocks& blocks,
               IsoNotes* notes)
      : disc_(disc),
        layout_(layout),
        files_(files),
        iso_(iso),
        rewrite_(rewrite),
        blocks_(blocks),
        notes_(notes),
        progress_(progress, TrackSectors(), rewrite.Blocks()) {}

  CopyOutcome Write() {
    for (size_t index : layout_.tracks) {
      const DiscTrack& track = disc_.tracks[index];
      notes_->tracks.push_back({track.number, track.sectors, 0, 0, 0});
    }
    for (const IsoRun& run : rewrite_.runs) {
      for (uint64_t done = 0; done < run.blocks;) {
        CopyOutcome outcome;
        const uint64_t count =
            Part(run.address + static_cast<int64_t>(done), run.blocks - done, &outcome);
        if (outcome.result != CopyOutcome::kDone) return outcome;
        done += count;
        block_ += count;
      }
    }
    // A track without a whole sector may still have its tail.
    const DiscTrack& last = disc_.tracks[layout_.tracks.back()];
    if (last.tail != 0 && !tail_written_) {
      const TrackExtent extent{last.offset + last.sectors * last.format().size,
                               0,
                               last.end(),
                               last.mode,
                               false,
                               last.tail};
      return CopyTrack(files_.Source(static_cast<size_t>(last.file)), extent, iso_, progress_);
    }
    return CopyOutcome();
  }

 private:
  uint64_t TrackSectors() const {
    uint64_t sectors = 0;
    for (size_t index : layout_.tracks) sectors += disc_.tracks[index].sectors;
    return sectors;
  }

  // The data track that holds disc address `address`, as an index into
  // layout.tracks, or layout.tracks.size().
  size_t TrackAt(int64_t address) const {
    for (size_t i = 0; i < layout_.tracks.size(); ++i) {
      const DiscTrack& track = disc_.tracks[layout_.tracks[i]];
      if (address >= track.address && address < track.end()) return i;
    }
    return layout_.tracks.size();
  }

  // Writes the first of up to `count` blocks, from disc address `address`
  // on, that go the same way: from memory, streamed from one track, or
  // zeros. How many it wrote.
  uint64_t Part(int64_t address, uint64_t count, CopyOutcome* outcome) {
    const auto& given = rewrite_.blocks;
    if (next_given_ < given.size() && given[next_given_].block == static_cast<int64_t>(block_)) {
      FromMemory(address, outcome);
      return 1;
    }
    if (next_given_ < given.size()) {
      count = std::min<uint64_t>(count, static_cast<uint64_t>(given[next_given_].block) - block_);
    }
    const size_t index = TrackAt(address);
    if (index == layout_.tracks.size()) {
      for (size_t i : layout_.tracks) {
        const DiscTrack& track = disc_.tracks[i];
        if (track.address > address) {
          count = std::min<uint64_t>(count, static_cast<uint64_t>(track.address - address));
        }
      }
      if (!iso_.WriteZeros(count * kIsoBlockSize)) *outcome = Failed(CopyOutcome::kWriteFailed);
      progress_.Done(count);
      return count;
    }
    const DiscTrack& track = disc_.tracks[layout_.tracks[index]];
    count = std::min<uint64_t>(count, static_cast<uint64_t>(track.end() - address));
    const auto skipped = static_cast<uint64_t>(address - track.address);
    // The bytes after a track's last whole sector (an NRG image read by the
    // fixed layout) go with its last block, as they lie.
    const bool to_end = address + static_cast<int64_t>(count) == track.end();
    tail_written_ = tail_written_ || (to_end && track.tail != 0);
    const TrackExtent extent{track.offset + skipped * track.format().size,
                             count,
                             address,
                             track.mode,
                             false,
                             to_end ? track.tail : 0};
    *outcome = CopyTrack(files_.Source(static_cast<size_t>(track.file)), extent, iso_, progress_);
    if (outcome->result != CopyOutcome::kDone) {
      // The tracks before the one that failed, as the conversion names it.
      notes_->tracks.erase(notes_->tracks.begin() + static_cast<ptrdiff_t>(index),
                           notes_->tracks.end());
      return count;
    }
    IsoNotes::Track& notes = notes_->tracks[index];
    notes.form2_sectors += outcome->form2_sectors;
    AddDamage(&notes, outcome->damaged_sectors, outcome->first_damaged);
    progress_.Done(count);
    return count;
  }

  // Writes the next block given, in place of disc address `address`. Its
  // sector counts where it stands in for itself; a copy of a block that
  // stands elsewhere too (the last session's descriptors at block 16 of an
  // ISO by disc address) counts there.
  void FromMemory(int64_t address, CopyOutcome* outcome) {
    const RewrittenBlock& block = rewrite_.blocks[next_given_++];
    const size_t index = TrackAt(block.address);
    uint64_t position = 0;
    if (index != layout_.tracks.size()) {
      const DiscTrack& track = disc_.tracks[layout_.tracks[index]];
      position = track.offset +
                 static_cast<uint64_t>(block.address - track.address + 1) * track.format().size;
      if (block.address == address) {
        const DiscBlocks::SectorNote note = blocks_.NoteOf(block.address);
        IsoNotes::Track& notes = notes_->tracks[index];
        notes.form2_sectors += note.form2 ? 1 : 0;
        AddDamage(&notes, note.damaged ? 1 : 0, block.address);
      }
    }
    if (!iso_.Write(block.bytes.data(), block.bytes.size())) {
      *outcome = Failed(CopyOutcome::kWriteFailed);
      return;
    }
    progress_.Copied(position, 1);
    progress_.Done(1);
  }

  const Disc& disc_;
  const IsoLayout& layout_;
  TrackFiles& files_;
  PendingFile& iso_;
  const IsoRewrite& rewrite_;
  const DiscBlocks& blocks_;
  IsoNotes* notes_;
  IsoProgress progress_;
  uint64_t block_ = 0;     // where the ISO has come to
  size_t next_given_ = 0;  // the first of rewrite.blocks not written yet
  bool tail_written_ = false;
};

}  // namespace

CopyOutcome WriteIso(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
                     CopyProgress& progress, IsoNotes* notes) {
  *notes = IsoNotes();
  // What to write is planned before anything is written, from the tracks
  // themselves.
  IsoRewrite rewrite;
  DiscBlocks blocks(disc, files.disc_files());
  if (!PlanRewrite(blocks, layout, &rewrite)) return Failed(CopyOutcome::kReadFailed);
  notes->unmovable = rewrite.unmovable;
  notes->udf_left = rewrite.udf_left;
  notes->compact_blocks = rewrite.compact ? rewrite.Blocks() : 0;
  return IsoRunWriter(disc, layout, files, iso, progress, rewrite, blocks, notes).Write();
}

#include "outputs/iso_writer.h"

#include <algorithm>
#include <string>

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

// The blocks of a compact ISO as the sectors of its tracks: it holds fewer
// blocks than they have sectors, and the count ends where theirs would.
class CompactProgress : public CopyProgress {
 public:
  CompactProgress(CopyProgress& progress, uint64_t sectors, uint64_t blocks)
      : progress_(progress), scale_(blocks == 0 ? 0.0 : static_cast<double>(sectors) / blocks) {}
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

// Writes a compact ISO: its runs in order, each block that the plan read
// (and changed where it holds addresses) from memory, the rest streamed
// from the tracks' sectors, each sector read once.
class CompactWriter {
 public:
  CompactWriter(const Disc& disc, const IsoLayout& layout, TrackFiles& files, PendingFile& iso,
                CopyProgress& progress, const IsoRewrite& rewrite, const DiscBlocks& blocks,
                IsoNotes* notes)
      : disc_(disc),
        layout_(layout),
        files_(files),
        iso_(iso),
        rewrite_(rewrite),
        blocks_(blocks),
        notes_(notes),
        progress_(progress, TrackSectors(), rewrite.CompactBlocks()) {}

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

  // Writes the first blocks of up to `count` from disc address `address`
  // that go the same way: from memory, streamed from one track, or zeros
  // where no data track lies. How many it wrote.
  uint64_t Part(int64_t address, uint64_t count, CopyOutcome* outcome) {
    const auto& read = rewrite_.blocks;
    uint64_t kept = 0;  // blocks from memory, from here on
    while (kept < count && next_read_ + kept < read.size() &&
           read[next_read_ + kept].block == static_cast<int64_t>(block_ + kept)) {
      ++kept;
    }
    if (kept != 0) return FromMemory(kept, outcome);
    if (next_read_ < read.size()) {
      count = std::min<uint64_t>(count, static_cast<uint64_t>(read[next_read_].block) - block_);
    }
    const size_t index = TrackAt(address);
    if (index == layout_.tracks.size()) {
      // Up to the next data track: a block no data track holds reads as zeros.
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
    const TrackExtent extent{track.offset + skipped * track.format().size, count, address,
                             track.mode, false};
    *outcome = CopyTrack(files_.Source(static_cast<size_t>(track.file)), extent, iso_, progress_);
    if (outcome->result != CopyOutcome::kDone) {
      // The tracks before the one that failed, as the conversion names it.
      notes_->tracks.resize(index);
      return count;
    }
    IsoNotes::Track& notes = notes_->tracks[index];
    notes.form2_sectors += outcome->form2_sectors;
    AddDamage(&notes, outcome->damaged_sectors, outcome->first_damaged);
    progress_.Done(count);
    return count;
  }

  // Writes `count` blocks from memory, gathered into writes of up to 1 MiB.
  uint64_t FromMemory(uint64_t count, CopyOutcome* outcome) {
    const size_t kBatch = 512;
    std::string batch;
    for (uint64_t i = 0; i < count; ++i) {
      const RewrittenBlock& block = rewrite_.blocks[next_read_ + i];
      const size_t index = TrackAt(block.address);
      if (index != layout_.tracks.size()) {
        const DiscTrack& track = disc_.tracks[layout_.tracks[index]];
        const DiscBlocks::SectorNote note = blocks_.NoteOf(block.address);
        IsoNotes::Track& notes = notes_->tracks[index];
        notes.form2_sectors += note.form2 ? 1 : 0;
        AddDamage(&notes, note.damaged ? 1 : 0, block.address);
        position_ = track.offset +
                    static_cast<uint64_t>(block.address - track.address + 1) * track.format().size;
      }
      batch += block.bytes;
      if (batch.size() == kBatch * kIsoBlockSize || i + 1 == count) {
        if (!iso_.Write(batch.data(), batch.size())) {
          *outcome = Failed(CopyOutcome::kWriteFailed);
          return count;
        }
        progress_.Copied(position_, i + 1);
        batch.clear();
      }
    }
    progress_.Done(count);
    next_read_ += count;
    return count;
  }

  const Disc& disc_;
  const IsoLayout& layout_;
  TrackFiles& files_;
  PendingFile& iso_;
  const IsoRewrite& rewrite_;
  const DiscBlocks& blocks_;
  IsoNotes* notes_;
  CompactProgress progress_;
  uint64_t block_ = 0;     // where the ISO has come to
  uint64_t position_ = 0;  // the end of the last sector written from memory, in its file
  size_t next_read_ = 0;   // the first of rewrite.blocks not written yet
};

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
  if (rewrite.compact()) {
    notes->compact_blocks = rewrite.CompactBlocks();
    return CompactWriter(disc, layout, files, iso, progress, rewrite, blocks, notes).Write();
  }

  AllTracksProgress all(progress);
  int64_t next = layout.first;  // the disc address the ISO has come to
  CopyOutcome outcome;
  for (size_t index : layout.tracks) {
    const DiscTrack& track = disc.tracks[index];
    if (track.address > next &&
        !iso.WriteZeros(static_cast<uint64_t>(track.address - next) * kIsoBlockSize)) {
      return Failed(CopyOutcome::kWriteFailed);
    }
    const TrackExtent extent{track.offset, track.sectors, track.address, track.mode, false};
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

/*
 * Turns a disc's tracks into one BIN file of 2352-byte sectors per track plus a CUE sheet that
 * names them. PlanCueOutputs checks every track and lists a kTrackBin output per track, then the
 * sheet, and kCueSet pairs those kinds with WriteTrackOutput and WriteSheetOutput. TrackFileOf
 * decides where each file starts on the disc and how many of its sectors are made versus copied
 * from the image. WriteTrackFile and CueSheetText both go through TrackFileOf, so a file's INDEX
 * 01 position in the sheet matches the bytes written to it. TrackFileWriter writes the made
 * sectors first, then the stored ones in blocks of at most kSectorsPerBlock, copied as they are or
 * rebuilt.
 */
#include "outputs/cue_writer.h"

#include <cstring>
#include <utility>

#include "common/path.h"
#include "common/text.h"
#include "disc/raw_sector.h"
#include "platform/aligned_buffer.h"
#include "platform/interrupt.h"

namespace {

// Sectors before the first track of a later session, used as the gap's start when the track before
// lies in another session.
const int64_t kSessionPregap = 150;
// More sectors than the longest disc holds: a gap this long before a track
// is a table's fault, and making it would fill the disk with empty sectors.
const uint64_t kMostMadeSectors = 100 * 60 * kFramesPerSecond;
// 448 * 2352 = 1,053,696 bytes, so `out_` holds one block of raw sectors and `in_` one block at
// the track's stored size.
const uint64_t kSectorsPerBlock = 448;  // about 1 MiB of raw sectors

// The subheader of a Form 2 sector whose image kept only its user data.
const unsigned char kForm2Subheader[4] = {0, 0, 0x20, 0};

// The mode a data track's sectors have on the disc: 1 or 2.
int DiscMode(TrackMode mode) {
  // Every mode not listed gives 2, audio included, so callers check audio() first, as SheetMode
  // and WriteMade do.
  switch (mode) {
    case TrackMode::kMode1_2048:
    case TrackMode::kMode1_2352:
    case TrackMode::kMode1_2448:
    case TrackMode::kMode1_2368:
    case TrackMode::kChdMode1:
      return 1;
    default:
      return 2;
  }
}

// How a stored sector becomes a raw one.
enum class Making {
  kAsStored,  // its first 2352 bytes are the raw sector
  kMode1,     // from 2048 bytes of user data
  kForm1,     // from 2048 bytes of Mode 2 Form 1 user data
  kForm2,     // from 2324 bytes of Mode 2 Form 2 user data
  kMode2,     // from the 2336 bytes after its header
};

// Modes not listed are kAsStored: their stored sectors already begin with the 2352 raw bytes, and
// WriteBlock keeps just those.
Making MakingOf(TrackMode mode) {
  switch (mode) {
    case TrackMode::kMode1_2048:
    case TrackMode::kChdMode1:
      return Making::kMode1;
    case TrackMode::kMode2_2048:
    case TrackMode::kChdMode2Form1:
      return Making::kForm1;
    case TrackMode::kChdMode2Form2:
      return Making::kForm2;
    case TrackMode::kMode2_2336:
    case TrackMode::kCdi2336:
    case TrackMode::kChdMode2:
      return Making::kMode2;
    default:
      return Making::kAsStored;
  }
}

// The files always hold 2352-byte sectors, so the sheet names only the /2352 modes, whatever size
// the image stored.
const char* SheetMode(const DiscTrack& track) {
  if (track.audio()) return "AUDIO";
  return DiscMode(track.mode) == 1 ? "MODE1/2352" : "MODE2/2352";
}

// Only read and write failures carry the disk-full state and the system's error text;
// kInterrupted, kNoMemory and kEndedEarly carry the result alone.
CopyOutcome Failure(CopyOutcome::Result result) {
  CopyOutcome failed;
  failed.result = result;
  if (result == CopyOutcome::kReadFailed || result == CopyOutcome::kWriteFailed) {
    failed.disk_full = DiskIsFull();  // asked first: the reason's text may change it
    failed.reason = SystemErrorText();
  }
  return failed;
}

// Writes a track's file block by block, telling progress in the track's
// own sectors.
class TrackFileWriter {
 public:
  // Both buffers are allocated here and may come back empty, which Write checks before any
  // writing.
  TrackFileWriter(const DiscTrack& track, const TrackFileLayout& layout, PendingFile& bin,
                  CopyProgress& progress)
      : track_(track),
        layout_(layout),
        bin_(bin),
        progress_(progress),
        in_(kSectorsPerBlock * track.format().size),
        out_(kSectorsPerBlock * kRawSectorSize) {}

  // Made sectors go first because they lie before the stored ones on the disc and in the file; if
  // making fails, nothing stored is written.
  CopyOutcome Write(const TrackSource& source) {
    if (!in_ || !out_) return Failure(CopyOutcome::kNoMemory);
    CopyOutcome outcome = WriteMade();
    if (outcome.result == CopyOutcome::kDone) outcome = WriteStored(source);
    return outcome;
  }

 private:
  uint64_t total() const { return layout_.made + layout_.stored; }

  // Scales the file's sectors onto the track's own count. With made 50, stored 850 and
  // track.sectors 800, total is 900; after the 50 made sectors progress reports 50 * 800 / 900 =
  // 44, and it reaches 800 at the end.
  void Done(uint64_t source_position, uint64_t count) {
    done_ += count;
    progress_.Copied(source_position, total() == 0 ? 0 : done_ * track_.sectors / total());
  }

  // Progress passes layout_.offset as the source position, since made sectors read nothing from
  // the image.
  CopyOutcome WriteMade() {
    // Silence, or empty sectors at their own addresses.
    const int mode = track_.audio() ? 0 : DiscMode(track_.mode);
    // For audio the buffer is zeroed once and reused for every block; for data each block is
    // refilled with empty sectors at their own addresses.
    if (mode == 0) std::memset(out_.get(), 0, out_.size());
    for (uint64_t made = 0; made < layout_.made;) {
      if (Interrupted()) return Failure(CopyOutcome::kInterrupted);
      const uint64_t count =
          layout_.made - made < kSectorsPerBlock ? layout_.made - made : kSectorsPerBlock;
      for (uint64_t s = 0; mode != 0 && s < count; ++s) {
        MakeEmptySector(layout_.address + static_cast<int64_t>(made + s), mode,
                        out_.get() + s * kRawSectorSize);
      }
      if (!bin_.Write(out_.get(), static_cast<size_t>(count * kRawSectorSize))) {
        return Failure(CopyOutcome::kWriteFailed);
      }
      made += count;
      Done(layout_.offset, count);
    }
    return CopyOutcome();
  }

  // `first` is the disc address of the first stored sector, just after the made ones, so rebuilt
  // sectors carry their true addresses.
  CopyOutcome WriteStored(const TrackSource& source) {
    const SectorFormat& format = track_.format();
    const Making making = MakingOf(track_.mode);
    // Raw sectors stored as they are go out unchanged: the platform copies
    // them, in the kernel where it can.
    const bool unchanged = making == Making::kAsStored && format.size == kRawSectorSize &&
                           !track_.swap_samples && source.file != nullptr;
    CopyRun run(in_);
    const int64_t first = layout_.address + static_cast<int64_t>(layout_.made);
    for (uint64_t done = 0; done < layout_.stored;) {
      if (Interrupted()) return Failure(CopyOutcome::kInterrupted);
      const uint64_t count =
          layout_.stored - done < kSectorsPerBlock ? layout_.stored - done : kSectorsPerBlock;
      // For example offset 1000, size 2048 and done 448 give 1000 + 917,504 = 918,504.
      const uint64_t position = layout_.offset + done * format.size;
      const size_t bytes = static_cast<size_t>(count * format.size);
      if (unchanged) {
        size_t copied = 0;
        const File::Copied result = bin_.CopyFrom(*source.file, position, bytes, run, &copied);
        if (result != File::Copied::kYes) {
          return Failure(result == File::Copied::kReadFailed ? CopyOutcome::kReadFailed
                                                             : CopyOutcome::kWriteFailed);
        }
        // A short copy or read means the image ends before the track does; the file is not padded,
        // the write fails as kEndedEarly.
        if (copied != bytes) return Failure(CopyOutcome::kEndedEarly);
      } else {
        size_t delivered = 0;
        if (!source.bytes.ReadAt(position, in_.get(), bytes, &delivered)) {
          return Failure(CopyOutcome::kReadFailed);
        }
        // Same rule as the copied path: fewer bytes than asked ends the write instead of
        // rebuilding sectors from a partly filled buffer.
        if (delivered != bytes) return Failure(CopyOutcome::kEndedEarly);
        if (!WriteBlock(making, first + static_cast<int64_t>(done), count)) {
          return Failure(CopyOutcome::kWriteFailed);
        }
      }
      done += count;
      Done(position + bytes, count);
    }
    return CopyOutcome();
  }

  // The raw sectors of `count` stored ones in `in_`, written out.
  bool WriteBlock(Making making, int64_t address, uint64_t count) {
    const SectorFormat& format = track_.format();
    unsigned char* in = in_.get();
    // Swaps each byte pair across the whole block; the bound stops before a lone last byte, which
    // stays as it is.
    if (track_.swap_samples) {
      const size_t bytes = static_cast<size_t>(count * format.size);
      for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(in[i], in[i + 1]);
    }
    // Only raw sectors wider than 2352 bytes reach WritePieces, with `out_` passed as room to
    // gather the pieces.
    if (making == Making::kAsStored) {
      if (format.size == kRawSectorSize) {
        return bin_.Write(in, static_cast<size_t>(count * kRawSectorSize));
      }
      // Sub-channel data after each sector is left out.
      return bin_.WritePieces(in, kRawSectorSize, format.size, static_cast<size_t>(count),
                              out_.get());
    }
    unsigned char* out = out_.get();
    for (uint64_t s = 0; s < count; ++s) {
      const unsigned char* stored = in + s * format.size;
      unsigned char* sector = out + s * kRawSectorSize;
      const int64_t at = address + static_cast<int64_t>(s);
      switch (making) {
        case Making::kMode1:
          MakeMode1Sector(at, stored, sector);
          break;
        case Making::kForm1:
          MakeForm1Sector(at, kDataSubheader, stored, sector);
          break;
        case Making::kForm2:
          MakeForm2Sector(at, kForm2Subheader, stored, sector);
          break;
        case Making::kMode2:
          MakeMode2Sector(at, stored, sector);
          break;
        // Already handled above; listed so the switch names every Making.
        case Making::kAsStored:
          break;
      }
    }
    return bin_.Write(out, static_cast<size_t>(count * kRawSectorSize));
  }

  const DiscTrack& track_;
  const TrackFileLayout& layout_;
  PendingFile& bin_;
  CopyProgress& progress_;
  AlignedBuffer in_, out_;
  uint64_t done_ = 0;
};

// A kTrackBin output always holds exactly one track, set in PlanCueOutputs, so tracks[0] is the
// whole job.
CopyOutcome WriteTrackOutput(const Disc& disc, const PlannedOutput& output, TrackFiles& files,
                             PendingFile& file, CopyProgress& progress, IsoNotes*) {
  return WriteTrackFile(disc, output.tracks[0], files, file, progress);
}

// `base` is the sheet's path without its extension, so TrackFileName rebuilds the names
// PlanCueOutputs gave the BIN files; only names without folder go in, so the sheet points at files
// beside it.
CopyOutcome WriteSheetOutput(const Disc& disc, const PlannedOutput& output, TrackFiles&,
                             PendingFile& file, CopyProgress&, IsoNotes*) {
  const std::string base = FolderOf(output.path) + ReplaceExtension(NameOf(output.path), "");
  std::vector<std::string> names;
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    names.push_back(NameOf(TrackFileName(base, disc, i)));
  }
  const std::string text = CueSheetText(disc, names);
  if (!file.Write(text.data(), text.size())) return Failure(CopyOutcome::kWriteFailed);
  return CopyOutcome();
}

// Each output kind maps to its writer; kCueSet adds the planner that makes those outputs.
const OutputWriter kCueWriters[] = {{OutputKind::kTrackBin, WriteTrackOutput},
                                    {OutputKind::kCueSheet, WriteSheetOutput}};
const OutputWriters kCueSet = {kCueWriters, sizeof kCueWriters / sizeof kCueWriters[0],
                               PlanCueOutputs, false};

}  // namespace

// Digits depend on how many tracks the disc has, not on the track's number: on a disc of 12
// tracks, track 3 gets "(Track 03)".
std::string TrackFileName(const std::string& base, const Disc& disc, size_t track) {
  if (disc.tracks.size() == 1) return base + ".bin";
  const size_t digits = disc.tracks.size() < 10 ? 1 : 2;
  return base + " (Track " +
         PaddedDecimal(static_cast<uint64_t>(disc.tracks[track].number), digits) + ").bin";
}

// Example: the track before ends at 20000 in the same session, this track starts at 20150 with a
// stored pregap of 100. The file then starts at 20050 with 100 + sectors stored; from = 20000 <
// 20050 gives made = 50 and address 20000, so index1 = 150.
TrackFileLayout TrackFileOf(const Disc& disc, size_t index) {
  const DiscTrack& track = disc.tracks[index];
  TrackFileLayout layout;
  // The first track's file starts at its index 1.
  const uint64_t pregap = index == 0 ? 0 : track.pregap;
  layout.address = track.address - static_cast<int64_t>(pregap);
  layout.stored = pregap + track.sectors;
  // The stored pregap lies just before the track's own data in the image, so the file's read
  // starts that many stored sectors earlier.
  layout.offset = track.offset - pregap * track.format().size;
  if (index > 0) {
    const DiscTrack& before = disc.tracks[index - 1];
    const int64_t from =
        before.session == track.session ? before.end() : track.address - kSessionPregap;
    // Only a gap before the file's start is made; if the stored pregap reaches back to `from` or
    // beyond, nothing is made.
    if (from < layout.address) {
      layout.made = static_cast<uint64_t>(layout.address - from);
      layout.address = from;
    }
  }
  layout.index1 = static_cast<uint64_t>(track.address - layout.address);
  return layout;
}

// `outputs` is cleared first; a failure returns false with `problem` set and may leave the bins
// planned up to the failing track.
bool PlanCueOutputs(const Disc& disc, const OutputPolicy& policy,
                    std::vector<PlannedOutput>* outputs, std::string* problem) {
  outputs->clear();
  // FILE lines put the name between double quotes with no escape, so a quote in it would end the
  // name early.
  if (NameOf(policy.base).find('"') != std::string::npos) {
    *problem = "its name holds a double quote, which a CUE sheet cannot name a file with";
    return false;
  }
  PlannedOutput sheet;
  sheet.kind = OutputKind::kCueSheet;
  sheet.path = policy.base + ".cue";
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    if (!track.available()) {
      *problem = TrackName(track.number) +
                 " lies in no file that is read, and a rip's files need every track";
      return false;
    }
    // Checked here so that a bad table fails the plan before any file is written, instead of
    // writing a huge run of made sectors.
    if (TrackFileOf(disc, i).made > kMostMadeSectors) {
      *problem = "the gap before " + TrackName(track.number) + " is longer than a disc";
      return false;
    }
    PlannedOutput bin;
    bin.kind = OutputKind::kTrackBin;
    bin.path = TrackFileName(policy.base, disc, i);
    bin.tracks = {i};
    outputs->push_back(bin);
    sheet.tracks.push_back(i);
  }
  // A disc with no tracks gets no sheet either and still returns true.
  if (!outputs->empty()) outputs->push_back(sheet);
  return true;
}

// `names` needs one entry per track, in the disc's order; a catalog or ISRC whose first byte is 0
// is left out.
std::string CueSheetText(const Disc& disc, const std::vector<std::string>& names) {
  std::string text;
  if (disc.catalog[0] != 0) text += "CATALOG " + std::string(disc.catalog) + "\r\n";
  // Decided by the last track alone: REM SESSION lines appear only when it lies past session 1.
  const bool sessions = !disc.tracks.empty() && disc.tracks.back().session > 1;
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    if (sessions && (i == 0 || disc.tracks[i - 1].session != track.session)) {
      text += "REM SESSION " + PaddedDecimal(static_cast<uint64_t>(track.session), 2) + "\r\n";
    }
    text += "FILE \"" + names[i] + "\" BINARY\r\n";
    text += "  TRACK " + PaddedDecimal(static_cast<uint64_t>(track.number), 2) + " " +
            SheetMode(track) + "\r\n";
    if (track.isrc[0] != 0) text += "    ISRC " + std::string(track.isrc) + "\r\n";
    // Only the three known flags are named, always in this order; other bits still produce a FLAGS
    // line.
    if (track.flags != 0) {
      text += "    FLAGS";
      if ((track.flags & kFlagCopyPermitted) != 0) text += " DCP";
      if ((track.flags & kFlagFourChannels) != 0) text += " 4CH";
      if ((track.flags & kFlagPreEmphasis) != 0) text += " PRE";
      text += "\r\n";
    }
    // Taken from TrackFileOf, as WriteTrackFile uses, so INDEX 01 falls where the track starts in
    // its file: 150 made or pregap sectors put it 150 sectors in, after an INDEX 00 at the file's
    // start.
    const uint64_t index1 = TrackFileOf(disc, i).index1;
    if (index1 != 0) text += "    INDEX 00 00:00:00\r\n";
    text += "    INDEX 01 " + MsfText(index1) + "\r\n";
  }
  return text;
}

// Builds the same layout the sheet was written from, so the bytes match its INDEX lines.
CopyOutcome WriteTrackFile(const Disc& disc, size_t index, TrackFiles& files, PendingFile& bin,
                           CopyProgress& progress) {
  const DiscTrack& track = disc.tracks[index];
  const TrackFileLayout layout = TrackFileOf(disc, index);
  TrackFileWriter writer(track, layout, bin, progress);
  return writer.Write(files.Source(static_cast<size_t>(track.file)));
}

// Warnings come in a fixed order: the audio read offset, each user-data-only Form 1 track, each
// track with a tail, then sub-channel data.
std::vector<std::string> CueWarnings(const Disc& disc) {
  std::vector<std::string> warnings;
  bool audio = false, subchannel = false;
  for (const DiscTrack& track : disc.tracks) {
    audio = audio || track.audio();
    // Sub-channel data counts only where stored sectors are wider than 2352 bytes and the track
    // does not mark it empty.
    subchannel = subchannel || (track.format().size > kRawSectorSize && !track.subchannel_empty);
  }
  if (audio && disc.audio_offset_unknown) {
    warnings.push_back(
        "the image does not record the read offset its audio was taken at; its audio tracks "
        "may be shifted against those of a good dump");
  }
  for (const DiscTrack& track : disc.tracks) {
    if (MakingOf(track.mode) == Making::kForm1) {
      warnings.push_back(TrackName(track.number) +
                         " keeps Mode 2 user data alone: its subheaders are made as most data "
                         "sectors have them, and the last sector of each file differs from the "
                         "disc's");
    }
  }
  for (const DiscTrack& track : disc.tracks) {
    if (track.tail != 0) {
      warnings.push_back(TrackName(track.number) + " ends in a part of a sector: its last " +
                         DecimalText(track.tail) +
                         " bytes are not in its track file, which holds whole sectors");
    }
  }
  if (subchannel) {
    warnings.push_back(
        "its sub-channel data is left out of the track files, as a CUE sheet has no place for "
        "it (a copy protection that needs it will fail)");
  }
  return warnings;
}

// Returns a copy of the table built above, so callers get the same writers and planner each time.
OutputWriters CueOutputWriters() { return kCueSet; }

#include "convert/cue_to_iso.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"
#include "convert/file_source.h"
#include "disc/cue_sheet.h"
#include "disc/iso_check.h"
#include "disc/wav.h"
#include "platform/file.h"
#include "platform/pending_file.h"

namespace {

// CUE sheets are small; a larger file is surely something else.
const uint64_t kLargestCueSheet = 16 * 1048576;
// Sectors read at a time: about a megabyte, a whole number of sectors.
const uint64_t kSectorsPerBlock = 448;

// The whole of a CUE sheet; an ExitCode. It is read to its end rather than
// to the size the system gives, which is 0 or a page for some files.
int ReadWholeFile(File& file, const std::string& path, std::string* text, Reporter& report) {
  std::string block(65536, '\0');
  text->clear();
  for (;;) {
    size_t delivered = 0;
    if (!file.Read(&block[0], block.size(), &delivered)) {
      return report.SystemError("cannot read " + Shown(path));
    }
    if (delivered == 0) return kExitOk;
    text->append(block, 0, delivered);
    if (text->size() > kLargestCueSheet) {
      report.Error(Shown(path) + " is larger than " + DecimalText(kLargestCueSheet / 1048576) +
                   " MiB, too large for a CUE sheet");
      return kExitBadInput;
    }
  }
}

struct Job {
  int number;
  int line;  // of its TRACK entry
  TrackMode mode;
  size_t file;      // index into the sheet's files
  uint64_t offset;  // of the first sector in its BIN
  uint64_t sectors;
  std::string output;
};

class Conversion {
 public:
  Conversion(const std::string& cue_path, const std::string& output_folder, Reporter& report)
      : cue_path_(cue_path),
        cue_folder_(FolderOf(cue_path)),
        output_argument_(output_folder),
        output_folder_(output_folder.empty() ? FolderOf(cue_path) : AsFolder(output_folder)),
        output_base_(ReplaceExtension(NameOf(cue_path), "")),
        report_(report) {}

  int Run() {
    int status = ReadSheet();
    if (status == kExitOk) status = OpenFiles();
    if (status == kExitOk) status = PlanJobs();
    if (status == kExitOk) status = RefuseOverwritingInputs();
    if (status != kExitOk) return status;
    // A track that cannot be converted does not stop the others; a failing
    // read, write or rename stops everything.
    for (const Job& job : jobs_) {
      int written = Write(job);
      if (written == kExitIoFailure) return written;
      if (written != kExitOk) status = written;
    }
    return status;
  }

 private:
  std::string Where(int line) const {
    return Shown(cue_path_) + " line " + DecimalText(static_cast<uint64_t>(line));
  }
  static std::string TrackName(int number) {
    return "track " + PaddedDecimal(static_cast<uint64_t>(number), 2);
  }

  int ReadSheet() {
    int status = OpenInput(cue_, cue_path_, report_);
    if (status != kExitOk) return status;
    std::string text;
    status = ReadWholeFile(cue_, cue_path_, &text, report_);
    if (status != kExitOk) return status;
    CueError error;
    if (!ParseCueSheet(text, &sheet_, &error)) {
      report_.Error(CueErrorText(cue_path_, error));
      return kExitBadInput;
    }
    if (!output_argument_.empty() && !IsFolder(output_argument_)) {
      report_.Error(FileExists(output_argument_)
                        ? Shown(output_argument_) + " is not a folder"
                        : "the output folder " + Shown(output_argument_) + " does not exist");
      return kExitBadInput;
    }
    return kExitOk;
  }

  // The BIN a FILE entry names: as written, relative to the sheet's folder;
  // else that name without regard to case; else its bare name beside the
  // sheet. Each fallback is said.
  std::string Resolve(const CueFile& entry) {
    std::string name = entry.name;
    for (char& c : name) c = c == '\\' || c == '/' ? kPathSeparator : c;
    std::string path = IsAbsolutePath(name) ? name : cue_folder_ + name;
    if (FileExists(path)) return path;
    std::string folder = FolderOf(path);
    std::string bare = NameOf(path);
    std::vector<std::string> candidates;
    std::string match = MatchWithoutCase(folder, bare);
    if (!match.empty()) candidates.push_back(folder + match);
    if (folder != cue_folder_) {
      candidates.push_back(cue_folder_ + bare);
      match = MatchWithoutCase(cue_folder_, bare);
      if (!match.empty()) candidates.push_back(cue_folder_ + match);
    }
    for (const std::string& candidate : candidates) {
      if (FileExists(candidate)) {
        report_.Warning(Where(entry.line) + ": " + Shown(entry.name) + " not found; using " +
                        Shown(candidate));
        return candidate;
      }
    }
    return "";
  }

  int OpenFiles() {
    bins_.reset(new File[sheet_.files.size()]);
    sizes_.resize(sheet_.files.size());
    for (size_t i = 0; i < sheet_.files.size(); ++i) {
      const CueFile& entry = sheet_.files[i];
      std::string path = Resolve(entry);
      if (path.empty()) {
        report_.Error(Where(entry.line) + ": cannot find " + Shown(entry.name));
        return kExitBadInput;
      }
      bin_paths_.push_back(path);
      int status = OpenInput(bins_[i], path, report_);
      if (status != kExitOk) return status;
      if (!bins_[i].Size(&sizes_[i])) return report_.SystemError("cannot read " + Shown(path));
      bool same = false;
      if (!cue_.IsSameFile(path, &same))
        return report_.SystemError("cannot look at " + Shown(path));
      if (same) {
        report_.Error(Where(entry.line) + ": FILE names the CUE sheet itself");
        return kExitBadInput;
      }
    }
    return kExitOk;
  }

  std::string OutputName(int number, TrackMode mode, size_t tracks) const {
    std::string base = output_base_;
    if (tracks > 1) base += "-" + PaddedDecimal(static_cast<uint64_t>(number), 2);
    return output_folder_ + base + (FormatOf(mode).audio ? ".wav" : ".iso");
  }

  // Where each track's sectors lie: from its INDEX 01 to the next track's
  // first index in the same file, or to the end of the file.
  int PlanJobs() {
    size_t tracks = 0;
    for (const CueFile& entry : sheet_.files) tracks += entry.tracks.size();
    for (size_t f = 0; f < sheet_.files.size(); ++f) {
      const CueFile& entry = sheet_.files[f];
      const uint64_t file_size = sizes_[f];
      // Byte offset of each track's first index: sectors before it have the
      // sizes of the tracks they belong to.
      std::vector<uint64_t> starts;
      uint64_t start = 0;
      int64_t start_frame = 0;
      uint32_t size = FormatOf(entry.tracks[0].mode).size;
      for (const CueTrack& track : entry.tracks) {
        start += static_cast<uint64_t>(track.FirstIndex() - start_frame) * size;
        start_frame = track.FirstIndex();
        size = FormatOf(track.mode).size;
        starts.push_back(start);
      }
      for (size_t t = 0; t < entry.tracks.size(); ++t) {
        const CueTrack& track = entry.tracks[t];
        const uint32_t sector = FormatOf(track.mode).size;
        uint64_t offset =
            starts[t] + static_cast<uint64_t>(track.index1 - track.FirstIndex()) * sector;
        bool last = t + 1 == entry.tracks.size();
        uint64_t end = last ? file_size : starts[t + 1];
        if (end > file_size || offset > file_size) {
          uint64_t needed = end > offset ? end : offset;
          report_.Error(Shown(bin_paths_[f]) + " is shorter than " + Shown(cue_path_) +
                        " says: " + TrackName(track.number) + " lacks " +
                        DecimalText((needed - file_size + sector - 1) / sector) + " sectors");
          return kExitBadInput;
        }
        if (end < offset + sector) {
          report_.Error(Where(track.line) + ": " + TrackName(track.number) + " has no sectors in " +
                        Shown(bin_paths_[f]));
          return kExitBadInput;
        }
        if (last && (end - offset) % sector != 0) {
          report_.Warning(Shown(bin_paths_[f]) + " ends in a part of a sector; its last " +
                          DecimalText((end - offset) % sector) + " bytes are left out");
        }
        jobs_.push_back(Job{track.number, track.line, track.mode, f, offset,
                            (end - offset) / sector, OutputName(track.number, track.mode, tracks)});
      }
    }
    return kExitOk;
  }

  int RefuseOverwritingInputs() {
    std::vector<std::pair<File*, std::string>> inputs = {{&cue_, cue_path_}};
    for (size_t i = 0; i < bin_paths_.size(); ++i) inputs.push_back({&bins_[i], bin_paths_[i]});
    for (const Job& job : jobs_) {
      for (auto& [file, path] : inputs) {
        bool same = false;
        if (!file->IsSameFile(job.output, &same)) {
          return report_.SystemError("cannot look at " + Shown(job.output));
        }
        if (same) {
          report_.Error("the output " + Shown(job.output) + " would be the input " + Shown(path) +
                        "; nothing was written");
          return kExitBadInput;
        }
      }
    }
    return kExitOk;
  }

  int Write(const Job& job) {
    const SectorFormat& format = FormatOf(job.mode);
    const std::string label =
        TrackName(job.number) + " (" + format.name + ") -> " + Shown(job.output);
    if (format.audio && job.sectors * kRawSectorSize > 0xFFFFFFFFu - 36) {
      report_.Error(label + ": too long for a WAV file");
      return kExitBadInput;
    }
    PendingFile out;
    int status = CreateOutput(out, job.output, report_);
    if (status != kExitOk) return status;
    uint64_t form2 = 0;
    status = Copy(job, out, label, &form2);
    if (status != kExitOk) return status;
    if (!out.Close()) return report_.SystemError("cannot write " + Shown(job.output));
    if (form2 != 0) {
      report_.Error(Where(job.line) + ": " + TrackName(job.number) + " has " + DecimalText(form2) +
                    " of its " + DecimalText(job.sectors) +
                    " sectors in Mode 2 Form 2 (2324 bytes each), which an ISO image cannot "
                    "hold; the track was not converted");
      return kExitBadInput;
    }
    if (!out.Commit(PendingFile::Replace::kYes)) {
      return report_.SystemError("cannot put " + Shown(job.output) + " in place");
    }
    report_.Progress(label, 100);
    if (!format.audio) CheckIso(job.output);
    return kExitOk;
  }

  int Copy(const Job& job, PendingFile& out, const std::string& label, uint64_t* form2) {
    const SectorFormat& format = FormatOf(job.mode);
    const bool swap = format.audio && sheet_.files[job.file].big_endian;
    std::unique_ptr<unsigned char[]> in_block(
        new (std::nothrow) unsigned char[kSectorsPerBlock * format.size]);
    std::unique_ptr<unsigned char[]> out_block(
        new (std::nothrow) unsigned char[kSectorsPerBlock * kUserDataSize]);
    if (!in_block || !out_block) {
      report_.Error(label + ": not enough memory");
      return kExitIoFailure;
    }
    if (format.audio) {
      std::string header = WavHeader(static_cast<uint32_t>(job.sectors * kRawSectorSize));
      if (!out.Write(header.data(), header.size())) {
        return report_.SystemError("cannot write " + Shown(job.output));
      }
    }
    File& bin = bins_[job.file];
    int shown = -1;
    for (uint64_t done = 0; done < job.sectors;) {
      uint64_t count =
          job.sectors - done < kSectorsPerBlock ? job.sectors - done : kSectorsPerBlock;
      size_t bytes = static_cast<size_t>(count * format.size), delivered = 0;
      if (!bin.ReadAt(job.offset + done * format.size, in_block.get(), bytes, &delivered) ||
          delivered != bytes) {
        std::string why = delivered != bytes ? "it ended early" : SystemErrorText();
        report_.Error(WithReason("cannot read " + Shown(bin_paths_[job.file]), why));
        return kExitIoFailure;
      }
      bool written;
      if (swap) {
        unsigned char* samples = in_block.get();
        for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(samples[i], samples[i + 1]);
      }
      if (format.audio || format.size == kUserDataSize) {
        written = out.Write(in_block.get(), bytes);
      } else {
        const unsigned char* sector = in_block.get();
        for (uint64_t s = 0; s < count; ++s) {
          if (IsForm2(format, sector + s * format.size)) ++*form2;
        }
        written = out.WritePieces(sector + format.data_offset, kUserDataSize, format.size,
                                  static_cast<size_t>(count), out_block.get());
      }
      if (!written) return report_.SystemError("cannot write " + Shown(job.output));
      done += count;
      // 100 only once the output is in place.
      int percent = static_cast<int>(done * 99 / job.sectors);
      if (percent != shown) report_.Progress(label, shown = percent);
    }
    return kExitOk;
  }

  void CheckIso(const std::string& path) {
    File iso;
    uint64_t size = 0;
    if (iso.OpenForReading(path) != File::Opened::kYes || !iso.Size(&size)) return;
    FileSource source(iso);
    for (const std::string& warning : CheckIsoImage(source, size)) {
      report_.Warning(Shown(path) + ": " + warning);
    }
  }

  const std::string cue_path_;
  const std::string cue_folder_;
  const std::string output_argument_;  // as given, empty for the sheet's folder
  const std::string output_folder_;
  const std::string output_base_;  // the sheet's name less its extension
  Reporter& report_;
  File cue_;
  CueSheet sheet_;
  std::unique_ptr<File[]> bins_;
  std::vector<std::string> bin_paths_;
  std::vector<uint64_t> sizes_;
  std::vector<Job> jobs_;
};

}  // namespace

int ConvertCueSheet(const std::string& cue_path, const std::string& output_folder,
                    Reporter& report) {
  return Conversion(cue_path, output_folder, report).Run();
}

#include "convert/cue_to_iso.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/encoding.h"
#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"
#include "convert/track_outputs.h"
#include "disc/cue_sheet.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

// CUE sheets are small; a larger file is surely something else.
const uint64_t kLargestCueSheet = 16 * 1048576;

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

class Conversion {
 public:
  Conversion(const std::string& cue_path, const std::string& output_folder, Reporter& report)
      : cue_path_(cue_path),
        cue_folder_(FolderOf(cue_path)),
        output_argument_(output_folder),
        output_base_(ReplaceExtension(NameOf(cue_path), "")),
        report_(report) {}

  int Run() {
    int status = ReadSheet();
    if (status == kExitOk) status = OpenFiles();
    if (status == kExitOk) status = PlanJobs();
    if (status != kExitOk) return status;
    std::vector<std::pair<File*, std::string>> inputs = {{&cue_, cue_path_}};
    for (size_t i = 0; i < bin_paths_.size(); ++i) {
      if (bins_[i].IsOpen()) inputs.push_back({&bins_[i], bin_paths_[i]});
    }
    status = RefuseOverwritingInputs(jobs_, inputs, report_);
    return status == kExitOk ? WriteTracks(jobs_, report_) : status;
  }

 private:
  std::string Where(int line) const {
    return Shown(cue_path_) + " line " + DecimalText(static_cast<uint64_t>(line));
  }

  int ReadSheet() {
    int status = OpenInput(cue_, cue_path_, report_);
    if (status != kExitOk) return status;
    std::string text;
    status = ReadWholeFile(cue_, cue_path_, &text, report_);
    if (status != kExitOk) return status;
    // Rippers wrote sheets in UTF-8 or in the code page of older Windows
    // programs; names are looked up, and said, in the program's own text.
    sheet_encoding_ = EncodingOf(text);
    text = ProgramText(WithoutByteOrderMark(text), sheet_encoding_);
    CueMessage error;
    bool parsed = ParseCueSheet(text, &sheet_, &error);
    // The warnings up to an error may tell why it came, as a misspelt TRACK.
    for (const CueMessage& warning : sheet_.warnings) {
      report_.Warning(CueMessageText(cue_path_, warning));
    }
    if (!parsed) {
      report_.Error(CueMessageText(cue_path_, error));
      return kExitBadInput;
    }
    bool convertible = false;
    for (const CueFile& entry : sheet_.files) convertible = convertible || entry.raw;
    if (!convertible) {
      report_.Error(Shown(cue_path_) +
                    ": none of its tracks is in a BINARY or MOTOROLA file; there is nothing to "
                    "convert");
      return kExitBadInput;
    }
    return OutputFolder(output_argument_, cue_folder_, &output_folder_, report_);
  }

  // The file a FILE entry names, relative to the sheet's folder.
  std::string AsWritten(std::string name) const {
    for (char& c : name) c = c == '\\' || c == '/' ? kPathSeparator : c;
    return IsAbsolutePath(name) ? name : cue_folder_ + name;
  }

  // The BIN a FILE entry names: as written, relative to the sheet's folder;
  // else that name's bytes read in the sheet's other encoding (a sheet edited
  // in another encoding than it was written in); else that name without
  // regard to case; else its bare name beside the sheet. Each fallback is
  // said.
  std::string Resolve(const CueFile& entry) {
    std::string path = AsWritten(entry.name);
    if (FileExists(path)) return path;
    std::string folder = FolderOf(path);
    std::string bare = NameOf(path);
    std::vector<std::string> candidates;
    std::string other = OtherReading(entry.name, sheet_encoding_);
    if (!other.empty()) candidates.push_back(AsWritten(other));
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
      if (!entry.raw) {
        // Not read, but no output may take its place: it is opened when it
        // is there, for the check of the outputs against the inputs.
        bin_paths_.push_back(AsWritten(entry.name));
        bins_[i].OpenForReading(bin_paths_.back());
        continue;
      }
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

  // Where each track's sectors lie: from its INDEX 01 to the next track's
  // first index in the same file, or to the end of the file.
  int PlanJobs() {
    size_t tracks = 0;
    for (const CueFile& entry : sheet_.files) tracks += entry.tracks.size();
    for (size_t f = 0; f < sheet_.files.size(); ++f) {
      const CueFile& entry = sheet_.files[f];
      if (!entry.raw) {
        for (const CueTrack& track : entry.tracks) {
          report_.Warning(Where(track.line) + ": " + TrackName(track.number) + " is in '" +
                          Shown(entry.name) + "' (" + Shown(entry.type) + "): left as it is");
        }
        continue;
      }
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
        TrackJob job;
        job.number = track.number;
        job.where = Where(track.line);
        job.source = &bins_[f];
        job.source_path = bin_paths_[f];
        // MOTOROLA is the byte order of audio samples; data has but one.
        job.extent = {offset, (end - offset) / sector, track.mode,
                      entry.big_endian && FormatOf(track.mode).audio};
        job.output = TrackOutputName(output_folder_, output_base_, track.number,
                                     FormatOf(track.mode).audio, tracks);
        jobs_.push_back(job);
      }
    }
    return kExitOk;
  }

  const std::string cue_path_;
  const std::string cue_folder_;
  const std::string output_argument_;  // as given, empty for the sheet's folder
  std::string output_folder_;
  const std::string output_base_;  // the sheet's name less its extension
  Reporter& report_;
  File cue_;
  TextEncoding sheet_encoding_ = TextEncoding::kUtf8;
  CueSheet sheet_;
  std::unique_ptr<File[]> bins_;
  std::vector<std::string> bin_paths_;
  std::vector<uint64_t> sizes_;
  std::vector<TrackJob> jobs_;
};

}  // namespace

int ConvertCueSheet(const std::string& cue_path, const std::string& output_folder,
                    Reporter& report) {
  return Conversion(cue_path, output_folder, report).Run();
}

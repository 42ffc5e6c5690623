#include "convert/cue_to_iso.h"

#include <memory>
#include <utility>
#include <vector>

#include "common/encoding.h"
#include "common/path.h"
#include "common/text.h"
#include "convert/disc_outputs.h"
#include "convert/file_names.h"
#include "convert/image_files.h"
#include "disc/cue_sheet.h"
#include "disc/disc.h"
#include "platform/file.h"
#include "platform/text_encoding.h"

namespace {

// CUE sheets are small; a larger file is surely something else.
const uint64_t kLargestCueSheet = 16 * 1048576;
// What tells a text from binary data, and how many lines not understood
// are worth saying one by one.
const size_t kTextProbe = 4096;
const size_t kMostLineWarnings = 10;

class Conversion {
 public:
  Conversion(const std::string& cue_path, const std::string& output_folder, Reporter& report,
             const ConvertOptions& options = ConvertOptions())
      : options_(options),
        cue_path_(cue_path),
        cue_folder_(FolderOf(cue_path)),
        output_argument_(output_folder),
        report_(report) {}

  // The files the sheet names that are there.
  std::vector<std::string> Files() {
    std::vector<std::string> files;
    if (ReadSheet() != kExitOk) return files;
    for (const CueFile& entry : sheet_.files) {
      const std::string path = entry.raw ? Resolve(entry) : AsWritten(entry.name);
      if (!path.empty() && FileExists(path)) files.push_back(path);
    }
    return files;
  }

  int Run() {
    int status = ReadSheet();
    if (status == kExitOk) status = OpenFiles();
    if (status == kExitOk) status = PlaceTracks();
    if (status != kExitOk) return status;
    return ConvertDisc(cue_path_, disc_, bins_, {{&cue_, cue_path_}}, output_argument_, report_,
                       options_);
  }

 private:
  std::string Where(int line) const {
    return Shown(cue_path_) + " line " + DecimalText(static_cast<uint64_t>(line));
  }

  int ReadSheet() {
    int status = OpenInput(cue_, cue_path_, report_);
    if (status != kExitOk) return status;
    std::string text;
    status = ReadSmallFile(cue_, cue_path_, kLargestCueSheet, "a CUE sheet", &text, report_);
    if (status != kExitOk) return status;
    // A disc image given in its sheet's place would give a warning for every
    // line of its bytes.
    if (!LooksLikeText(text.substr(0, kTextProbe))) {
      report_.Error(Shown(cue_path_) +
                    " is binary data, not a CUE sheet; a BIN image given as .bin converts "
                    "without one");
      return kExitBadInput;
    }
    // Rippers wrote sheets in UTF-8 or in the code page of older Windows
    // programs; names are looked up, and said, in the program's own text.
    sheet_encoding_ = EncodingOf(text);
    text = ProgramText(WithoutByteOrderMark(text), sheet_encoding_);
    CueMessage error;
    bool parsed = ParseCueSheet(text, &sheet_, &error);
    // The warnings up to an error may tell why it came, as a misspelt TRACK;
    // a text that is no sheet at all would give one for every line.
    for (size_t i = 0; i < sheet_.warnings.size() && i < kMostLineWarnings; ++i) {
      report_.Warning(CueMessageText(cue_path_, sheet_.warnings[i]));
    }
    if (sheet_.warnings.size() > kMostLineWarnings) {
      report_.Warning(Shown(cue_path_) + ": and " +
                      DecimalText(sheet_.warnings.size() - kMostLineWarnings) +
                      " more lines not understood");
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
    std::string folder;
    return OutputFolder(output_argument_, cue_folder_, &folder, report_);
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
    // Last, any of them squeezed with ECM ("disc.bin.ecm" for disc.bin).
    const size_t plain = candidates.size();
    candidates.push_back(path + ".ecm");
    for (size_t i = 0; i < plain; ++i) candidates.push_back(candidates[i] + ".ecm");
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
    for (const CueFile& entry : sheet_.files) {
      if (!entry.raw) {
        // Not read, but no output may take its place.
        bins_.AddUnread(AsWritten(entry.name));
        continue;
      }
      std::string path = Resolve(entry);
      if (path.empty()) {
        report_.Error(Where(entry.line) + ": cannot find " + Shown(entry.name));
        return kExitBadInput;
      }
      int status = OpenImageFile(bins_, path, report_);
      if (status != kExitOk) return status;
      bool same = false;
      if (!cue_.IsSameFile(path, &same)) {
        return report_.SystemError("cannot look at " + Shown(path));
      }
      if (same) {
        report_.Error(Where(entry.line) + ": FILE names the CUE sheet itself");
        return kExitBadInput;
      }
    }
    return kExitOk;
  }

  // Where each track's sectors lie: from its INDEX 01 to the next track's
  // first index in the same file, or to the end of the file. Its disc
  // address follows from the tracks before it, their gaps and the gaps
  // between sessions.
  int PlaceTracks() {
    int64_t end = 0;  // the disc address after the track before
    const CueTrack* before = nullptr;
    for (size_t f = 0; f < sheet_.files.size(); ++f) {
      const CueFile& entry = sheet_.files[f];
      const std::string& path = bins_.path(f);
      const uint64_t file_size = bins_.disc_files()[f].size;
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
        DiscTrack placed;
        placed.number = track.number;
        placed.session = track.session;
        placed.mode = track.mode;
        placed.line = track.line;
        placed.pregap = static_cast<uint64_t>(track.index1 - track.FirstIndex());
        if (entry.raw) {
          const uint64_t offset = starts[t] + placed.pregap * sector;
          const bool last = t + 1 == entry.tracks.size();
          const uint64_t track_end = last ? file_size : starts[t + 1];
          if (track_end > file_size || offset > file_size) {
            const uint64_t needed = track_end > offset ? track_end : offset;
            report_.Error(Shown(path) + " is shorter than " + Shown(cue_path_) +
                          " says: " + TrackName(track.number) + " lacks " +
                          DecimalText((needed - file_size + sector - 1) / sector) + " sectors");
            return kExitBadInput;
          }
          if (track_end < offset + sector) {
            report_.Error(Where(track.line) + ": " + TrackName(track.number) +
                          " has no sectors in " + Shown(path));
            return kExitBadInput;
          }
          if (last && (track_end - offset) % sector != 0) {
            report_.Warning(Shown(path) + " ends in a part of a sector; its last " +
                            DecimalText((track_end - offset) % sector) + " bytes are left out");
          }
          placed.file = static_cast<int>(f);
          placed.offset = offset;
          placed.sectors = (track_end - offset) / sector;
          // MOTOROLA is the byte order of audio samples; data has but one.
          placed.swap_samples = entry.big_endian && FormatOf(track.mode).audio;
        } else {
          report_.Warning(Where(track.line) + ": " + TrackName(track.number) + " is in '" +
                          Shown(entry.name) + "' (" + Shown(entry.type) + "): left as it is");
          placed.file = kNoFile;
          placed.pregap = 0;
        }
        if (before == nullptr) {
          placed.address = 0;
        } else if (track.session != before->session) {
          placed.address = end + before->postgap + SessionGap(before->session);
        } else {
          placed.address =
              end + before->postgap + track.pregap + static_cast<int64_t>(placed.pregap);
        }
        end = placed.end();
        before = &track;
        disc_.tracks.push_back(placed);
      }
    }
    return kExitOk;
  }

  const ConvertOptions options_;
  const std::string cue_path_;
  const std::string cue_folder_;
  const std::string output_argument_;  // as given, empty for the sheet's folder
  Reporter& report_;
  File cue_;
  TextEncoding sheet_encoding_ = TextEncoding::kUtf8;
  CueSheet sheet_;
  ImageFiles bins_;
  Disc disc_;
};

}  // namespace

std::vector<std::string> CueSheetFiles(const std::string& cue_path) {
  QuietReporter quiet;
  return Conversion(cue_path, "", quiet).Files();
}

int ConvertCueSheet(const std::string& cue_path, const std::string& output_folder, Reporter& report,
                    const ConvertOptions& options) {
  return Conversion(cue_path, output_folder, report, options).Run();
}

#include "convert/make_cue.h"

#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"
#include "disc/bin_layout.h"
#include "platform/file.h"
#include "platform/file_source.h"
#include "platform/pending_file.h"

namespace {

bool NamesAFolder(const std::string& path) {
  return IsFolder(path) || (!path.empty() && (path.back() == '\\' || path.back() == '/'));
}

// The BIN in `folder` named like the CUE sheet, found without regard to case.
std::string BinBeside(const std::string& folder, const std::string& cue_path) {
  std::string wanted = ReplaceExtension(NameOf(cue_path), ".bin");
  std::string match = MatchWithoutCase(folder, wanted);
  return folder + (match.empty() ? wanted : match);
}

// The BIN as the sheet's FILE entry names it: from the sheet's own folder,
// so that the sheet works from wherever it is read; the bare name when the
// two share a folder.
std::string FileEntryName(const std::string& cue_path, const std::string& bin_path) {
  std::string cue_folder, bin_folder;
  if (!FullPath(FolderOf(cue_path), &cue_folder) || !FullPath(FolderOf(bin_path), &bin_folder)) {
    return bin_path;
  }
  return RelativePath(cue_folder, bin_folder + kPathSeparator + NameOf(bin_path), kPathSeparator,
                      kNamesIgnoreCase);
}

int OpenInput(File& file, const std::string& path, Reporter& report) {
  const File::Opened opened = file.OpenForReading(path);
  if (opened == File::Opened::kYes) return kExitOk;
  bool bad_input = false;
  report.Error(WhyNotOpened(opened, path, &bad_input));
  return bad_input ? kExitBadInput : kExitIoFailure;
}

// Creates the .part of the sheet, reporting a read-only sheet (left as it
// is: bad input), a .part that cannot be created, and the leftovers of killed
// runs that were removed.
int CreateOutput(PendingFile& output, const std::string& path, Reporter& report) {
  std::string reason;
  switch (output.Create(path, &reason)) {
    case PendingFile::Created::kYes:
      break;
    case PendingFile::Created::kReadOnly:
      report.Error(Shown(path) + " is read-only; it was left as it is");
      return kExitBadInput;
    case PendingFile::Created::kFailed:
      report.Error(WithReason("cannot create " + Shown(path), reason));
      return kExitIoFailure;
  }
  if (!output.Leftovers().empty()) {
    report.Warning("removed " + output.Leftovers() + " for " + Shown(path));
  }
  return kExitOk;
}

}  // namespace

int WriteCueSheet(const std::string& cue_path, const std::string& bin_argument, Reporter& report) {
  std::string bin_path = bin_argument;
  if (NamesAFolder(bin_argument)) {
    if (!IsFolder(bin_argument)) {
      report.Error(NoFolderText(bin_argument, "the folder"));
      return kExitBadInput;
    }
    bin_path = BinBeside(AsFolder(bin_argument), cue_path);
  }
  const std::string exists_already =
      Shown(cue_path) + " exists already; bin2ISO never overwrites a CUE sheet";
  if (FileExists(cue_path)) {
    report.Error(exists_already);
    return kExitBadInput;
  }
  File bin;
  int status = OpenInput(bin, bin_path, report);
  if (status != kExitOk) return status;
  uint64_t size = 0;
  if (!bin.Size(&size)) return report.SystemError("cannot read " + Shown(bin_path));
  FileSource source(bin);
  BinLayout layout;
  std::string problem;
  if (!DetectBinLayout(source, size, &layout, &problem)) {
    report.Error(Shown(bin_path) + ": " + problem);
    return kExitBadInput;
  }
  for (const std::string& warning : layout.warnings) {
    report.Warning(Shown(bin_path) + ": " + warning);
  }
  std::string text = CueSheetFor(FileEntryName(cue_path, bin_path), layout);

  PendingFile cue;
  status = CreateOutput(cue, cue_path, report);
  if (status != kExitOk) return status;
  if (!cue.Write(text.data(), text.size()) || !cue.Close()) {
    return report.SystemError("cannot write " + Shown(cue_path));
  }
  if (!cue.Commit(PendingFile::Replace::kNo)) {
    std::string why = SystemErrorText();
    if (FileExists(cue_path)) {
      report.Error(exists_already);
      return kExitBadInput;
    }
    report.Error(WithReason("cannot put " + Shown(cue_path) + " in place", why));
    return kExitIoFailure;
  }
  report.Progress("CUE sheet " + Shown(cue_path), 100);
  return kExitOk;
}

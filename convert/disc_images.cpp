/*
 * Converts a disc image by the kind its extension names, taken from the file an ECM file was made
 * from: the data files a descriptor names are found beside it, the disc is read by the reader of
 * that kind, and the disc goes to ConvertDisc with the descriptor files no output may replace. An
 * IMG or MDF file is read through the descriptor beside it when there is one, else as a bare BIN.
 * A file of an unknown extension is read as a CUE sheet when its first bytes look like text.
 * DataFilesOf finds the same files silently through a QuietReporter. Results are exit codes,
 * kExitBadInput when the input is at fault.
 */
#include "convert/disc_images.h"

#include "common/path.h"
#include "common/text.h"
#include "convert/cue_to_iso.h"
#include "convert/disc_outputs.h"
#include "convert/file_names.h"
#include "convert/image_files.h"
#include "convert/nrg_to_tracks.h"
#include "disc/alcohol_image.h"
#include "disc/bin_layout.h"
#include "disc/clonecd_image.h"
#include "disc/cue_sheet.h"
#include "disc/discjuggler_image.h"
#include "platform/file.h"
#include "platform/file_source.h"

namespace {

// The file beside `path` named like it with `extension`, found without
// regard to case; "" when there is none.
std::string FileBeside(const std::string& path, const std::string& extension) {
  const std::string folder = FolderOf(path);
  // Only the name's extension changes, and the match ignores case, so "Disc.CCD" with ".img" finds
  // "disc.IMG" in the same folder.
  const std::string match = MatchWithoutCase(folder, ReplaceExtension(NameOf(path), extension));
  return match.empty() ? "" : folder + match;
}

// The data file of a descriptor, or its ECM file when only that is there,
// which is said; "" when neither is.
std::string DataFileOrItsEcm(const std::string& descriptor, const std::string& extension,
                             Reporter& report) {
  const std::string plain = FileBeside(descriptor, extension);
  if (!plain.empty()) return plain;
  // The ECM name is the data file's whole name plus ".ecm": for "disc.ccd", "disc.img.ecm".
  const std::string ecm = FileBeside(descriptor, extension + ".ecm");
  if (!ecm.empty()) {
    report.Warning(Shown(descriptor) + ": " +
                   Shown(ReplaceExtension(NameOf(descriptor), extension)) + " not found; using " +
                   Shown(ecm));
  }
  // This is "" when neither file is there, which callers take as a missing data file.
  return ecm;
}

// "one MODE2/2352 track", "a MODE1/2352 track and an audio track".
std::string TracksText(const BinLayout& layout) {
  // A layout with both kinds of track reads as "a MODE1/2352 track and an audio track"; one with
  // only audio reads as "one audio track".
  if (layout.has_data && layout.has_audio) {
    return std::string("a ") + FormatOf(layout.data_mode).name + " track and an audio track";
  }
  return std::string("one ") + (layout.has_data ? FormatOf(layout.data_mode).name : "audio") +
         " track";
}

// A BIN without a CUE sheet: its layout as -c finds it.
int ConvertBareImage(const std::string& path, const std::string& output_folder, Reporter& report,
                     const ConvertOptions& options) {
  ImageFiles image;
  int status = OpenImageFile(image, path, report);
  if (status != kExitOk) return status;
  const DiscFile& bytes = image.disc_files()[0];
  BinLayout layout;
  std::string problem;
  // The whole file is looked at. A layout that cannot be found is the input's fault.
  if (!DetectBinLayout(*bytes.bytes, bytes.size, &layout, &problem)) {
    report.Error(Shown(path) + ": " + problem);
    return kExitBadInput;
  }
  report.Warning("no CUE sheet: " + Shown(path) + " read as " + TracksText(layout));
  Disc disc = BinLayoutDisc(layout, bytes.size);
  // The layout's own doubts travel with the disc it gives.
  disc.warnings = layout.warnings;
  // There is no descriptor here, so the list of inputs to keep from being overwritten is empty.
  return ConvertDisc(path, disc, image, {}, output_folder, report, options);
}

int ConvertCloneCd(const std::string& ccd_path, const std::string& output_folder, Reporter& report,
                   const ConvertOptions& options) {
  File ccd;
  // One status covers both steps: a failed open skips the read.
  int status = OpenInput(ccd, ccd_path, report);
  std::string text;
  if (status == kExitOk) {
    status = ReadSmallFile(ccd, ccd_path, kLongestCcdText, "a CloneCD descriptor", &text, report);
  }
  if (status != kExitOk) return status;
  // The data file is sought only after the descriptor has been read, so a missing or unreadable
  // .ccd is reported first.
  const std::string img_path = DataFileOrItsEcm(ccd_path, ".img", report);
  if (img_path.empty()) {
    report.Error(Shown(ccd_path) + ": its data file " +
                 Shown(ReplaceExtension(NameOf(ccd_path), ".img")) + " is not beside it");
    return kExitBadInput;
  }
  ImageFiles image;
  status = OpenImageFile(image, img_path, report);
  if (status != kExitOk) return status;
  Disc disc;
  std::string problem;
  // ReaderOutcome turns the reader's result and `problem` into an exit status. It is given both
  // the descriptor's path and the data file's path.
  status = ReaderOutcome(ReadCloneCdImage(text, image.disc_files()[0], &disc, &problem), problem,
                         ccd_path, img_path, report);
  if (status != kExitOk) return status;
  // The open .ccd is passed as an input, so no output may be written in its place.
  return ConvertDisc(ccd_path, disc, image, {{&ccd, ccd_path}}, output_folder, report, options);
}

int ConvertDiscJuggler(const std::string& path, const std::string& output_folder, Reporter& report,
                       const ConvertOptions& options) {
  ImageFiles image;
  int status = OpenImageFile(image, path, report);
  if (status != kExitOk) return status;
  Disc disc;
  std::string problem;
  // A DiscJuggler image is one file, so the same path stands for both the descriptor and the data.
  status = ReaderOutcome(ReadDiscJugglerImage(image.disc_files()[0], &disc, &problem), problem,
                         path, path, report);
  if (status != kExitOk) return status;
  return ConvertDisc(path, disc, image, {}, output_folder, report, options);
}

// The data file an Alcohol descriptor names, beside it unless the name
// holds a folder; found without regard to case, as the sheet's FILEs are.
std::string AlcoholFile(const std::string& mds_path, const std::string& written, Reporter& report) {
  std::string name = AlcoholDataFileName(written, NameOf(mds_path));
  // Both kinds of slash become the platform's separator before the name is looked up.
  for (char& c : name) c = c == '\\' || c == '/' ? kPathSeparator : c;
  // An absolute name is used only when it exists. Otherwise the lookup goes on in the descriptor's
  // folder.
  if (IsAbsolutePath(name) && FileExists(name)) return name;
  const std::string folder = FolderOf(mds_path);
  if (FileExists(folder + name)) return folder + name;
  // Next come the bare name, then its ECM file, each matched without regard to case in the
  // descriptor's folder. Any folder in the written name is dropped here.
  for (const std::string& wanted : {NameOf(name), NameOf(name) + ".ecm"}) {
    const std::string match = MatchWithoutCase(folder, wanted);
    if (match.empty()) continue;
    // The exact name in the folder has already returned above. A match reached here differs in
    // case, in folder or by ".ecm", and that is said, unless it equals the name.
    if (match != name) {
      report.Warning(Shown(mds_path) + ": " + Shown(written) + " not found; using " +
                     Shown(folder + match));
    }
    return folder + match;
  }
  return "";
}

int ConvertAlcohol(const std::string& mds_path, const std::string& output_folder, Reporter& report,
                   const ConvertOptions& options) {
  ImageFiles mds;
  int status = OpenImageFile(mds, mds_path, report);
  if (status != kExitOk) return status;
  AlcoholDescriptor descriptor;
  std::string problem;
  // The descriptor is read from its bytes as opened through ImageFiles, not as text.
  status = ReaderOutcome(ReadAlcoholDescriptor(*mds.disc_files()[0].bytes, mds.disc_files()[0].size,
                                               &descriptor, &problem),
                         problem, mds_path, mds_path, report);
  if (status != kExitOk) return status;
  ImageFiles image;
  // Every file named must be found and opened, in order. The first one missing stops the
  // conversion.
  for (const std::string& written : descriptor.file_names) {
    const std::string path = AlcoholFile(mds_path, written, report);
    if (path.empty()) {
      report.Error(Shown(mds_path) + ": its data file " +
                   Shown(AlcoholDataFileName(written, NameOf(mds_path))) + " is not beside it");
      return kExitBadInput;
    }
    status = OpenImageFile(image, path, report);
    if (status != kExitOk) return status;
  }
  Disc disc;
  status = ReaderOutcome(AlcoholDisc(descriptor, image.disc_files(), &disc, &problem), problem,
                         mds_path, image.size() == 1 ? image.path(0) : mds_path, report);
  if (status != kExitOk) return status;
  // The descriptor's own file is passed as an input, so no output may be written over it.
  return ConvertDisc(mds_path, disc, image, mds.Inputs(), output_folder, report, options);
}

// Whether a file starts with text; true for one that cannot be read, so
// that the reading of it as a sheet says why.
bool StartsWithText(const std::string& path) {
  File file;
  // Only the first 4096 bytes are probed. A shorter file is cut to what was delivered.
  std::string head(4096, '\0');
  size_t delivered = 0;
  if (file.OpenForReading(path) != File::Opened::kYes ||
      !file.ReadAt(0, &head[0], head.size(), &delivered)) {
    // An unopened or unreadable file counts as text, so that reading it as a sheet reports the
    // failure.
    return true;
  }
  head.resize(delivered);
  return LooksLikeText(head);
}

// An ECM file is the file it was made from: its kind is in the name before
// ".ecm".
std::string MadeFrom(const std::string& path) {
  // "disc.nrg.ecm" gives "disc.nrg". Any other path is returned as it is.
  return IsEcmName(path) ? ReplaceExtension(path, "") : path;
}

}  // namespace

ImageRole RoleOf(const std::string& path) {
  // An ECM file takes the role of the file it was made from.
  const std::string extension = UpperCase(ExtensionOf(MadeFrom(path)));
  for (const char* descriptor : {".CUE", ".NRG", ".CCD", ".MDS", ".MDX", ".CDI"}) {
    if (extension == descriptor) return ImageRole::kDescriptor;
  }
  for (const char* data : {".BIN", ".IMG", ".MDF"}) {
    if (extension == data) return ImageRole::kDataFile;
  }
  return ImageRole::kNone;
}

std::vector<std::string> DataFilesOf(const std::string& descriptor) {
  QuietReporter quiet;
  const std::string extension = UpperCase(ExtensionOf(descriptor));
  if (extension == ".CUE") return CueSheetFiles(descriptor);
  if (extension == ".CCD") {
    const std::string img = DataFileOrItsEcm(descriptor, ".img", quiet);
    return img.empty() ? std::vector<std::string>() : std::vector<std::string>{img};
  }
  std::vector<std::string> files;
  File mds;
  uint64_t size = 0;
  AlcoholDescriptor read;
  std::string problem;
  // Any other extension, or an .mds that cannot be opened or sized, gives no files.
  if (extension != ".MDS" || mds.OpenForReading(descriptor) != File::Opened::kYes ||
      !mds.Size(&size)) {
    return files;
  }
  FileSource bytes(mds);
  // Any result but kRead gives no files. Files that cannot be found are left out without a word.
  if (ReadAlcoholDescriptor(bytes, size, &read, &problem) != ReadResult::kRead) return files;
  for (const std::string& written : read.file_names) {
    const std::string path = AlcoholFile(descriptor, written, quiet);
    if (!path.empty()) files.push_back(path);
  }
  return files;
}

int ConvertImage(const std::string& path, const std::string& output_folder, Reporter& report,
                 const ConvertOptions& options) {
  const std::string made_from = MadeFrom(path);
  const std::string extension = UpperCase(ExtensionOf(made_from));
  // The ECM path itself is passed on, not `made_from`, so the reader opens the file that is there.
  if (extension == ".NRG") return ConvertNrgImage(path, output_folder, report, options);
  if (extension == ".CCD") return ConvertCloneCd(path, output_folder, report, options);
  if (extension == ".CDI") return ConvertDiscJuggler(path, output_folder, report, options);
  if (extension == ".MDS") return ConvertAlcohol(path, output_folder, report, options);
  // An MDX descriptor is refused outright, with the fixed reason.
  if (extension == ".MDX") {
    report.Error(Shown(path) + ": " + kAlcoholMdxProblem);
    return kExitBadInput;
  }
  if (extension == ".IMG" || extension == ".MDF") {
    // The descriptor is sought beside `made_from`, so "disc.img.ecm" finds "disc.ccd".
    const std::string descriptor = FileBeside(made_from, extension == ".IMG" ? ".ccd" : ".mds");
    if (!descriptor.empty()) {
      return extension == ".IMG" ? ConvertCloneCd(descriptor, output_folder, report, options)
                                 : ConvertAlcohol(descriptor, output_folder, report, options);
    }
    return ConvertBareImage(path, output_folder, report, options);
  }
  // An ECM file of an extension not handled above is read as a bare BIN.
  if (extension == ".BIN" || IsEcmName(path))
    return ConvertBareImage(path, output_folder, report, options);
  // A file of another name is a sheet when it is text, an image when not.
  if (extension != ".CUE" && !StartsWithText(path)) {
    return ConvertBareImage(path, output_folder, report, options);
  }
  return ConvertCueSheet(path, output_folder, report, options);
}

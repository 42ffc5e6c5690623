/*
 * A table of the image kinds Morvenko knows, one row each, with lookups by kind, by file name and
 * by a file's bytes. Names are compared by their upper-cased extension, and an ECM file's final
 * ".ECM" is dropped first, so it is taken for the file it was made from. TellKind uses both: a
 * kind whose name binds takes its file at once; otherwise every row's bid scores the bytes, and
 * the name only breaks ties or decides when nothing bids. Row order matters: it settles ties
 * between equal extensions and equal bids, and the order of the chooser patterns.
 */
#include "convert/image_kinds.h"

#include "common/path.h"
#include "common/text.h"
#include "convert/file_names.h"

namespace {

using Mode = ConversionMode;

// clang-format off
const ImageKindRow kRows[] = {
    {ImageKind::kCueSheet, "a CUE sheet", ".CUE", nullptr, CueSheetBid,
     true, FolderRole::kDescriptor, Mode::ModeBinToIso, nullptr},
    {ImageKind::kNrg, "an NRG image", ".NRG", nullptr, NrgBid,
     false, FolderRole::kDescriptor, Mode::ModeNrgToIso, nullptr},
    {ImageKind::kCloneCd, "a CloneCD image", ".CCD", ".IMG", CloneCdBid,
     false, FolderRole::kDescriptor, Mode::ModeBinToIso, "*.ccd"},
    {ImageKind::kAlcohol, "an Alcohol 120% image", ".MDS", ".MDF", AlcoholBid,
     false, FolderRole::kDescriptor, Mode::ModeBinToIso, "*.mds"},
    // Its own bytes are compressed and encrypted: it is known by its name.
    {ImageKind::kAlcoholMdx, "an MDX image", ".MDX", nullptr, nullptr,
     true, FolderRole::kDescriptor, Mode::ModeNrgToIso, nullptr},
    {ImageKind::kDiscJuggler, "a DiscJuggler image", ".CDI", nullptr, DiscJugglerBid,
     false, FolderRole::kDescriptor, Mode::ModeBinToIso, "*.cdi"},
    {ImageKind::kEcm, "an ECM file", ".ECM", nullptr, EcmBid,
     false, FolderRole::kDescriptor, Mode::ModeBinToIso, "*.ecm"},
    {ImageKind::kChd, "a CHD image", ".CHD", nullptr, ChdBid,
     false, FolderRole::kNone, Mode::ModeNrgToIso, nullptr},
    {ImageKind::kBin, "a BIN image", ".BIN", nullptr, RawSectorsBid,
     false, FolderRole::kDataFile, Mode::ModeCueFromBin, nullptr},
    {ImageKind::kIso, "an ISO image", ".ISO", nullptr, IsoImageBid,
     false, FolderRole::kNone, Mode::ModeNrgToIso, nullptr},
};
// clang-format on

}  // namespace

size_t ImageKindCount() { return sizeof kRows / sizeof kRows[0]; }

// The index must be below ImageKindCount().
const ImageKindRow& ImageKindAt(size_t index) { return kRows[index]; }

// A kind with no row gets the first row, the CUE sheet's.
const ImageKindRow& RowOfKind(ImageKind kind) {
  for (const ImageKindRow& row : kRows) {
    if (row.kind == kind) return row;
  }
  return kRows[0];
}

bool KindByName(const std::string& path, ImageKind* kind) {
  const std::string extension = UpperCase(ExtensionOf(path));
  if (extension.empty()) return false;
  // The first row whose own or data extension equals the file's wins: "disc.img" gives ".IMG", the
  // CloneCD row's data extension, so kCloneCd. A name with no extension returns false and leaves
  // *kind as it was.
  for (const ImageKindRow& row : kRows) {
    if (extension == row.extensions ||
        (row.data_extension != nullptr && extension == row.data_extension)) {
      *kind = row.kind;
      return true;
    }
  }
  return false;
}

std::string DescriptorBeside(const std::string& path) {
  // "disc.mdf.ecm" is looked up as "disc.mdf".
  const std::string name =
      UpperCase(ExtensionOf(path)) == ".ECM" ? ReplaceExtension(NameOf(path), "") : NameOf(path);
  const std::string extension = UpperCase(ExtensionOf(name));
  for (const ImageKindRow& row : kRows) {
    if (row.data_extension == nullptr || extension != row.data_extension) continue;
    const std::string folder = FolderOf(path);
    // For "disc.mdf" the Alcohol row matches ".MDF", and the folder is searched, without regard to
    // case, for "disc.mds".
    const std::string match = MatchWithoutCase(folder, ReplaceExtension(name, row.extensions));
    if (!match.empty()) return folder + match;
  }
  return "";
}

KindTold TellKind(const FileEnds& ends, const std::string& path) {
  KindTold told;
  // Only the ".ECM" extension is dropped, so "disc.mdf.ecm" is named as "disc.mdf".
  const std::string name =
      UpperCase(ExtensionOf(path)) == ".ECM" ? ReplaceExtension(path, "") : path;
  ImageKind named;
  const bool has_name = KindByName(name, &named);
  // A data file given alone is read by its bytes: a BIN of raw sectors.
  if (has_name && RowOfKind(named).data_extension != nullptr &&
      UpperCase(ExtensionOf(name)) == RowOfKind(named).data_extension) {
    // "disc.img" alone is kCloneCd by its name but kBin here, so the tie-break and the fallback
    // below favour raw sectors.
    named = ImageKind::kBin;
  }
  if (has_name && RowOfKind(named).name_binds) {
    told.kind = named;
    return told;
  }
  Bid best = kNoBid;
  for (const ImageKindRow& row : kRows) {
    if (row.kind == ImageKind::kEcm || row.bid == nullptr) continue;
    const Bid bid = row.bid(ends);
    // Only a strictly higher bid takes over, so among equal bids the earlier row stays unless the
    // later one is the kind the name gives; a name never wins over kNoBid.
    if (bid > best || (bid == best && bid != kNoBid && has_name && row.kind == named)) {
      best = bid;
      told.kind = row.kind;
    }
  }
  // When no kind bids, a named file is taken as its name says; a file without a kind in its name
  // is refused, with a sentence of its own when it has no bytes at all.
  if (best == kNoBid) {
    if (!has_name) {
      told.refusal = ends.size == 0 && ends.head.empty()
                         ? "it is empty: it holds no disc image"
                         : "it is no disc image Morvenko knows: it holds no raw sectors, no ISO "
                           "9660 or UDF file system and none of the marks of the images it reads";
      return told;
    }
    told.kind = named;
  } else if (has_name && told.kind != named && told.kind != ImageKind::kIso) {
    told.note = Shown(path) + " is " + RowOfKind(told.kind).name + "; read as one";
  }
  if (told.kind == ImageKind::kIso) {
    // "disc.bin" holding an ISO file system is copied; only "disc.iso" has nothing to convert.
    told.iso_already = has_name && named == ImageKind::kIso;
    told.note = Shown(path) + " is an ISO image already" +
                (told.iso_already ? ": there is nothing to convert" : "; it is copied as it is");
  }
  return told;
}

FolderRole FolderRoleOf(const std::string& path) {
  const std::string name =
      UpperCase(ExtensionOf(path)) == ".ECM" ? ReplaceExtension(path, "") : path;
  ImageKind kind;
  // A name with no kind, or one that still names ECM, is not taken.
  if (!KindByName(name, &kind) || kind == ImageKind::kEcm) return FolderRole::kNone;
  // disc.mdf and disc.img hold a descriptor's tracks: data files, not images.
  const ImageKindRow& row = RowOfKind(kind);
  // "disc.img" gives kDataFile; "disc.bin" takes the BIN row's own role, also kDataFile;
  // "disc.iso" gives kNone.
  if (row.data_extension != nullptr && UpperCase(ExtensionOf(name)) == row.data_extension) {
    return FolderRole::kDataFile;
  }
  return row.folder_role;
}

std::string OtherImagePatterns() {
  std::string patterns;
  for (const ImageKindRow& row : kRows) {
    if (row.chooser_pattern == nullptr) continue;
    // Joined by ";" in row order, skipping rows with no pattern.
    patterns += (patterns.empty() ? "" : ";") + std::string(row.chooser_pattern);
  }
  return patterns;
}

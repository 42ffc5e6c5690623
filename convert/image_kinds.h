// The kinds of images Morvenko knows, one row each: what messages call it,
// the extensions it goes by, how it bids on a file's bytes, and what the
// window makes of a file of that name. This describing part links no
// reader, so that the window can use it; the readers are rows of
// convert/image_readers.h.
#pragma once

#include <cstddef>
#include <string>

#include "convert/conversion_mode.h"
#include "disc/image_bid.h"

enum class ImageKind {
  kCueSheet,
  kNrg,
  kCloneCd,
  kAlcohol,
  kAlcoholMdx,
  kDiscJuggler,
  kEcm,  // not a kind of disc but of storage: what it holds is bid on again
  kChd,
  kBin,
  kIso,
};

// What a file of one of a kind's extensions is in a folder of images.
enum class FolderRole {
  kNone,        // not taken (an ISO is already what Morvenko makes)
  kDescriptor,  // converted, with the data files it names
  kDataFile,    // converted on its own only when no descriptor beside it names it
};

struct ImageKindRow {
  ImageKind kind;
  const char* name;  // for messages: "an NRG image"
  // Upper case, each with its dot: ".CCD". The first is the kind's own; a
  // data file's extension (".IMG" beside a ".CCD") follows as `data`.
  const char* extensions;
  const char* data_extension;  // nullptr for an image in one file
  // nullptr for a kind that is known by its name alone.
  Bid (*bid)(const FileEnds& ends);
  // A file of the kind's name is read as the kind whatever its bytes say:
  // a binary file given as a CUE sheet is refused as one, not read as
  // what it holds.
  bool name_binds;
  FolderRole folder_role;
  ConversionMode window_mode;   // what the window does with a file of this name
  const char* chooser_pattern;  // in the window's "Other CD images" filter, or nullptr
};

// Every kind, in the order of their rows; filters of storage (ECM) stand
// among them.
size_t ImageKindCount();
const ImageKindRow& ImageKindAt(size_t index);
const ImageKindRow& RowOfKind(ImageKind kind);

// The kind a file's name gives it, by its extension without regard to
// case: its descriptor's extension or its data file's (a CloneCD .img is a
// CloneCD image's); false for a name that gives none. An ECM file's name
// gives ImageKind::kEcm.
bool KindByName(const std::string& path, ImageKind* kind);

// The descriptor beside a data file given alone, which it is read
// through: disc.ccd for disc.img, disc.mds for disc.mdf (or their ECM
// files' descriptors); "" for none.
std::string DescriptorBeside(const std::string& path);

// What a file's bytes and name tell of it.
struct KindTold {
  ImageKind kind = ImageKind::kBin;
  // Worth saying, to follow nothing: "disc.bin is an NRG image; read as
  // one", "disc.img is an ISO image already; ...".
  std::string note;
  bool iso_already = false;  // an ISO image named as one: nothing to convert
  // A file that no kind claims, said in a sentence to follow "<path>: ";
  // `kind` is then of no use.
  std::string refusal;
};

// Every kind bids on the file's bytes; its name breaks a tie and names the
// kind of a file that none claims; a kind whose name binds takes a file of
// its name whatever its bytes say. An ECM file's name is the image's.
KindTold TellKind(const FileEnds& ends, const std::string& path);

// What a file is in a folder of images, by its name; an ECM file is what it
// was made from.
FolderRole FolderRoleOf(const std::string& path);

// The window's chooser patterns of the kinds it hands to bin2ISO besides
// CUE sheets: "*.ccd;*.mds;*.cdi;*.ecm;*.chd".
std::string OtherImagePatterns();

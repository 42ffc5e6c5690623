#include "convert/conversion_mode.h"

#include "common/path.h"
#include "convert/image_kinds.h"

namespace {

std::vector<std::string> BinToIsoArguments(const std::string& source, const std::string& target) {
  return {source, target};
}

// The CUE sheet is named like the BIN, beside it; bin2ISO finds the BIN in
// that folder by the sheet's name.
std::vector<std::string> CueFromBinArguments(const std::string& source, const std::string&) {
  return {ReplaceExtension(source, ".cue"), "-c", FolderOf(source)};
}

const ModeRow kRows[kModeCount] = {
    {"Convert NRG (NERO IMAGE) to ISO", nullptr},
    {"Convert BIN (e.g from CDRWIN) TO ISO", BinToIsoArguments},
    {"Create a CUEFILE from BIN", CueFromBinArguments},
};

}  // namespace

const ModeRow& RowOf(ConversionMode mode) { return kRows[static_cast<int>(mode)]; }

std::string ChooserFilter(ConversionMode mode) {
  switch (mode) {
    case ConversionMode::ModeNrgToIso:
      return "NERO NRG|*.nrg";
    case ConversionMode::ModeBinToIso:
      // bin2ISO reads the other kinds of images as it reads a CUE sheet.
      return "CUEFILE|*.cue|Other CD images|" + OtherImagePatterns();
    case ConversionMode::ModeCueFromBin:
      return "BIN|*.bin";
  }
  return "";
}

ConversionMode ModeForPath(const std::string& path) {
  ImageKind kind;
  return KindByName(path, &kind) ? RowOfKind(kind).window_mode : ConversionMode::ModeNrgToIso;
}

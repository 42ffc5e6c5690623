#include "convert/conversion_mode.h"

#include "common/path.h"
#include "common/text.h"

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
    {"Convert NRG (NERO IMAGE) to ISO", "NERO NRG|*.nrg", ".NRG", nullptr},
    // bin2ISO reads the other kinds of images as it reads a CUE sheet.
    {"Convert BIN (e.g from CDRWIN) TO ISO",
     "CUEFILE|*.cue|Other CD images|*.ccd;*.mds;*.cdi;*.ecm", ".CUE.CCD.IMG.MDS.MDF.CDI.ECM",
     BinToIsoArguments},
    {"Create a CUEFILE from BIN", "BIN|*.bin", ".BIN", CueFromBinArguments},
};

}  // namespace

const ModeRow& RowOf(ConversionMode mode) { return kRows[static_cast<int>(mode)]; }

ConversionMode ModeForPath(const std::string& path) {
  const std::string extension = UpperCase(ExtensionOf(path));
  for (int mode = 0; mode < kModeCount && !extension.empty(); ++mode) {
    // Each extension of the list ends where the next dot or the list ends.
    const std::string extensions = std::string(kRows[mode].extensions) + ".";
    if (extensions.find(extension + ".") != std::string::npos) {
      return static_cast<ConversionMode>(mode);
    }
  }
  return ConversionMode::ModeNrgToIso;
}

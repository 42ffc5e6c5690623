// The three things Morvenko can do, one row each: what the mode list calls
// it and what bin2ISO is given; and which files its source chooser lists.
#pragma once

#include <string>
#include <vector>

// In the order of the mode list.
enum class ConversionMode { ModeNrgToIso, ModeBinToIso, ModeCueFromBin };

constexpr int kModeCount = 3;

struct ModeRow {
  const char* list_text;
  // bin2ISO's arguments for the source and target fields; nullptr for the
  // mode that Morvenko carries out itself.
  std::vector<std::string> (*tool_arguments)(const std::string& source, const std::string& target);
};

const ModeRow& RowOf(ConversionMode mode);

// The source chooser's filter, "display|pattern|...": NRG images; CUE
// sheets, then the other images bin2ISO reads; BIN images.
std::string ChooserFilter(ConversionMode mode);

// The mode for a source named `path`, by the kind of image its extension
// names (convert/image_kinds.h); the first mode for any other name.
ConversionMode ModeForPath(const std::string& path);

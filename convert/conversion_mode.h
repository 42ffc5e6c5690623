// The three things Morvenko can do, one row each: what the mode list calls
// it, which files its source chooser lists, and what bin2ISO is given.
#pragma once

#include <string>
#include <vector>

// In the order of the mode list.
enum class ConversionMode { ModeNrgToIso, ModeBinToIso, ModeCueFromBin };

constexpr int kModeCount = 3;

struct ModeRow {
  const char* list_text;
  const char* filter;      // the open dialog's "display|pattern"
  const char* extensions;  // of its sources, in upper case: ".CUE.CCD"
  // bin2ISO's arguments for the source and target fields; nullptr for the
  // mode that Morvenko carries out itself.
  std::vector<std::string> (*tool_arguments)(const std::string& source, const std::string& target);
};

const ModeRow& RowOf(ConversionMode mode);

// The mode for a source named `path`, by its extension without regard to
// case: .nrg; .cue and the other images bin2ISO reads (.ccd, .img, .mds,
// .mdf, .cdi, .ecm); .bin; the first mode for any other.
ConversionMode ModeForPath(const std::string& path);

// bin2ISO's main job: the tracks of a CUE sheet's BIN files as ISO images
// and WAV files.
#pragma once

#include <string>
#include <vector>

#include "convert/disc_outputs.h"
#include "convert/reporter.h"

// Converts the tracks of a CUE sheet into ISO and WAV files in
// `output_folder`, or beside the sheet when that is empty. Returns an
// ExitCode.
int ConvertCueSheet(const std::string& cue_path, const std::string& output_folder, Reporter& report,
                    const ConvertOptions& options = ConvertOptions());

// The files a CUE sheet names that are there, found as a conversion finds
// them; none when it is no sheet that could be converted. Says nothing.
std::vector<std::string> CueSheetFiles(const std::string& cue_path);

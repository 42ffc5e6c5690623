// bin2ISO -c: a CUE sheet written for a BIN image that has none.
#pragma once

#include <string>

#include "convert/reporter.h"

// Writes a new CUE sheet for a BIN image: `bin` names the image, or a folder
// that holds one named like the sheet. Never overwrites a sheet. Returns an
// ExitCode.
int WriteCueSheet(const std::string& cue_path, const std::string& bin, Reporter& report);

// bin2ISO on an NRG image: every track of its table, as for a CUE sheet
// with the same tracks.
#pragma once

#include <string>

#include "convert/disc_outputs.h"
#include "convert/reporter.h"

// Converts every data track of an NRG image to an ISO image and every audio
// track to a WAV file, in `output_folder` or beside the image when that is
// empty. An image without a usable track table is taken as one 2048-byte
// data track from byte 307,200 up to its table. Returns an ExitCode.
int ConvertNrgImage(const std::string& nrg_path, const std::string& output_folder, Reporter& report,
                    const ConvertOptions& options = ConvertOptions());

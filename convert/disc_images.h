// bin2ISO's images of every kind: which reader takes a file, by its
// extension, and the conversion of the disc it reads.
#pragma once

#include <string>

#include "convert/reporter.h"

// Converts the image at `path` into ISO and WAV files in `output_folder`, or
// beside the image when that is empty: a CUE sheet (.cue), an NRG image
// (.nrg), a CloneCD image (.ccd, or its .img beside it), an Alcohol image
// (.mds, or its .mdf beside it; .mdx is refused), a DiscJuggler image
// (.cdi); a BIN (.bin, or an .img or .mdf without its descriptor) without a
// sheet is read by its layout, as -c finds it. Anything else is read as a
// CUE sheet.
// Returns an ExitCode.
int ConvertImage(const std::string& path, const std::string& output_folder, Reporter& report);

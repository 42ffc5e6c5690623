// bin2ISO's images of every kind: which reader takes a file, by its
// extension, and the conversion of the disc it reads.
#pragma once

#include <string>
#include <vector>

#include "convert/disc_outputs.h"
#include "convert/reporter.h"

// Converts the image at `path` into ISO and WAV files in `output_folder`, or
// beside the image when that is empty: a CUE sheet (.cue), an NRG image
// (.nrg), a CloneCD image (.ccd, or its .img beside it), an Alcohol image
// (.mds, or its .mdf beside it; .mdx is refused), a DiscJuggler image
// (.cdi); a BIN (.bin, or an .img or .mdf without its descriptor) without a
// sheet is read by its layout, as -c finds it, and so is a file of any other
// name that is not text; a text is read as a CUE sheet.
// Returns an ExitCode.
int ConvertImage(const std::string& path, const std::string& output_folder, Reporter& report,
                 const ConvertOptions& options = ConvertOptions());

// What a file is to bin2ISO by its name: an image's descriptor (a CUE
// sheet, an NRG, CloneCD .ccd, Alcohol .mds or .mdx, DiscJuggler .cdi
// image), an image's data file (a BIN, a CloneCD .img, an Alcohol .mdf),
// or neither; an ECM file is what it was made from.
enum class ImageRole { kNone, kDescriptor, kDataFile };
ImageRole RoleOf(const std::string& path);

// The data files that a descriptor names and that are there: a sheet's
// BINs, a CloneCD image's .img, an Alcohol image's .mdf (or their ECM
// files); none for an image in one file. Says nothing.
std::vector<std::string> DataFilesOf(const std::string& descriptor);

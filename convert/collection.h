// bin2ISO on many images in one run: the images that folders hold, each
// converted in turn, and what became of them all.
#pragma once

#include <string>
#include <vector>

#include "convert/reporter.h"
#include "verify/dat_file.h"

// The images in `folder`, by the order of their names: every descriptor,
// and every data file that no descriptor beside it names (a BIN without its
// sheet); then those of its subfolders when `recursive`. False when the
// folder cannot be read.
bool ImagesInFolder(const std::string& folder, bool recursive, std::vector<std::string>* images);

struct ImageToConvert {
  std::string path;
  std::string output_folder;  // "" for beside it
};

// What a run asks of each image beside its conversion.
struct ImageChecks {
  bool write = true;             // false: read for its checksums alone (--hash-only)
  bool hash_lines = false;       // its files' checksums, a DAT line each (--hash)
  const DatFile* dat = nullptr;  // what its files are held to (--dat)
  bool require_match = false;    // a mismatch fails the image (--require-match)
};

// Converts one image, then says its files' checksums and what the DAT
// says of them. Returns an ExitCode: kExitMismatch for an image that the
// DAT does not list as it is, when a match is required.
int ConvertChecked(const ImageToConvert& image, const ImageChecks& checks, Reporter& report);

// Converts each image in turn, each under a line "[3/12] name", and ends
// with one: "12 images: 10 converted, 1 with warnings, 1 failed: Foo.cue
// (line 5: cannot find Foo (Track 2).bin)". One image's failure does not
// stop the others; a full disk stops the run. An image whose outputs would
// take the names of an earlier one's is not converted. Returns the worst
// ExitCode.
int ConvertImages(const std::vector<ImageToConvert>& images, const ImageChecks& checks,
                  Reporter& report);

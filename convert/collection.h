// bin2ISO on many images in one run: the images that folders hold, each
// converted in turn, and what became of them all.
#pragma once

#include <string>
#include <vector>

#include "convert/image_readers.h"
#include "convert/reporter.h"
#include "convert/run_outputs.h"
#include "verify/dat_file.h"

struct ImageToConvert {
  std::string path;
  std::string output_folder;  // "" for beside it
  // How the run names it: the path as given, or from the folder walked.
  std::string shown;
};

// What a run asks of each image beside its conversion.
struct ImageChecks {
  bool write = true;             // false: read for its checksums alone (--hash-only)
  bool hash_lines = false;       // its files' checksums, a DAT line each (--hash)
  const DatFile* dat = nullptr;  // what its files are held to (--dat)
  bool require_match = false;    // a mismatch fails the image (--require-match)
  ReadingOptions reading;        // -j, --parent
  bool rip = false;              // track files and a CUE sheet rather than an ISO (--to cue)
};

// Converts one image, then says its files' checksums and what the DAT
// says of them. Returns an ExitCode: kExitMismatch for an image that the
// DAT does not list as it is, when a match is required.
int ConvertChecked(const ImageToConvert& image, const ImageChecks& checks, Reporter& report,
                   RunOutputs* run = nullptr);

// Converts each image in turn, each under a line "[3/12] name", and ends
// with one: "12 images: 10 converted, 1 with warnings, 1 failed: Foo.cue
// (line 5: cannot find Foo (Track 2).bin)". One image's failure does not
// stop the others; a full disk stops the run. Before anything is written,
// every file that any image reads is noted: an image whose outputs would
// replace one of another image's files, or take the names of an earlier
// one's outputs, is not converted. An interruption
// stops the run too, and the last line says instead what it left undone
// (InterruptedText). Returns the worst ExitCode.
int ConvertImages(const std::vector<ImageToConvert>& images, const ImageChecks& checks,
                  Reporter& report);

// What an interrupted run left undone, in one line: "interrupted: big6.iso
// was not written; 3 images were not converted" (no count when
// `images_left` is 0).
std::string InterruptedText(size_t images_left);

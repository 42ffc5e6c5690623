// bin2ISO's words for what a conversion tells: errors, warnings and notes
// as sentences that name their file, progress in percent, and an exit code.
#pragma once

#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/reporter.h"
#include "convert/run_outputs.h"
#include "verify/dat_file.h"

// What a conversion does beside reading its image.
struct ConvertOptions {
  bool write = true;  // false: the image is read for its checksums alone
  // When set, receives the checksums of the image's files: its descriptor
  // and data files, the files of each track that a careful rip of one file
  // of raw sectors would have made ("disc (Track 2).bin"), its outputs.
  std::vector<ImageFile>* hashes = nullptr;
  ReadingOptions reading;  // -j, --parent
  // When set, the run this image is one of: its outputs may not replace
  // what another image of it reads, nor take an earlier one's names.
  RunOutputs* run = nullptr;
  // The files a careful rip keeps, a BIN file per track and a CUE sheet
  // (outputs/cue_writer.h), rather than ISO and WAV files.
  bool rip = false;
};

// Converts the image at `path`, of whatever kind its bytes tell, into ISO
// and WAV files in `output_folder`, or beside the image when that is empty:
// "<name>.iso" for a disc without audio, else "<name>-NN.iso" by its first
// data track and "<name>-NN.wav" by track number ("<name>.wav" for one
// track alone). Returns an ExitCode.
int ConvertImage(const std::string& path, const std::string& output_folder, Reporter& report,
                 const ConvertOptions& options = ConvertOptions());

// The folder the outputs go to: `argument` as a folder, or `beside` when it
// is empty; false with the sentence that says why `argument` names none.
bool OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                  std::string* problem);

// "disc.cue line 7: <text>", "disc.nrg: <text>", or the text alone when it
// names its subject itself.
std::string NoteText(const std::string& subject, const ImageNote& note);

// The exit code of a conversion's result.
int ExitCodeOf(ConversionResult result);

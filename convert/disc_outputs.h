// bin2ISO's outputs of a disc, whatever image it was read from: one ISO
// image of its data tracks, one WAV file per audio track.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/image_files.h"
#include "convert/reporter.h"
#include "disc/disc.h"
#include "platform/file.h"
#include "verify/dat_file.h"

// The folder the outputs go to: `argument` as a folder, or `beside` when
// it is empty. Reports an argument that names no folder; an ExitCode.
int OutputFolder(const std::string& argument, const std::string& beside, std::string* folder,
                 Reporter& report);

// The name an image's outputs share, before "-NN" and their extension:
// "disc" for disc.cue, disc.nrg and disc.nrg.ecm.
std::string OutputBase(const std::string& image_path);

// What a conversion does beside reading its image.
struct ConvertOptions {
  bool write = true;  // false: the image is read for its checksums alone
  // When set, receives the checksums of the image's files: its descriptor
  // and data files, the files of each track that a careful rip of one file
  // of raw sectors would have made ("disc (Track 2).bin"), its outputs.
  std::vector<ImageFile>* hashes = nullptr;
};

// Converts a disc read from the image `image_path` (its descriptor: a CUE
// sheet, an NRG image, ...), whose tracks lie in `files`, into
// `output_folder` or beside the image when that is empty: "<name>.iso"
// for a disc without audio, else "<name>-NN.iso" by its first data track
// and "<name>-NN.wav" by track number ("<name>.wav" for one track alone).
// No output may replace one of `files` or of `more_inputs`. Says what the
// reader found doubtful, and checks each track's address against its
// sectors first. Returns an ExitCode.
int ConvertDisc(const std::string& image_path, Disc& disc, ImageFiles& files,
                const std::vector<std::pair<File*, std::string>>& more_inputs,
                const std::string& output_folder, Reporter& report,
                const ConvertOptions& options = ConvertOptions());

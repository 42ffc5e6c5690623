// What a BIN image without a CUE sheet holds, found from its bytes alone,
// and the CUE sheet that describes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/disc.h"
#include "disc/sector.h"

struct BinLayout {
  bool has_data = false;
  TrackMode data_mode = TrackMode::kAudio;
  bool has_audio = false;
  uint64_t audio_start = 0;  // the first audio sector, after the data track
  std::vector<std::string> warnings;
};

// False with `error` set when the size fits no layout or the image cannot
// be read.
bool DetectBinLayout(ByteSource& bin, uint64_t size, BinLayout* layout, std::string* error);

// The disc of a BIN image read by its layout alone: its data track from
// the start, its audio after it (file 0).
Disc BinLayoutDisc(const BinLayout& layout, uint64_t size);

// The CUE sheet text for the layout, CRLF line endings.
std::string CueSheetFor(const std::string& bin_name, const BinLayout& layout);

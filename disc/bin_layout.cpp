#include "disc/bin_layout.h"

#include <cstring>
#include <vector>

#include "common/text.h"

namespace {

// A raw data sector's address in frames from 00:00:00, or -1.
int64_t RawAddress(const unsigned char* header, int* mode) {
  int64_t address = 0;
  return RawSectorAddress(header, &address, mode) ? address + 150 : -1;
}

class RawTrack {
 public:
  RawTrack(ByteSource& bin, int64_t first_address, int mode)
      : bin_(bin), first_address_(first_address), mode_(mode) {}

  // Whether sector `index` continues the data track: sync, the next address
  // in line and the same mode.
  bool Continues(uint64_t index) {
    unsigned char header[16];
    int mode = 0;
    if (!ReadExactly(bin_, index * kRawSectorSize, header, sizeof header)) return false;
    return RawAddress(header, &mode) == first_address_ + static_cast<int64_t>(index) &&
           mode == mode_;
  }

 private:
  ByteSource& bin_;
  int64_t first_address_;
  int mode_;
};

// At block 16 of a data track in `sector_size`-byte sectors, whose user
// data starts `data_offset` bytes into each: an ISO 9660 volume descriptor
// ("CD001"), or the first of a UDF volume recognition sequence ("BEA01"),
// which a disc with UDF alone has there.
bool HasVolumeDescriptor(ByteSource& bin, uint64_t sector_size, uint64_t data_offset) {
  char identifier[5];
  return ReadExactly(bin, 16 * sector_size + data_offset + 1, identifier, sizeof identifier) &&
         (std::memcmp(identifier, "CD001", 5) == 0 || std::memcmp(identifier, "BEA01", 5) == 0);
}

// "2048-byte sectors", "2048-byte or 2336-byte sectors", "2048-byte,
// 2336-byte or 2352-byte sectors".
std::string SectorSizes(const std::vector<uint64_t>& sizes) {
  std::string text;
  for (size_t i = 0; i < sizes.size(); ++i) {
    text += (i == 0 ? "" : i + 1 == sizes.size() ? " or " : ", ") + DecimalText(sizes[i]) + "-byte";
  }
  return text + " sectors";
}

}  // namespace

bool DetectBinLayout(ByteSource& bin, uint64_t size, BinLayout* layout, std::string* error) {
  *layout = BinLayout();
  if (size == 0) {
    *error = "the image is empty";
    return false;
  }
  const uint64_t raw_sectors = size / kRawSectorSize;
  unsigned char header[16];
  int mode = 0;
  const bool have_header = size >= sizeof header && ReadExactly(bin, 0, header, sizeof header);
  const int64_t first_address = have_header ? RawAddress(header, &mode) : -1;
  if (first_address >= 0 && (mode == 1 || mode == 2)) {
    RawTrack track(bin, first_address, mode);
    // Confirmed by the next sector's address, unless the image is one sector.
    if (raw_sectors == 1 || track.Continues(1)) {
      if (size % kRawSectorSize != 0) {
        *error =
            "its size, " + DecimalText(size) + " bytes, is no whole number of 2352-byte sectors";
        return false;
      }
      layout->has_data = true;
      layout->data_mode = mode == 1 ? TrackMode::kMode1_2352 : TrackMode::kMode2_2352;
      // The data track runs up to the first sector that does not continue it.
      uint64_t low = 1, high = raw_sectors;
      while (low < high) {
        uint64_t middle = low + (high - low) / 2;
        if (track.Continues(middle)) {
          low = middle + 1;
        } else {
          high = middle;
        }
      }
      if (low < raw_sectors) {
        layout->has_audio = true;
        layout->audio_start = low;
        layout->warnings.push_back("the data track ends at sector " + DecimalText(low) +
                                   "; the rest is written as one audio track, since further "
                                   "audio track boundaries cannot be known from a BIN alone");
      }
      return true;
    }
  }
  // Cooked sectors: Mode 1 or Mode 2 Form 1 user data alone, or Mode 2
  // sectors without their sync and header.
  const struct {
    uint64_t size, data_offset;
    TrackMode mode;
  } cooked[] = {{2048, 0, TrackMode::kMode1_2048}, {2336, 8, TrackMode::kMode2_2336}};
  std::vector<uint64_t> searched, unfit;
  for (const auto& layout_of : cooked) {
    if (size % layout_of.size != 0) {
      unfit.push_back(layout_of.size);
      continue;
    }
    if (HasVolumeDescriptor(bin, layout_of.size, layout_of.data_offset)) {
      layout->has_data = true;
      layout->data_mode = layout_of.mode;
      return true;
    }
    searched.push_back(layout_of.size);
  }
  if (size % kRawSectorSize == 0) {
    layout->has_audio = true;
    layout->warnings.push_back("no data track found; the image is taken as audio");
    return true;
  }
  // Nothing fits: what was looked for and not found, and the sizes of
  // sector that the image's size rules out.
  unfit.push_back(kRawSectorSize);
  const bool sync = have_header && std::memcmp(header, kSyncPattern, sizeof kSyncPattern) == 0;
  *error = std::string("no layout fits it: ") +
           (sync ? "no run of raw data sectors" : "no sync pattern") + " at its start, ";
  if (!searched.empty()) {
    *error += "no ISO 9660 or UDF descriptor at sector 16 of " + SectorSizes(searched) + ", ";
  }
  *error +=
      "and its size, " + DecimalText(size) + " bytes, is no whole number of " + SectorSizes(unfit);
  return false;
}

Disc BinLayoutDisc(const BinLayout& layout, uint64_t size) {
  Disc disc;
  const uint64_t audio_offset = layout.has_audio ? layout.audio_start * kRawSectorSize : size;
  if (layout.has_data) {
    DiscTrack data;
    data.number = 1;
    data.mode = layout.data_mode;
    data.sectors = audio_offset / FormatOf(layout.data_mode).size;
    disc.tracks.push_back(data);
  }
  if (layout.has_audio) {
    DiscTrack audio;
    audio.number = static_cast<int>(disc.tracks.size()) + 1;
    audio.mode = TrackMode::kAudio;
    audio.offset = audio_offset;
    audio.address = static_cast<int64_t>(layout.audio_start);
    audio.sectors = (size - audio_offset) / kRawSectorSize;
    disc.tracks.push_back(audio);
  }
  return disc;
}

std::string CueSheetFor(const std::string& bin_name, const BinLayout& layout) {
  std::string text = "FILE \"" + bin_name + "\" BINARY\r\n";
  int number = 0;
  auto track = [&](TrackMode mode, uint64_t start) {
    ++number;
    text += "  TRACK " + PaddedDecimal(static_cast<uint64_t>(number), 2) + " " +
            FormatOf(mode).name + "\r\n    INDEX 01 " + MsfText(start) + "\r\n";
  };
  if (layout.has_data) track(layout.data_mode, 0);
  if (layout.has_audio) track(TrackMode::kAudio, layout.audio_start);
  return text;
}

/*
 * Describes each track mode by a row of a format table and converts between disc addresses and the
 * BCD minutes, seconds and frames of raw sector headers. FormatOf and ParseTrackMode share the
 * table: FormatOf looks a row up by the enum's value, and ParseTrackMode searches the rows by
 * name. Header addresses run 150 frames ahead of the LBA, so LBA 0 is 00:02:00. MsfText and
 * ParseMsf handle plain frame counts with no such offset.
 */
#include "disc/sector.h"

#include <cstring>

#include "common/text.h"

namespace {

// The rows of CHD frames are named as the sectors they hold; ParseTrackMode
// takes the first row of a name, so that a CUE sheet never gives them.
const SectorFormat kFormats[] = {
    {"AUDIO", 2352, 0, true, -1, 0},        {"MODE1/2048", 2048, 0, false, -1, 0},
    {"MODE1/2352", 2352, 16, false, -1, 1}, {"MODE2/2048", 2048, 0, false, -1, 0},
    {"MODE2/2336", 2336, 8, false, 2, 0},   {"MODE2/2352", 2352, 24, false, 18, 2},
    {"CDI/2336", 2336, 8, false, 2, 0},     {"CDI/2352", 2352, 24, false, 18, 2},
    {"CDG", 2448, 0, true, -1, 0},          {"MODE1/2448", 2448, 16, false, -1, 1},
    {"MODE2/2448", 2448, 24, false, 18, 2}, {"AUDIO/2448", 2448, 0, true, -1, 0},
    {"AUDIO/2368", 2368, 0, true, -1, 0},   {"MODE1/2368", 2368, 16, false, -1, 1},
    {"MODE2/2368", 2368, 24, false, 18, 2}, {"MODE1/2048", 2448, 0, false, -1, 0},
    {"MODE2/2048", 2448, 0, false, -1, 0},  {"MODE2/2336", 2448, 8, false, 2, 0},
    {"MODE2/2324", 2448, 0, false, -1, 0},
};

// ParseTrackMode searches all rows, the CHD rows included.
const int kModeCount = sizeof kFormats / sizeof kFormats[0];

// A number of one or more digits, at most `limit`.
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
  // With at most 9 digits, the value stays below 10^9 and cannot overflow before it is checked
  // against `limit`.
  if (text.empty() || text.size() > 9) return false;
  *value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    *value = *value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Leading zeros are accepted, so "05" is 5.
  return *value <= limit;
}

}  // namespace

const unsigned char kSyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// The table's rows must stay in the order of TrackMode, since the enum's value is used as the
// index.
const SectorFormat& FormatOf(TrackMode mode) { return kFormats[static_cast<int>(mode)]; }

bool ParseTrackMode(const std::string& text, TrackMode* mode) {
  const std::string upper = UpperCase(text);
  // The table's names are upper case, so the upper-cased text matches any spelling of case.
  for (int each = 0; each < kModeCount; ++each) {
    if (upper == kFormats[each].name) {
      *mode = static_cast<TrackMode>(each);
      return true;
    }
  }
  return false;
}

bool IsForm2(const SectorFormat& format, const unsigned char* sector) {
  // For MODE2/2352 the submode byte is at 18: after the 16 header bytes come the file and channel
  // bytes, then submode.
  return format.submode_offset >= 0 && (sector[format.submode_offset] & 0x20) != 0;
}

bool HasItsHeader(const SectorFormat& format, const unsigned char* sector) {
  // Audio and 2048-byte formats have mode_byte 0 and no header to check.
  return format.mode_byte == 0 || (std::memcmp(sector, kSyncPattern, sizeof kSyncPattern) == 0 &&
                                   sector[15] == format.mode_byte);
}

int FromBcd(unsigned char value) {
  int high = value >> 4, low = value & 0x0F;
  // For example, 0x59 gives 59, and 0x5A gives -1.
  return high > 9 || low > 9 ? -1 : high * 10 + low;
}

bool RawSectorAddress(const unsigned char* header, int64_t* address, int* mode) {
  if (std::memcmp(header, kSyncPattern, sizeof kSyncPattern) != 0) return false;
  // For example, header bytes 00 02 00 give (0 * 60 + 2) * 75 + 0 - 150 = 0. Minutes can be 0-99
  // and frames 0-74.
  int minutes = FromBcd(header[12]), seconds = FromBcd(header[13]), frames = FromBcd(header[14]);
  if (minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames >= kFramesPerSecond) {
    return false;
  }
  *address = (int64_t{minutes} * 60 + seconds) * kFramesPerSecond + frames - 150;
  *mode = header[15];
  return true;
}

void WriteHeaderAddress(int64_t address, unsigned char* msf) {
  constexpr int64_t kFramesOnTheClock = 100 * 60 * kFramesPerSecond;
  // A negative remainder is lifted by one clock turn. For example, -151 gives (-151 + 150 +
  // 450000) % 450000 = 449999, which is 99:59:74.
  const int64_t frames =
      (address % kFramesOnTheClock + 150 + kFramesOnTheClock) % kFramesOnTheClock;
  const int64_t parts[3] = {frames / (60 * kFramesPerSecond), frames / kFramesPerSecond % 60,
                            frames % kFramesPerSecond};
  for (int i = 0; i < 3; ++i)
    msf[i] = static_cast<unsigned char>(parts[i] / 10 << 4 | parts[i] % 10);
}

std::string MsfText(uint64_t frames) {
  // Minutes are not wrapped at 100 here, unlike in WriteHeaderAddress.
  uint64_t minutes = frames / (60 * kFramesPerSecond);
  unsigned seconds = static_cast<unsigned>(frames / kFramesPerSecond % 60);
  unsigned rest = static_cast<unsigned>(frames % kFramesPerSecond);
  return PaddedDecimal(minutes, 2) + ":" + PaddedDecimal(seconds, 2) + ":" + PaddedDecimal(rest, 2);
}

bool ParseMsf(const std::string& text, uint64_t* frames) {
  size_t first = text.find(':');
  // Any further colon stays in the frames part, where ParseNumber rejects it.
  size_t second = first == std::string::npos ? first : text.find(':', first + 1);
  if (second == std::string::npos) return false;
  // For example, "01:02:03" gives (1 * 60 + 2) * 75 + 3 = 4653. Minutes may have up to 5 digits.
  uint64_t minutes, seconds, rest;
  if (!ParseNumber(text.substr(0, first), 99999, &minutes) ||
      !ParseNumber(text.substr(first + 1, second - first - 1), 59, &seconds) ||
      !ParseNumber(text.substr(second + 1), kFramesPerSecond - 1, &rest)) {
    return false;
  }
  *frames = (minutes * 60 + seconds) * kFramesPerSecond + rest;
  return true;
}

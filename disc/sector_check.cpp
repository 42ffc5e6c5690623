#include "disc/sector_check.h"

#include <cstring>

#include "disc/edc.h"

namespace {

// The header's minutes have two BCD digits: an address before 00:00:00
// (the lead-in) or past 99:59:74 is written as the clock reads it, wrapped
// around 100 minutes.
constexpr int64_t kFramesOnTheClock = 100 * 60 * kFramesPerSecond;

unsigned char Bcd(int64_t value) {
  return static_cast<unsigned char>(value / 10 << 4 | value % 10);
}

bool HeaderNames(const unsigned char* sector, int64_t address) {
  const int64_t frames =
      (address % kFramesOnTheClock + 150 + kFramesOnTheClock) % kFramesOnTheClock;
  return sector[12] == Bcd(frames / (60 * kFramesPerSecond)) &&
         sector[13] == Bcd(frames / kFramesPerSecond % 60) &&
         sector[14] == Bcd(frames % kFramesPerSecond);
}

uint32_t StoredEdc(const unsigned char* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

bool HasRawHeader(const SectorFormat& format) {
  return format.mode_byte != 0 && format.size >= kRawSectorSize;
}

bool IsEmptyModeZero(const unsigned char* sector) {
  for (size_t at = kSectorHeaderSize; at < kRawSectorSize; ++at) {
    if (sector[at] != 0) return false;
  }
  return true;
}

}  // namespace

bool RawSectorPasses(const SectorFormat& format, const unsigned char* sector, int64_t address) {
  if (!HasRawHeader(format)) return true;
  if (std::memcmp(sector, kSyncPattern, sizeof kSyncPattern) != 0 ||
      !HeaderNames(sector, address)) {
    return false;
  }
  // Gaps are sometimes written as Mode 0: zeros after the header, which
  // carry no EDC.
  if (sector[15] == 0) return IsEmptyModeZero(sector);
  if (sector[15] != format.mode_byte) return false;
  if (format.mode_byte == 1) return Edc(sector, 2064) == StoredEdc(sector + 2064);
  // Mode 2: the EDC covers the subheader and the data, not the header.
  if (!IsForm2(format, sector)) return Edc(sector + 16, 2056) == StoredEdc(sector + 2072);
  // A Form 2 sector may leave its EDC out, as 0.
  const uint32_t stored = StoredEdc(sector + 2348);
  return stored == 0 || Edc(sector + 16, 2332) == stored;
}

SectorRunCheck CheckRawSectors(const SectorFormat& format, const unsigned char* sectors,
                               size_t count, int64_t first_address) {
  SectorRunCheck check;
  if (!HasRawHeader(format)) return check;
  for (size_t i = 0; i < count; ++i, sectors += format.size) {
    const int64_t address = first_address + static_cast<int64_t>(i);
    if (!RawSectorPasses(format, sectors, address) && check.failed++ == 0) {
      check.first_failed = address;
    }
  }
  return check;
}

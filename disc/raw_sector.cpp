/*
 * Builds raw 2352-byte data sectors in place. Each Make function first moves its user data (and a
 * copy of the subheader) to where they go, then writes the sync pattern and the header, then calls
 * a Complete function for the check bytes. CompleteMode1Sector, CompleteForm1 and CompleteForm2
 * also serve on their own when the data is already in place. Mode 1 offsets are counted from the
 * sector's first byte, Mode 2 offsets from the first byte after the 16-byte header.
 */
#include "disc/raw_sector.h"

#include <cstring>

#include "disc/ecc.h"
#include "disc/edc.h"
#include "disc/sector.h"

namespace {

constexpr size_t kSubheaderSize = 4;
constexpr size_t kMode1EdcAt = kSectorHeaderSize + kUserDataSize;  // 2064
// These zeros fill bytes 2068-2075, between the 4-byte EDC and the P parity at 2076.
constexpr size_t kMode1ZerosSize = 8;
// In the 2336 bytes after a Mode 2 header.
constexpr size_t kMode2DataAt = 2 * kSubheaderSize;
constexpr size_t kForm1EdcAt = kMode2DataAt + kUserDataSize;   // 2056
constexpr size_t kForm2EdcAt = kMode2DataAt + kForm2DataSize;  // 2332

}  // namespace

const unsigned char kDataSubheader[4] = {0x00, 0x00, 0x08, 0x00};

void WriteSyncAndHeader(int64_t address, int mode, unsigned char* sector) {
  std::memcpy(sector, kSyncPattern, sizeof kSyncPattern);
  WriteHeaderAddress(address, sector + sizeof kSyncPattern);
  // The mode byte follows the 12 sync bytes and the 3 address bytes.
  sector[15] = static_cast<unsigned char>(mode);
}

// Each first moves what it is made from into place, as that may lie where
// the sector's other bytes go.

void MakeMode1Sector(int64_t address, const unsigned char* user_data, unsigned char* sector) {
  std::memmove(sector + kSectorHeaderSize, user_data, kUserDataSize);
  WriteSyncAndHeader(address, 1, sector);
  CompleteMode1Sector(sector);
}

void MakeForm1Sector(int64_t address, const unsigned char* subheader,
                     const unsigned char* user_data, unsigned char* sector) {
  // The subheader is copied aside first, because the memmove below or the header may overwrite the
  // bytes it was read from.
  unsigned char kept[kSubheaderSize];
  std::memcpy(kept, subheader, kSubheaderSize);
  unsigned char* after_header = sector + kSectorHeaderSize;
  std::memmove(after_header + kMode2DataAt, user_data, kUserDataSize);
  WriteSyncAndHeader(address, 2, sector);
  // The kept copy is passed, not `subheader`, which may already be overwritten.
  CompleteForm1(kept, after_header);
}

void MakeForm2Sector(int64_t address, const unsigned char* subheader,
                     const unsigned char* user_data, unsigned char* sector) {
  unsigned char kept[kSubheaderSize];
  std::memcpy(kept, subheader, kSubheaderSize);
  unsigned char* after_header = sector + kSectorHeaderSize;
  std::memmove(after_header + kMode2DataAt, user_data, kForm2DataSize);
  WriteSyncAndHeader(address, 2, sector);
  CompleteForm2(kept, after_header);
}

void MakeMode2Sector(int64_t address, const unsigned char* after_header, unsigned char* sector) {
  // The EDC and parity are kept as the 2336 bytes give them; none are computed here.
  std::memmove(sector + kSectorHeaderSize, after_header, kMode2BodySize);
  WriteSyncAndHeader(address, 2, sector);
}

void MakeEmptySector(int64_t address, int mode, unsigned char* sector) {
  // Mode 0 and Mode 2 need nothing after these zeros; only Mode 1 gets an EDC and parity over
  // them.
  std::memset(sector + kSectorHeaderSize, 0, kRawSectorSize - kSectorHeaderSize);
  WriteSyncAndHeader(address, mode, sector);
  if (mode == 1) CompleteMode1Sector(sector);
}

void CompleteMode1Sector(unsigned char* sector) {
  // The EDC over bytes 0-2063 goes into bytes 2064-2067.
  StoreEdc(Edc(sector, kMode1EdcAt), sector + kMode1EdcAt);
  std::memset(sector + kMode1EdcAt + 4, 0, kMode1ZerosSize);
  // The parity gets the 4 header bytes from byte 12; CompleteForm1 passes nullptr in their place
  // instead, as Form 1 parity takes the header as zeros.
  WriteParity(sector + sizeof kSyncPattern, sector + kSectorHeaderSize);
}

void CompleteForm1(const unsigned char* subheader, unsigned char* after_header) {
  WriteSubheaders(subheader, after_header);
  // The Form 1 EDC covers the two subheaders and the user data, bytes 0-2055 after the header.
  StoreEdc(Edc(after_header, kForm1EdcAt), after_header + kForm1EdcAt);
  WriteParity(nullptr, after_header);
}

void CompleteForm2(const unsigned char* subheader, unsigned char* after_header) {
  WriteSubheaders(subheader, after_header);
  // The Form 2 EDC fills the last 4 of the 2336 bytes, 2332-2335.
  StoreEdc(Edc(after_header, kForm2EdcAt), after_header + kForm2EdcAt);
}

void WriteSubheaders(const unsigned char* subheader, unsigned char* after_header) {
  // The copy comes first, so a `subheader` that lies within the 8 bytes written here is still read
  // whole.
  unsigned char kept[kSubheaderSize];
  std::memcpy(kept, subheader, kSubheaderSize);
  std::memcpy(after_header, kept, kSubheaderSize);
  std::memcpy(after_header + kSubheaderSize, kept, kSubheaderSize);
}

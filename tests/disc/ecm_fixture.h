// ECM files made in the tests: raw data sectors whose EDC and parity are
// right (computed with the program's own disc/raw_sector.h, which the tests
// check on their own), and an encoder that keeps of each sector only what
// cannot be regenerated, as an ECM encoder does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "disc/disc_fixture.h"
#include "disc/ecm_source.h"
#include "disc/edc.h"
#include "disc/raw_sector.h"

enum class SectorKind { kMode1, kMode2Form1, kMode2Form2 };

inline unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// A raw sector at disc address `address` holding `data` (2048 bytes, 2324
// for Form 2, cut or padded with zeros), with its check bytes computed or
// left zero. Mode 2 sectors get the subheader file 1, channel `channel`,
// the submode of their form and coding 0.
inline std::string RawSector(SectorKind kind, int64_t address, const std::string& data,
                             CheckBytes check_bytes = CheckBytes::kComputed, char channel = 0) {
  std::string sector(2352, '\0');
  WriteSyncAndHeader(address, kind == SectorKind::kMode1 ? 1 : 2, Bytes(sector));
  const bool form2 = kind == SectorKind::kMode2Form2;
  const unsigned char subheader[4] = {1, static_cast<unsigned char>(channel),
                                      static_cast<unsigned char>(form2 ? 0x20 : 0x08), 0};
  const size_t data_at = kind == SectorKind::kMode1 ? 16 : 24;
  const size_t data_size = form2 ? 2324 : 2048;
  std::string payload = data.substr(0, data_size);
  payload.resize(data_size, '\0');
  sector.replace(data_at, data_size, payload);
  if (kind == SectorKind::kMode1) {
    if (check_bytes == CheckBytes::kComputed) CompleteMode1Sector(Bytes(sector));
  } else if (check_bytes == CheckBytes::kLeftZero) {
    WriteSubheaders(subheader, Bytes(sector) + 16);
  } else if (form2) {
    CompleteForm2(subheader, Bytes(sector) + 16);
  } else {
    CompleteForm1(subheader, Bytes(sector) + 16);
  }
  return sector;
}

// A record's type and stored value (its count - 1) as ECM writes them: 5
// bits of the value beside the type, then 7 bits a byte, then the top 6.
inline std::string EcmValue(int type, uint32_t value) {
  std::string bytes(1, static_cast<char>((value & 0x1F) << 2 | static_cast<uint32_t>(type)));
  value >>= 5;
  while (value != 0) {
    bytes.back() = static_cast<char>(bytes.back() | 0x80);
    bytes += static_cast<char>(value & 0x7F);
    value >>= 7;
  }
  return bytes;
}

inline std::string EcmEnd(const std::string& image) {
  std::string edc(4, '\0');
  StoreEdc(Edc(image.data(), image.size()), Bytes(edc));
  return EcmValue(0, 0xFFFFFFFF) + edc;
}

// A record as the encoder wrote it: its type and count.
using EcmRecord = std::pair<int, uint64_t>;

// The ECM stream of `image`: each whole Mode 1 sector whose sync, mode, EDC,
// zeros and parity are right becomes a type 1 record, each 2336 bytes that
// are a right Mode 2 Form 1 or Form 2 sector after its header type 2 or 3,
// anything else raw bytes (type 0). `records` gets the records written.
inline std::string EncodeEcm(const std::string& image, std::vector<EcmRecord>* records = nullptr) {
  std::string ecm("ECM\0", 4), kept;
  int type = -1;
  uint64_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    ecm += EcmValue(type, static_cast<uint32_t>(count - 1)) + kept;
    if (records != nullptr) records->push_back({type, count});
    kept.clear();
    count = 0;
  };
  auto add = [&](int next_type, const std::string& bytes) {
    if (next_type != type) flush();
    type = next_type;
    kept += bytes;
    ++count;
  };
  std::string sector(2352, '\0');
  for (size_t at = 0; at < image.size();) {
    const size_t left = image.size() - at;
    if (left >= 2352 && std::memcmp(image.data() + at, kSyncPattern, 12) == 0 &&
        image[at + 15] == 1) {
      sector.replace(0, 2064, image, at, 2064);
      CompleteMode1Sector(Bytes(sector));
      if (image.compare(at, 2352, sector) == 0) {
        add(1, image.substr(at + 12, 3) + image.substr(at + 16, 2048));
        at += 2352;
        continue;
      }
    }
    if (left >= 2336 && image.compare(at, 4, image, at + 4, 4) == 0) {
      const bool form2 = (image[at + 2] & 0x20) != 0;
      sector.replace(16, 2336, image, at, 2336);
      if (form2) {
        CompleteForm2(Bytes(sector) + 16, Bytes(sector) + 16);
      } else {
        CompleteForm1(Bytes(sector) + 16, Bytes(sector) + 16);
      }
      if (image.compare(at, 2336, sector, 16, 2336) == 0) {
        add(form2 ? 3 : 2, image.substr(at, 4) + image.substr(at + 8, form2 ? 2324 : 2048));
        at += 2336;
        continue;
      }
    }
    add(0, image.substr(at, 1));
    ++at;
  }
  flush();
  return ecm + EcmEnd(image);
}

// ECM files made in the tests: raw data sectors whose EDC and parity are
// right (computed with the program's own disc/edc.h and disc/ecc.h, which
// the tests check on their own), and an encoder that keeps of each sector
// only what cannot be regenerated, as an ECM encoder does.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "disc/disc_fixture.h"
#include "disc/ecc.h"
#include "disc/ecm_source.h"
#include "disc/edc.h"

enum class SectorKind { kMode1, kMode2Form1, kMode2Form2 };

inline unsigned char* Bytes(std::string& text) {
  return reinterpret_cast<unsigned char*>(text.data());
}

// Fills in the EDC (and for Form 1 the parity) of a raw Mode 2 sector from
// its subheader and data; its header counts as zeros for the parity.
inline void CompleteMode2(unsigned char* sector, bool form2) {
  const size_t edc_at = form2 ? 2348 : 2072;
  StoreEdc(Edc(sector + 16, edc_at - 16), sector + edc_at);
  if (form2) return;
  unsigned char header[4];
  std::memcpy(header, sector + 12, 4);
  std::memset(sector + 12, 0, 4);
  WriteParity(sector + 12);
  std::memcpy(sector + 12, header, 4);
}

inline void CompleteMode1(unsigned char* sector) {
  StoreEdc(Edc(sector, 2064), sector + 2064);
  std::memset(sector + 2068, 0, 8);
  WriteParity(sector + 12);
}

// A raw sector at disc address `address` holding `data` (2048 bytes, 2324
// for Form 2, cut or padded with zeros), with its check bytes computed or
// left zero. Mode 2 sectors get the subheader file 1, channel `channel`,
// the submode of their form and coding 0.
inline std::string RawSector(SectorKind kind, int64_t address, const std::string& data,
                             CheckBytes check_bytes = CheckBytes::kComputed, char channel = 0) {
  std::string sector = WrapSectors(std::string(2048, '\0'), Wrap::kMode1Raw, address);
  sector.resize(2352);
  sector[15] = kind == SectorKind::kMode1 ? 1 : 2;
  size_t data_at = 16, data_size = 2048;
  if (kind != SectorKind::kMode1) {
    const char submode = kind == SectorKind::kMode2Form2 ? 0x20 : 0x08;
    sector.replace(16, 8, std::string({1, channel, submode, 0, 1, channel, submode, 0}));
    data_at = 24;
    data_size = kind == SectorKind::kMode2Form2 ? 2324 : 2048;
  }
  std::string payload = data.substr(0, data_size);
  payload.resize(data_size, '\0');
  sector.replace(data_at, data_size, payload);
  std::memset(Bytes(sector) + data_at + data_size, 0, 2352 - data_at - data_size);
  if (check_bytes == CheckBytes::kComputed) {
    if (kind == SectorKind::kMode1) {
      CompleteMode1(Bytes(sector));
    } else {
      CompleteMode2(Bytes(sector), kind == SectorKind::kMode2Form2);
    }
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
      CompleteMode1(Bytes(sector));
      if (image.compare(at, 2352, sector) == 0) {
        add(1, image.substr(at + 12, 3) + image.substr(at + 16, 2048));
        at += 2352;
        continue;
      }
    }
    if (left >= 2336 && image.compare(at, 4, image, at + 4, 4) == 0) {
      const bool form2 = (image[at + 2] & 0x20) != 0;
      std::memset(Bytes(sector), 0, 16);
      sector.replace(16, 2336, image, at, 2336);
      CompleteMode2(Bytes(sector), form2);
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

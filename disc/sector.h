// CD sectors as BIN and NRG images store them: the track modes of CUE
// sheets, their sector sizes and where the 2048 bytes of user data lie
// (ECMA-130).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TrackMode {
  kAudio,
  kMode1_2048,
  kMode1_2352,
  kMode2_2048,
  kMode2_2336,
  kMode2_2352,
  kCdi2336,
  kCdi2352,
  kCdg,         // audio with 96 bytes of sub-channel (CD+G graphics)
  kMode1_2448,  // raw sectors with 96 bytes of sub-channel, as NRG images keep them
  kMode2_2448,
  kAudio_2448,  // audio with 96 bytes of sub-channel that is not CD+G
  kAudio_2368,  // raw sectors with 16 bytes of the P and Q sub-channels
  kMode1_2368,
  kMode2_2368,
  // The frames of CHD images, 2448 bytes each: the data that the track's
  // type keeps from the start, zeros up to 2352 bytes, 96 of sub-channel.
  kChdMode1,       // 2048 bytes of user data
  kChdMode2Form1,  // 2048 bytes of user data
  kChdMode2,       // subheader and 2328 bytes: Form 1 or 2 sector by sector
  kChdMode2Form2,  // 2324 bytes of user data, without subheader
};

struct SectorFormat {
  const char* name;      // as a CUE sheet writes it
  uint32_t size;         // bytes per sector in the BIN
  uint32_t data_offset;  // where the 2048 bytes of user data start
  bool audio;            // 2352 bytes of 16-bit stereo samples first
  int submode_offset;    // Mode 2 subheader's submode byte, or -1
  int mode_byte;         // what a raw sector's header says: 1 or 2, or 0 for no header

  // What an output keeps of each sector: its 2048 bytes of user data, or
  // its 2352 bytes of samples.
  uint32_t kept() const { return audio ? 2352 : 2048; }
};

const SectorFormat& FormatOf(TrackMode mode);
// False for a text that names no mode (compared without regard to case).
bool ParseTrackMode(const std::string& text, TrackMode* mode);

constexpr uint32_t kRawSectorSize = 2352;
constexpr uint32_t kUserDataSize = 2048;
constexpr int kFramesPerSecond = 75;

// A Mode 2 sector is Form 2 when bit 5 of its submode byte is set: 2324
// bytes of user data (XA audio, video), of which an ISO image keeps 2048.
bool IsForm2(const SectorFormat& format, const unsigned char* sector);

// Whether a raw sector starts with the sync pattern and the mode byte of
// its format; true for formats without a header.
bool HasItsHeader(const SectorFormat& format, const unsigned char* sector);

// The raw sectors' header: the sync pattern, the sector's own address as
// minutes, seconds and frames in BCD, then its mode byte.
constexpr size_t kSectorHeaderSize = 16;

// The value of a BCD byte, or -1 when it is none.
int FromBcd(unsigned char value);

// The disc address (LBA) that a raw sector's header names, and its mode
// byte; false when the sector has no sync pattern or its address is no time.
bool RawSectorAddress(const unsigned char* header, int64_t* address, int* mode);

// Writes the 3 bytes of minutes, seconds and frames in BCD that a raw
// sector's header gives disc address `address` (-150 is 00:00:00). The
// minutes have two digits: the lead-in before 00:00:00 and addresses past
// 99:59:74 are written as the clock reads them, wrapped around 100 minutes.
void WriteHeaderAddress(int64_t address, unsigned char* msf);

// "mm:ss:ff" for a count of frames, and back; false for a malformed text.
std::string MsfText(uint64_t frames);
bool ParseMsf(const std::string& text, uint64_t* frames);

// The 12-byte sync pattern that starts every raw data sector.
extern const unsigned char kSyncPattern[12];

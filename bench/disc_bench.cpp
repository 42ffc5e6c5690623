// Images for the benchmark scripts, and the time one NRG extraction takes:
//   disc-bench make-nrg <image.nrg> <MiB> 2048|2352
//     an NRG image of one data track of about that size, in 2048-byte Mode 1
//     sectors or raw 2352-byte ones, with its DAOX table;
//   disc-bench make-bin <image.bin> <MiB> 1|2
//     a BIN image of raw Mode 1 sectors, or of Mode 2 sectors every fourth
//     of which is Form 2;
//     both print the track's offset and length in bytes;
//   disc-bench make-extra <image.nrg> <data.iso>
//     a CD-Extra NRG image: an audio session of one minute, then a data
//     session in 2048-byte sectors that holds the ISO given, which must be
//     mastered for disc address 15900 (genisoimage -C 0,15900), so that the
//     conversion moves its file system down;
//   disc-bench make-sessions <image.nrg> 2048|2352 <session.iso> <address> ...
//     an NRG image of data sessions in 2048-byte sectors or raw 2352-byte
//     Mode 1 ones (their EDC right), each holding the ISO given, which must
//     be mastered for the disc address given (the first at 0, a later one
//     with genisoimage -M and -C), each track after a pregap of 150
//     sectors; prints the offset of the first track's data and the bytes
//     of all the tracks' data;
//   disc-bench make-mds <image.mds> <sectors>
//     an Alcohol descriptor for one raw Mode 1 track of that many sectors in
//     the .mdf named like it;
//   disc-bench nrg <image.nrg>
//     converts it as the window does, and prints the seconds taken and the
//     peak memory of the process in KiB;
//   disc-bench bin2iso <image>
//     the same, as bin2ISO does with its output not on a console: no
//     progress shown, so the system copies whole sectors in long steps;
//   disc-bench make-ecm <image.bin.ecm> <MiB> 1|2
//     the ECM file of a BIN image of about that size, of raw Mode 1 sectors
//     or of Mode 2 sectors every fourth of which is Form 2, its final EDC
//     right;
//   disc-bench ecm <image.ecm> zero|computed [<output.iso>]
//     reads the image it holds in steps of about 1 MiB, its check bytes
//     left zero or computed (the final EDC checked), writing the user data
//     of each 2352-byte sector to the output as an ISO conversion does;
//     prints the seconds that Open took, the seconds in all and the peak
//     memory in KiB;
//   disc-bench parity <MiB>
//     the speed of the P and Q parity of raw Mode 1 sectors of random user
//     data, that many MiB of them, and of whole sectors made from their 2048
//     bytes (sync, header, EDC and parity), by tables (the old way) and by
//     vectors of 16 and 32 bytes: GB/s of 2352-byte sectors, median and
//     best of rounds that take each in turn, each round over at least 256 MiB,
//     and the median of the rounds' ratios to the tables;
//   disc-bench ecm-check <image.ecm>
//     reads the image it holds in order in steps of about 1 MiB, its check
//     bytes left zero and, in turn, computed and its closing EDC checked:
//     GB/s of the image, median and best of rounds, and the median of the
//     rounds' ratios of the time taken;
//   disc-bench chd <image.chd> [<threads>]
//     decodes the whole logical data of a CHD image through ChdSource, in
//     order, 1 MiB at a time, on that many threads (0 or none: as many as
//     the processors); prints the seconds taken, MB/s of logical data, the
//     peak memory in KiB and how the SHA-1 of the data stood at the end;
//   disc-bench edc <MiB>
//     the speed of the EDC over a buffer of that size and of the sector
//     check over raw Mode 1 sectors in it, taken about 1 MiB at a time as a
//     conversion reads them, by tables and by carry-less multiplication of
//     16, 32 and 64 bytes: GB/s (of the sectors' bytes), median and best of
//     rounds that take each in turn, each round over at least 1 GiB (a small buffer is
//     gone over again, and stays in the cache).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "convert/chd_source.h"
#include "convert/reporter.h"
#include "convert/tool_report.h"
#include "convert/window_conversion.h"
#include "disc/ecc.h"
#include "disc/ecm_source.h"
#include "disc/edc.h"
#include "disc/raw_sector.h"
#include "disc/sector.h"
#include "disc/sector_check.h"
#include "platform/file.h"
#include "platform/file_source.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

namespace {

struct QuietSink : StatusSink {
  void ShowStatus(const std::string& text) override { last = text; }
  std::string last;
};

// Shows no progress, as bin2ISO does when its output is not a console.
struct QuietTool : QuietReporter {
  void Error(const std::string& text) override { last = text; }
  std::string last;
};

unsigned long PeakMemoryKib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return static_cast<unsigned long>(counters.PeakWorkingSetSize / 1024);
#else
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<unsigned long>(usage.ru_maxrss);
#endif
}

std::string BigEndian(uint64_t value, int count) {
  std::string bytes;
  for (int shift = (count - 1) * 8; shift >= 0; shift -= 8)
    bytes += static_cast<char>(value >> shift);
  return bytes;
}

std::string Chunk(const std::string& id, const std::string& payload) {
  return id + BigEndian(payload.size(), 4) + payload;
}

// Writes `sectors` sectors of `sector_size` bytes that differ from one
// another; raw ones get a header of `mode`, and in Mode 2 every fourth is
// Form 2.
bool WriteSectors(File& image, uint64_t sectors, uint32_t sector_size, int mode) {
  std::string block(sector_size * 512, '\0');
  uint64_t seed = 88172645463325252u;
  for (uint64_t done = 0; done < sectors; done += 512) {
    for (size_t i = 0; i < block.size(); i += 8) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      for (int b = 0; b < 8; ++b) block[i + b] = static_cast<char>(seed >> (8 * b));
    }
    if (sector_size == 2352 && mode != 0) {
      for (size_t at = 0, n = 0; at < block.size(); at += 2352, ++n) {
        block.replace(at, 12, reinterpret_cast<const char*>(kSyncPattern), 12);
        const uint64_t address = 150 + done + n;  // from LBA 0
        block[at + 12] = static_cast<char>(address / 4500 % 100 / 10 << 4 | address / 4500 % 10);
        block[at + 13] = static_cast<char>(address / 75 % 60 / 10 << 4 | address / 75 % 60 % 10);
        block[at + 14] = static_cast<char>(address % 75 / 10 << 4 | address % 75 % 10);
        block[at + 15] = static_cast<char>(mode);
        if (mode == 2) block[at + 18] = block[at + 22] = n % 4 == 3 ? 0x20 : 0x08;
        // A clean image: each sector's EDC right, as the conversion checks it.
        auto* sector = reinterpret_cast<unsigned char*>(&block[at]);
        if (mode == 1) {
          StoreEdc(Edc(sector, 2064), sector + 2064);
        } else if (n % 4 == 3) {
          StoreEdc(Edc(sector + 16, 2332), sector + 2348);
        } else {
          StoreEdc(Edc(sector + 16, 2056), sector + 2072);
        }
      }
    }
    uint64_t count = sectors - done < 512 ? sectors - done : 512;
    if (!image.Write(block.data(), count * sector_size)) return false;
  }
  return true;
}

int Make(const char* path, uint64_t mib, uint32_t sector_size, int mode, bool nrg) {
  const uint64_t pregap = nrg ? 150 * uint64_t{sector_size} : 0;
  const uint64_t sectors = mib * 1048576 / sector_size;
  File image;
  if (image.CreateNew(path) != File::Created::kYes) {
    std::fprintf(stderr, "cannot create %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  bool written = image.Write(std::string(pregap, '\0').data(), pregap) &&
                 WriteSectors(image, sectors, sector_size, mode);
  const uint64_t end = pregap + sectors * sector_size;
  if (nrg && written) {
    const std::string entry = std::string(12, '\0') + BigEndian(sector_size, 2) +
                              BigEndian(sector_size == 2048 ? 0 : 7, 2) + BigEndian(1, 2) +
                              BigEndian(0, 8) + BigEndian(pregap, 8) + BigEndian(end, 8);
    const std::string tail =
        Chunk("DAOX", BigEndian(64, 4) + std::string(16, '\0') + "\x01\x01" + entry) +
        Chunk("END!", "") + "NER5" + BigEndian(end, 8);
    written = image.Write(tail.data(), tail.size());
  }
  if (!written || !image.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(pregap),
              static_cast<unsigned long long>(end - pregap));
  return 0;
}

// Copies all of `from` into `to`, a MiB at a time.
bool Append(File& to, File& from) {
  std::string block(1048576, '\0');
  for (;;) {
    size_t delivered = 0;
    if (!from.Read(&block[0], block.size(), &delivered)) return false;
    if (delivered == 0) return true;
    if (!to.Write(block.data(), delivered)) return false;
  }
}

std::string Little(uint64_t value, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// An Alcohol descriptor for one raw Mode 1 track of `sectors` sectors from
// LBA 0 in the .mdf named like it: the header, one session block, the data
// blocks of points A0, A1, A2 and the track, its index block and its file
// name block.
int MakeMds(const char* path, uint64_t sectors) {
  const size_t sessions_at = 0x58, blocks_at = sessions_at + 0x18;
  const size_t index_at = blocks_at + 4 * 0x50, name_block_at = index_at + 8;
  auto point = [](int number, uint64_t frames) {
    std::string block(0x50, '\0');
    block[0x02] = 0x14;
    block[0x04] = static_cast<char>(number);
    block[0x09] = static_cast<char>(frames / 4500);
    block[0x0A] = static_cast<char>(frames / 75 % 60);
    block[0x0B] = static_cast<char>(frames % 75);
    return block;
  };
  std::string track = point(1, 150);
  track[0x00] = 0x0A;  // Mode 1
  track.replace(0x0C, 4, Little(index_at, 4));
  track.replace(0x10, 2, Little(2352, 2));
  track.replace(0x30, 4, Little(1, 4));
  track.replace(0x34, 4, Little(name_block_at, 4));
  std::string header = "MEDIA DESCRIPTOR";
  header += std::string{1, 5} + Little(0, 2) + Little(1, 2);
  header.resize(0x50, '\0');
  header += Little(sessions_at, 4) + Little(0, 4);
  const std::string session = Little(static_cast<uint32_t>(-150), 4) + Little(sectors, 4) +
                              Little(1, 2) + std::string{4, 3} + Little(1, 2) + Little(1, 2) +
                              std::string(4, '\0') + Little(blocks_at, 4);
  const std::string mds = header + session + point(0xA0, 1 * 4500) + point(0xA1, 1 * 4500) +
                          point(0xA2, sectors + 150) + track + Little(0, 4) + Little(sectors, 4) +
                          Little(name_block_at + 16, 4) + std::string(12, '\0') + "*.mdf" +
                          std::string(1, '\0');
  File file;
  if (file.CreateNew(path) != File::Created::kYes || !file.Write(mds.data(), mds.size()) ||
      !file.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  return 0;
}

int MakeExtra(const char* path, const char* iso_path) {
  const uint32_t audio = 4500, at = audio + 11400;  // where the data session's track starts
  File iso;
  uint64_t size = 0;
  if (iso.OpenForReading(iso_path) != File::Opened::kYes || !iso.Size(&size)) {
    std::fprintf(stderr, "cannot read %s: %s\n", iso_path, SystemErrorText().c_str());
    return 1;
  }
  const uint64_t blocks = size / 2048;
  File image;
  if (image.CreateNew(path) != File::Created::kYes) {
    std::fprintf(stderr, "cannot create %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  const uint64_t pregap = 150 * 2048, data = audio * uint64_t{2352} + pregap;
  const uint64_t end = data + blocks * 2048;
  bool written = WriteSectors(image, audio, 2352, 0) &&
                 image.Write(std::string(pregap, '\0').data(), pregap) && Append(image, iso);
  // Each session: its CUE entries (the first pregap, each index, the
  // lead-out) and its DAO entry.
  auto cue = [](int control, int track, int index, int64_t address) {
    const char bcd = static_cast<char>(track == 0xAA ? 0xAA : (track / 10) << 4 | track % 10);
    return std::string{static_cast<char>(control), bcd, static_cast<char>(index), '\0'} +
           BigEndian(static_cast<uint32_t>(static_cast<int32_t>(address)), 4);
  };
  auto dao = [](uint32_t sector, int mode, int track, uint64_t index0, uint64_t index1,
                uint64_t stop) {
    const std::string entry = std::string(12, '\0') + BigEndian(sector, 2) + BigEndian(mode, 2) +
                              BigEndian(1, 2) + BigEndian(index0, 8) + BigEndian(index1, 8) +
                              BigEndian(stop, 8);
    return Chunk("DAOX", BigEndian(22 + entry.size(), 4) + std::string(14, '\0') + BigEndian(1, 2) +
                             static_cast<char>(track) + static_cast<char>(track) + entry);
  };
  const std::string tail =
      Chunk("CUEX", cue(0x01, 0, 0, -150) + cue(0x01, 1, 0, -150) + cue(0x01, 1, 1, 0) +
                        cue(0x01, 0xAA, 1, audio)) +
      dao(2352, 7, 1, 0, 0, audio * uint64_t{2352}) +
      Chunk("CUEX", cue(0x41, 0, 0, at - 150) + cue(0x41, 2, 0, at - 150) + cue(0x41, 2, 1, at) +
                        cue(0x41, 0xAA, 1, at + static_cast<int64_t>(blocks))) +
      dao(2048, 0, 2, data - pregap, data, end) + Chunk("END!", "") + "NER5" + BigEndian(end, 8);
  written = written && image.Write(tail.data(), tail.size());
  if (!written || !image.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(data),
              static_cast<unsigned long long>(end - data));
  return 0;
}

char Bcd(uint64_t value) { return static_cast<char>(value / 10 << 4 | value % 10); }

// Writes the blocks of `iso` as sectors of `sector_size` bytes, raw ones
// from disc address `address` on.
bool AppendSectors(File& to, File& iso, uint32_t sector_size, int64_t address) {
  if (sector_size == 2048) return Append(to, iso);
  std::string blocks(512 * 2048, '\0'), sectors(512 * 2352, '\0');
  for (;;) {
    size_t delivered = 0;
    if (!iso.Read(&blocks[0], blocks.size(), &delivered)) return false;
    if (delivered == 0) return true;
    const size_t count = delivered / 2048;
    for (size_t i = 0; i < count; ++i, ++address) {
      auto* sector = reinterpret_cast<unsigned char*>(&sectors[i * 2352]);
      const auto frames = static_cast<uint64_t>(150 + address);
      std::memcpy(sector, kSyncPattern, sizeof kSyncPattern);
      sector[12] = static_cast<unsigned char>(Bcd(frames / 4500));
      sector[13] = static_cast<unsigned char>(Bcd(frames / 75 % 60));
      sector[14] = static_cast<unsigned char>(Bcd(frames % 75));
      sector[15] = 1;
      std::memcpy(sector + 16, &blocks[i * 2048], 2048);
      StoreEdc(Edc(sector, 2064), sector + 2064);
    }
    if (!to.Write(sectors.data(), count * 2352)) return false;
  }
}

int MakeSessions(const char* path, uint32_t sector_size,
                 const std::vector<std::pair<const char*, int64_t>>& sessions) {
  File image;
  if (image.CreateNew(path) != File::Created::kYes) {
    std::fprintf(stderr, "cannot create %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  const uint64_t pregap = 150 * uint64_t{sector_size};
  std::string tail;
  uint64_t end = 0, first_data = 0, track_bytes = 0;
  bool written = true;
  for (size_t i = 0; i < sessions.size() && written; ++i) {
    const auto [iso_path, at] = sessions[i];
    File iso;
    uint64_t size = 0;
    if (iso.OpenForReading(iso_path) != File::Opened::kYes || !iso.Size(&size)) {
      std::fprintf(stderr, "cannot read %s: %s\n", iso_path, SystemErrorText().c_str());
      return 1;
    }
    const uint64_t data = end + pregap;
    if (i == 0) first_data = data;
    written = image.Write(std::string(pregap, '\0').data(), pregap) &&
              AppendSectors(image, iso, sector_size, at);
    const uint64_t bytes = size / 2048 * sector_size;
    end = data + bytes;
    track_bytes += bytes;
    const int track = static_cast<int>(i) + 1;
    auto cue = [](int number, int index, int64_t address) {
      const char bcd = static_cast<char>(number == 0xAA ? 0xAA : (number / 10) << 4 | number % 10);
      return std::string{0x41, bcd, static_cast<char>(index), '\0'} +
             BigEndian(static_cast<uint32_t>(static_cast<int32_t>(address)), 4);
    };
    const std::string entry = std::string(12, '\0') + BigEndian(sector_size, 2) +
                              BigEndian(sector_size == 2048 ? 0 : 7, 2) + BigEndian(1, 2) +
                              BigEndian(data - pregap, 8) + BigEndian(data, 8) + BigEndian(end, 8);
    tail +=
        Chunk("CUEX", cue(0, 0, at - 150) + cue(track, 0, at - 150) + cue(track, 1, at) +
                          cue(0xAA, 1, at + static_cast<int64_t>(size / 2048))) +
        Chunk("DAOX", BigEndian(22 + entry.size(), 4) + std::string(14, '\0') + BigEndian(1, 2) +
                          static_cast<char>(track) + static_cast<char>(track) + entry);
  }
  tail += Chunk("END!", "") + "NER5" + BigEndian(end, 8);
  written = written && image.Write(tail.data(), tail.size());
  if (!written || !image.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  std::printf("%llu %llu\n", static_cast<unsigned long long>(first_data),
              static_cast<unsigned long long>(track_bytes));
  return 0;
}

// An ECM record's type and count - 1: 5 bits beside the type, then 7 a byte.
std::string EcmValue(int type, uint32_t value) {
  std::string bytes(1, static_cast<char>((value & 0x1F) << 2 | static_cast<uint32_t>(type)));
  for (value >>= 5; value != 0; value >>= 7) {
    bytes.back() = static_cast<char>(bytes.back() | 0x80);
    bytes += static_cast<char>(value & 0x7F);
  }
  return bytes;
}

// The sectors of a raw image as an ECM encoder keeps them. Mode 1: type 1
// records of up to 65,536 sectors, as 3 address bytes and the user data.
// Mode 2, every fourth sector Form 2: each sector's sync and header as a
// raw record, then the rest as a record of type 2 or 3. The final EDC is
// that of the whole image, check bytes and all.
int MakeEcm(const char* path, uint64_t mib, int mode) {
  const uint64_t sectors = mib * 1048576 / 2352;
  File ecm;
  if (ecm.CreateNew(path) != File::Created::kYes) {
    std::fprintf(stderr, "cannot create %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  std::string stored("ECM\0", 4);
  unsigned char sector[2352];
  uint32_t edc = 0;
  uint64_t seed = 88172645463325252u;
  bool written = true;
  for (uint64_t done = 0; done < sectors && written;) {
    const uint64_t count = sectors - done < 65536 ? sectors - done : 65536;
    if (mode == 1) stored += EcmValue(1, static_cast<uint32_t>(count - 1));
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t address = 150 + done + i;
      std::memcpy(sector, kSyncPattern, sizeof kSyncPattern);
      sector[12] = static_cast<unsigned char>(Bcd(address / 4500 % 100));
      sector[13] = static_cast<unsigned char>(Bcd(address / 75 % 60));
      sector[14] = static_cast<unsigned char>(Bcd(address % 75));
      sector[15] = static_cast<unsigned char>(mode);
      for (size_t at = 16; at < 2352; at += 8) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        std::memcpy(sector + at, &seed, 8);
      }
      if (mode == 1) {
        CompleteMode1Sector(sector);
        stored.append(reinterpret_cast<const char*>(sector + 12), 3);
        stored.append(reinterpret_cast<const char*>(sector + 16), 2048);
      } else {
        const bool form2 = (done + i) % 4 == 3;
        const unsigned char subheader[4] = {1, 0, static_cast<unsigned char>(form2 ? 0x20 : 0x08),
                                            0};
        const size_t data = form2 ? 2324 : 2048;
        if (form2) {
          CompleteForm2(subheader, sector + 16);
        } else {
          CompleteForm1(subheader, sector + 16);
        }
        stored += EcmValue(0, 15);
        stored.append(reinterpret_cast<const char*>(sector), 16);
        stored += EcmValue(form2 ? 3 : 2, 0);
        stored.append(reinterpret_cast<const char*>(sector + 16), 4);
        stored.append(reinterpret_cast<const char*>(sector + 24), data);
      }
      edc = Edc(sector, sizeof sector, edc);
    }
    written = ecm.Write(stored.data(), stored.size());
    stored.clear();
    done += count;
  }
  std::string end = EcmValue(0, 0xFFFFFFFF) + "EDC!";
  StoreEdc(edc, reinterpret_cast<unsigned char*>(&end[end.size() - 4]));
  if (!written || !ecm.Write(end.data(), end.size()) || !ecm.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  return 0;
}

int ReadEcm(const char* path, CheckBytes check_bytes, const char* output_path) {
  File ecm;
  uint64_t ecm_size = 0;
  if (ecm.OpenForReading(path) != File::Opened::kYes || !ecm.Size(&ecm_size)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  File output;
  if (output_path != nullptr && output.CreateNew(output_path) != File::Created::kYes) {
    std::fprintf(stderr, "cannot create %s: %s\n", output_path, SystemErrorText().c_str());
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  FileSource file(ecm);
  EcmSource image(check_bytes);
  std::string problem;
  const ReadResult opened = image.Open(file, ecm_size, &problem);
  if (opened != ReadResult::kRead) {
    std::fprintf(stderr, "%s: %s\n", path,
                 opened == ReadResult::kRefused ? problem.c_str() : SystemErrorText().c_str());
    return 1;
  }
  std::chrono::duration<double> open_seconds = std::chrono::steady_clock::now() - start;
  const size_t per_block = 1048576 / 2352;
  std::vector<unsigned char> block(per_block * 2352), scratch(per_block * 2048);
  for (uint64_t offset = 0; offset < image.size();) {
    size_t delivered = 0;
    if (!image.ReadAt(offset, block.data(), block.size(), &delivered)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path, SystemErrorText().c_str());
      return 1;
    }
    if (delivered == 0) {
      std::fprintf(stderr, "%s ended early\n", path);
      return 1;
    }
    if (output_path != nullptr &&
        !output.WritePieces(block.data() + 16, 2048, 2352, delivered / 2352, scratch.data())) {
      std::fprintf(stderr, "cannot write %s: %s\n", output_path, SystemErrorText().c_str());
      return 1;
    }
    offset += delivered;
  }
  if (output_path != nullptr && !output.Close()) {
    std::fprintf(stderr, "cannot write %s: %s\n", output_path, SystemErrorText().c_str());
    return 1;
  }
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  std::printf("%.3f %.3f %lu\n", open_seconds.count(), seconds.count(), PeakMemoryKib());
  return 0;
}

int ReadChdImage(const char* path, unsigned threads) {
  File chd;
  uint64_t chd_size = 0;
  if (chd.OpenForReading(path) != File::Opened::kYes || !chd.Size(&chd_size)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  FileSource file(chd);
  ChdLayout layout;
  ChdSource image;
  std::string problem;
  ReadResult opened = ReadChd(file, chd_size, &layout, &problem);
  if (opened == ReadResult::kRead) opened = image.Open(layout, file, nullptr, threads, &problem);
  if (opened != ReadResult::kRead) {
    std::fprintf(stderr, "%s: %s\n", path,
                 opened == ReadResult::kRefused ? problem.c_str() : SystemErrorText().c_str());
    return 1;
  }
  std::vector<unsigned char> block(1048576);
  for (uint64_t offset = 0; offset < image.size();) {
    size_t delivered = 0;
    if (!image.ReadAt(offset, block.data(), block.size(), &delivered) || delivered == 0) {
      std::fprintf(stderr, "%s: %s\n", path, image.problem().c_str());
      return 1;
    }
    offset += delivered;
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  static const char* const kSha1[] = {"not-stored", "not-checked", "unavailable", "matched",
                                      "mismatched"};
  std::printf("%.3f %.1f %lu %s\n", seconds.count(),
              static_cast<double>(image.size()) / 1e6 / seconds.count(), PeakMemoryKib(),
              kSha1[static_cast<int>(image.sha1_check())]);
  return 0;
}

// Raw Mode 1 sectors from disc address 0 whose EDC is right, of random data.
std::vector<unsigned char> RawMode1Sectors(size_t sectors) {
  std::vector<unsigned char> bytes(sectors * 2352);
  uint64_t seed = 88172645463325252u;
  for (size_t i = 0; i < sectors; ++i) {
    unsigned char* sector = bytes.data() + i * 2352;
    const uint64_t frames = (150 + i) % (100 * 4500);
    std::memcpy(sector, kSyncPattern, sizeof kSyncPattern);
    sector[12] = static_cast<unsigned char>(Bcd(frames / 4500));
    sector[13] = static_cast<unsigned char>(Bcd(frames / 75 % 60));
    sector[14] = static_cast<unsigned char>(Bcd(frames % 75));
    sector[15] = 1;
    for (size_t at = 16; at < 2352; at += 8) {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      std::memcpy(sector + at, &seed, 8);
    }
    StoreEdc(Edc(sector, 2064), sector + 2064);
  }
  return bytes;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int EdcSpeed(uint64_t mib) {
  const size_t sectors = static_cast<size_t>(mib * 1048576 / 2352);
  if (sectors == 0) {
    std::fprintf(stderr, "at least 1 MiB\n");
    return 1;
  }
  const std::vector<unsigned char> raw = RawMode1Sectors(sectors);
  const int passes = static_cast<int>((1024 + mib - 1) / mib);
  const double bytes = static_cast<double>(raw.size()) * passes;
  const EdcMethod methods[] = {EdcMethod::kTables, EdcMethod::kCarryLess, EdcMethod::kCarryLessAvx2,
                               EdcMethod::kCarryLessAvx512};
  const char* names[] = {"tables", "pclmul", "avx2", "avx512"};
  const int kMethods = 4, kRounds = 7;
  std::vector<double> edc_speed[kMethods], check_speed[kMethods];
  uint32_t edcs[kMethods] = {};
  for (int round = 0; round < kRounds; ++round) {
    for (int m = 0; m < kMethods; ++m) {
      if (UseEdcMethod(methods[m]) != methods[m]) continue;
      auto start = std::chrono::steady_clock::now();
      for (int pass = 0; pass < passes; ++pass) edcs[m] = Edc(raw.data(), raw.size(), edcs[m]);
      edc_speed[m].push_back(bytes / Seconds(start) / 1e9);
      start = std::chrono::steady_clock::now();
      uint64_t failed = 0;
      const size_t step = 1048576 / 2352;
      for (int pass = 0; pass < passes; ++pass) {
        for (size_t at = 0; at < sectors; at += step) {
          const size_t count = std::min(step, sectors - at);
          failed += CheckRawSectors(FormatOf(TrackMode::kMode1_2352), raw.data() + at * 2352, count,
                                    static_cast<int64_t>(at))
                        .failed;
        }
      }
      check_speed[m].push_back(bytes / Seconds(start) / 1e9);
      if (failed != 0) {
        std::fprintf(stderr, "%s: %llu sectors failed their check\n", names[m],
                     static_cast<unsigned long long>(failed));
        return 1;
      }
    }
  }
  for (int m = 1; m < kMethods; ++m) {
    if (!edc_speed[m].empty() && edcs[m] != edcs[0]) {
      std::fprintf(stderr, "%s gives %08x, tables %08x\n", names[m], edcs[m], edcs[0]);
      return 1;
    }
  }
  std::printf("%llu MiB, %d rounds of %d passes; GB/s, median and best:\n",
              static_cast<unsigned long long>(mib), kRounds, passes);
  for (int m = 0; m < kMethods; ++m) {
    if (edc_speed[m].empty()) {
      std::printf("%-11s the processor cannot\n", names[m]);
      continue;
    }
    for (auto* speeds : {&edc_speed[m], &check_speed[m]}) std::sort(speeds->begin(), speeds->end());
    std::printf("%-11s EDC %6.2f %6.2f   sector check %6.2f %6.2f\n", names[m],
                edc_speed[m][kRounds / 2], edc_speed[m].back(), check_speed[m][kRounds / 2],
                check_speed[m].back());
  }
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}

int ParitySpeed(uint64_t mib) {
  const size_t sectors = static_cast<size_t>(mib * 1048576 / 2352);
  if (sectors == 0) {
    std::fprintf(stderr, "at least 1 MiB\n");
    return 1;
  }
  std::vector<unsigned char> data(sectors * 2048), raw(sectors * 2352);
  uint64_t seed = 88172645463325252u;
  for (size_t at = 0; at < data.size(); at += 8) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    std::memcpy(&data[at], &seed, 8);
  }
  const int passes = static_cast<int>((256 + mib - 1) / mib);
  const double bytes = static_cast<double>(raw.size()) * passes;
  const ParityMethod methods[] = {ParityMethod::kTables, ParityMethod::kSse2, ParityMethod::kAvx2};
  const char* names[] = {"tables", "sse2", "avx2"};
  const int kMethods = 3, kRounds = 7;
  std::vector<double> parity_speed[kMethods], sector_speed[kMethods], parity_ratio[kMethods],
      sector_ratio[kMethods];
  uint32_t made[kMethods] = {};
  for (int round = 0; round < kRounds; ++round) {
    double parity_seconds[kMethods] = {}, sector_seconds[kMethods] = {};
    for (int m = 0; m < kMethods; ++m) {
      if (UseParityMethod(methods[m]) != methods[m]) continue;
      auto start = std::chrono::steady_clock::now();
      for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < sectors; ++i) {
          MakeMode1Sector(static_cast<int64_t>(i), &data[i * 2048], &raw[i * 2352]);
        }
      }
      sector_seconds[m] = Seconds(start);
      made[m] = Edc(raw.data(), raw.size());
      start = std::chrono::steady_clock::now();
      for (int pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < sectors; ++i) WriteParity(&raw[i * 2352 + 12], &raw[i * 2352 + 16]);
      }
      parity_seconds[m] = Seconds(start);
      parity_speed[m].push_back(bytes / parity_seconds[m] / 1e9);
      sector_speed[m].push_back(bytes / sector_seconds[m] / 1e9);
      parity_ratio[m].push_back(parity_seconds[0] / parity_seconds[m]);
      sector_ratio[m].push_back(sector_seconds[0] / sector_seconds[m]);
    }
  }
  for (int m = 1; m < kMethods; ++m) {
    if (!parity_speed[m].empty() && made[m] != made[0]) {
      std::fprintf(stderr, "%s makes other sectors than the tables\n", names[m]);
      return 1;
    }
  }
  std::printf(
      "%llu MiB, %d rounds of %d passes; GB/s of sectors, median and best, and the median\n"
      "of the rounds' ratios to the tables:\n",
      static_cast<unsigned long long>(mib), kRounds, passes);
  for (int m = 0; m < kMethods; ++m) {
    if (parity_speed[m].empty()) {
      std::printf("%-7s the processor cannot\n", names[m]);
      continue;
    }
    std::printf("%-7s parity %6.2f %6.2f x%-6.1f  whole sectors %6.2f %6.2f x%.1f\n", names[m],
                Median(parity_speed[m]), Best(parity_speed[m]), Median(parity_ratio[m]),
                Median(sector_speed[m]), Best(sector_speed[m]), Median(sector_ratio[m]));
  }
  return 0;
}

// Reads all of the image in `ecm` in order, about 1 MiB at a time; the
// seconds taken, or a negative number when it could not be read.
double DecodeAll(File& ecm, uint64_t ecm_size, CheckBytes check_bytes, StreamCheck* check) {
  const auto start = std::chrono::steady_clock::now();
  FileSource file(ecm);
  EcmSource image(check_bytes);
  std::string problem;
  if (image.Open(file, ecm_size, &problem) != ReadResult::kRead) return -1;
  std::vector<unsigned char> block(1048576 / 2352 * 2352);
  for (uint64_t offset = 0; offset < image.size();) {
    size_t delivered = 0;
    if (!image.ReadAt(offset, block.data(), block.size(), &delivered) || delivered == 0) break;
    offset += delivered;
  }
  *check = image.stream_check();
  return Seconds(start);
}

int EcmCheckSpeed(const char* path) {
  File ecm;
  uint64_t ecm_size = 0;
  if (ecm.OpenForReading(path) != File::Opened::kYes || !ecm.Size(&ecm_size)) {
    std::fprintf(stderr, "cannot open %s: %s\n", path, SystemErrorText().c_str());
    return 1;
  }
  uint64_t image_size = 0;
  {
    FileSource file(ecm);
    EcmSource image(CheckBytes::kLeftZero);
    std::string problem;
    if (image.Open(file, ecm_size, &problem) != ReadResult::kRead) {
      std::fprintf(stderr, "%s: %s\n", path, problem.c_str());
      return 1;
    }
    image_size = image.size();
  }
  const int kRounds = 7;
  std::vector<double> zero_speed, computed_speed, ratio;
  for (int round = 0; round < kRounds; ++round) {
    StreamCheck zero_check, computed_check;
    const double zero = DecodeAll(ecm, ecm_size, CheckBytes::kLeftZero, &zero_check);
    const double computed = DecodeAll(ecm, ecm_size, CheckBytes::kComputed, &computed_check);
    if (zero < 0 || computed < 0 || computed_check != StreamCheck::kMatched) {
      std::fprintf(stderr, "%s could not be read whole, or its closing EDC did not match\n", path);
      return 1;
    }
    zero_speed.push_back(static_cast<double>(image_size) / zero / 1e9);
    computed_speed.push_back(static_cast<double>(image_size) / computed / 1e9);
    ratio.push_back(computed / zero);
  }
  std::printf(
      "%.1f MiB image, %d rounds; GB/s, median and best:\n"
      "check bytes left zero          %6.2f %6.2f\n"
      "computed, closing EDC checked  %6.2f %6.2f   time x%.2f\n",
      static_cast<double>(image_size) / 1048576, kRounds, Median(zero_speed), Best(zero_speed),
      Median(computed_speed), Best(computed_speed), Median(ratio));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (argc == 5 && (command == "make-nrg" || command == "make-bin")) {
    const uint64_t mib = std::strtoull(argv[3], nullptr, 10);
    const unsigned long kind = std::strtoul(argv[4], nullptr, 10);
    if (command == "make-nrg") return Make(argv[2], mib, static_cast<uint32_t>(kind), 1, true);
    return Make(argv[2], mib, 2352, static_cast<int>(kind), false);
  }
  if (argc == 4 && command == "make-extra") return MakeExtra(argv[2], argv[3]);
  if (argc >= 6 && argc % 2 == 0 && command == "make-sessions") {
    std::vector<std::pair<const char*, int64_t>> sessions;
    for (int i = 4; i + 1 < argc; i += 2) {
      sessions.emplace_back(argv[i], std::strtoll(argv[i + 1], nullptr, 10));
    }
    const unsigned long size = std::strtoul(argv[3], nullptr, 10);
    return MakeSessions(argv[2], size == 2352 ? 2352 : 2048, sessions);
  }
  if (argc == 4 && command == "make-mds") {
    return MakeMds(argv[2], std::strtoull(argv[3], nullptr, 10));
  }
  if (argc == 5 && command == "make-ecm") {
    return MakeEcm(argv[2], std::strtoull(argv[3], nullptr, 10),
                   std::strtoul(argv[4], nullptr, 10) == 2 ? 2 : 1);
  }
  const std::string checks = argc > 3 ? argv[3] : "";
  if ((argc == 4 || argc == 5) && command == "ecm" && (checks == "zero" || checks == "computed")) {
    return ReadEcm(argv[2], checks == "zero" ? CheckBytes::kLeftZero : CheckBytes::kComputed,
                   argc == 5 ? argv[4] : nullptr);
  }
  if (argc == 3 && command == "edc") return EdcSpeed(std::strtoull(argv[2], nullptr, 10));
  if (argc == 3 && command == "parity") return ParitySpeed(std::strtoull(argv[2], nullptr, 10));
  if (argc == 3 && command == "ecm-check") return EcmCheckSpeed(argv[2]);
  if ((argc == 3 || argc == 4) && command == "chd") {
    return ReadChdImage(argv[2],
                        argc == 4 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 0);
  }
  if (argc != 3 || (command != "nrg" && command != "bin2iso")) {
    std::fprintf(stderr,
                 "usage: disc-bench make-nrg <image.nrg> <MiB> 2048|2352\n"
                 "       disc-bench make-bin <image.bin> <MiB> 1|2\n"
                 "       disc-bench make-extra <image.nrg> <data.iso>\n"
                 "       disc-bench make-sessions <image.nrg> 2048|2352 <session.iso> <address> "
                 "...\n"
                 "       disc-bench make-mds <image.mds> <sectors>\n"
                 "       disc-bench nrg <image.nrg>\n"
                 "       disc-bench bin2iso <image>\n"
                 "       disc-bench make-ecm <image.bin.ecm> <MiB> 1|2\n"
                 "       disc-bench ecm <image.ecm> zero|computed [<output.iso>]\n"
                 "       disc-bench chd <image.chd> [<threads>]\n"
                 "       disc-bench edc <MiB>\n"
                 "       disc-bench parity <MiB>\n"
                 "       disc-bench ecm-check <image.ecm>\n");
    return 1;
  }
  QuietSink sink;
  QuietTool tool;
  auto start = std::chrono::steady_clock::now();
  const bool succeeded = command == "nrg" ? ConvertNrgInWindow(argv[2], sink).succeeded
                                          : ConvertImage(argv[2], "", tool) == kExitOk;
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!succeeded) {
    std::fprintf(stderr, "%s\n", (command == "nrg" ? sink.last : tool.last).c_str());
    return 1;
  }
  std::printf("%.3f %lu\n", seconds.count(), PeakMemoryKib());
  return 0;
}

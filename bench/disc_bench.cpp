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
//   disc-bench nrg <image.nrg>
//     converts it as the window does, and prints the seconds taken and the
//     peak memory of the process in KiB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "convert/nrg_to_iso.h"
#include "disc/sector.h"
#include "platform/file.h"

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
        block[at + 15] = static_cast<char>(mode);
        if (mode == 2) block[at + 18] = block[at + 22] = n % 4 == 3 ? 0x20 : 0x08;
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
  if (argc != 3 || command != "nrg") {
    std::fprintf(stderr,
                 "usage: disc-bench make-nrg <image.nrg> <MiB> 2048|2352\n"
                 "       disc-bench make-bin <image.bin> <MiB> 1|2\n"
                 "       disc-bench make-extra <image.nrg> <data.iso>\n"
                 "       disc-bench nrg <image.nrg>\n");
    return 1;
  }
  QuietSink sink;
  auto start = std::chrono::steady_clock::now();
  NrgOutcome outcome = ExtractNrgToIso(argv[2], sink);
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (!outcome.Succeeded()) {
    std::fprintf(stderr, "%s\n", sink.last.c_str());
    return 1;
  }
  std::printf("%.3f %lu\n", seconds.count(), PeakMemoryKib());
  return 0;
}

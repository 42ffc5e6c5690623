// How fast the checksums of --hash go, and DAT files are read, on this
// system: `hash-bench FILE...` prints each file's DAT line and its speed in
// MB/s (10^6 bytes a second) of the hashing alone, read through a 1 MiB
// buffer as a conversion reads; `hash-bench --dat FILE.dat` reads a DAT
// and prints how many games and roms it lists, and how long it took.
#include <chrono>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "platform/aligned_buffer.h"
#include "platform/checksums.h"
#include "platform/file.h"
#include "verify/dat_file.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int HashFile(const std::string& path, Checksums& checksums, AlignedBuffer& buffer) {
  File file;
  if (file.OpenForReading(path) != File::Opened::kYes) {
    std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), SystemErrorText().c_str());
    return 3;
  }
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  if (!checksums.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 3;
  }
  for (;;) {
    size_t got = 0;
    if (!file.Read(buffer.get(), buffer.size(), &got)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), SystemErrorText().c_str());
      return 3;
    }
    if (got == 0) break;
    checksums.Add(buffer.get(), got);
  }
  Digests digests;
  if (!checksums.Finish(&digests, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 3;
  }
  const double seconds = SecondsSince(start);
  std::printf("%s\n", DatLine(path, digests).c_str());
  std::fprintf(stderr, "%s: %.1f MB/s\n", path.c_str(),
               static_cast<double>(digests.size) / seconds / 1e6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--dat") {
    DatFile dat;
    const auto start = std::chrono::steady_clock::now();
    std::string problem;
    if (dat.Read(argv[2], &problem) != ReadResult::kRead) {
      std::fprintf(stderr, "error: %s\n", problem.c_str());
      return 2;
    }
    size_t roms = 0;
    for (const DatGame& game : dat.games()) roms += game.roms.size();
    std::printf("%s games, %s roms in %.2f s\n", DecimalText(dat.games().size()).c_str(),
                DecimalText(roms).c_str(), SecondsSince(start));
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: hash-bench FILE... | hash-bench --dat FILE.dat\n");
    return 1;
  }
  AlignedBuffer buffer(1 << 20);
  if (!buffer) return 3;
  Checksums checksums;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int hashed = HashFile(argv[i], checksums, buffer);
    if (hashed != 0) status = hashed;
  }
  return status;
}

// libFuzzer target for DiscJuggler images: the fuzzer's bytes from the
// fourth on (sectors, then a descriptor), after as many zero bytes as the
// first three give (none for an even first byte, else 16 times the next two,
// least significant first), which stand for the first track's pregap.
// Whatever the reader returns must lie inside the image, its tracks one
// after the other in the image and on the disc, with a problem to tell
// exactly when it refuses.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/discjuggler_image.h"
#include "fuzz_support.h"

namespace {

// `zeros` zero bytes, then `bytes`.
class ZerosThenBytes : public ByteSource {
 public:
  ZerosThenBytes(uint64_t zeros, const std::string& bytes) : zeros_(zeros), bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    const uint64_t size = zeros_ + bytes_.size();
    *delivered = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    auto* out = static_cast<char*>(buffer);
    const size_t zeros =
        offset >= zeros_ ? 0 : static_cast<size_t>(std::min<uint64_t>(*delivered, zeros_ - offset));
    std::memset(out, 0, zeros);
    if (*delivered > zeros) {
      std::memcpy(out + zeros, bytes_.data() + (offset + zeros - zeros_), *delivered - zeros);
    }
    return true;
  }

 private:
  uint64_t zeros_;
  const std::string& bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const uint64_t zeros = data[0] % 2 == 0 ? 0 : 16 * (uint64_t{data[1]} | uint64_t{data[2]} << 8);
  ZerosThenBytes source(zeros, bytes);
  const std::vector<DiscFile> files{{&source, zeros + bytes.size()}};
  Disc disc;
  std::string problem;
  const ReadResult result = ReadDiscJugglerImage(files[0], &disc, &problem);
  Check(result != ReadResult::kReadFailed);
  Check((result == ReadResult::kRefused) == !problem.empty());
  if (result != ReadResult::kRead) {
    Check(disc.tracks.empty());
    return 0;
  }
  Check(!disc.tracks.empty() && disc.tracks.size() <= 99);
  Check(TracksLieInTheirFiles(disc, files));
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    Check(track.number == static_cast<int>(i) + 1 && track.file == 0 && track.sectors != 0);
    Check(track.address >= 0);
    if (i == 0) continue;
    const DiscTrack& before = disc.tracks[i - 1];
    Check(track.session == before.session || track.session == before.session + 1);
    Check(track.offset - track.pregap * track.format().size ==
          before.offset + before.sectors * before.format().size);
    Check(track.address - static_cast<int64_t>(track.pregap) >= before.end());
  }
  Check(disc.tracks[0].session == 1);
  const DiscTrack& last = disc.tracks.back();
  Check(last.offset + last.sectors * last.format().size < files[0].size);
  return 0;
}

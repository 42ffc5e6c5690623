// libFuzzer target for CloneCD images: the fuzzer's bytes after an 8-byte
// head are the .ccd text; the head describes an .img made up on the fly, so
// that images of many megabytes cost nothing. Whatever the reader returns
// must lie inside the .img, track after track, and a data track must start
// with a data sector of its mode.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/clonecd_image.h"
#include "fuzz_support.h"

namespace {

// An .img of `sectors` raw sectors (and `extra` bytes more). Sector i is a
// data sector of `mode` where bit (i / 64) % 8 of `pattern` is set, else
// zeros; its header names LBA i, or i + `shift` from sector `split` on, as
// in an .img that leaves out the gaps between sessions.
class MadeUpImg : public ByteSource {
 public:
  MadeUpImg(uint64_t sectors, uint64_t extra, uint64_t split, int64_t shift, unsigned pattern,
            int mode)
      : size_(sectors * 2352 + extra),
        split_(split),
        shift_(shift),
        pattern_(pattern),
        mode_(mode) {}

  uint64_t size() const { return size_; }

  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    *delivered =
        offset >= size_ ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    auto* out = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < *delivered; ++i) out[i] = ByteAt(offset + i);
    return true;
  }

 private:
  unsigned char ByteAt(uint64_t offset) const {
    const uint64_t sector = offset / 2352, at = offset % 2352;
    if ((pattern_ >> (sector / 64 % 8) & 1) == 0 || at >= 16) return 0;
    if (at < 12) return kSyncPattern[at];
    if (at == 15) return static_cast<unsigned char>(mode_);
    const int64_t frames = static_cast<int64_t>(sector) + (sector >= split_ ? shift_ : 0) + 150;
    if (frames < 0 || frames >= 100 * 4500) return 0;
    const int64_t parts[3] = {frames / 4500, frames / 75 % 60, frames % 75};
    const int64_t part = parts[at - 12];
    return static_cast<unsigned char>(part / 10 << 4 | part % 10);
  }

  uint64_t size_, split_;
  int64_t shift_;
  unsigned pattern_;
  int mode_;
};

void CheckDisc(const Disc& disc, ByteSource& img, uint64_t size) {
  const std::vector<DiscFile> files{DiscFile{&img, size}};
  Check(TracksLieInTheirFiles(disc, files));
  Check(!disc.tracks.empty() && disc.tracks.front().session == 1);
  const DiscTrack* before = nullptr;
  for (const DiscTrack& track : disc.tracks) {
    Check(track.file == 0 && track.sectors > 0 && track.address >= 0);
    Check(track.mode == TrackMode::kAudio || track.mode == TrackMode::kMode1_2352 ||
          track.mode == TrackMode::kMode2_2352);
    if (before != nullptr) {
      Check(track.number == before->number + 1);
      Check(track.session == before->session || track.session == before->session + 1);
      Check(track.address >= before->end());
      // No two tracks share a byte of the .img.
      Check(track.offset - track.pregap * 2352 >= before->offset + before->sectors * 2352);
    }
    if (!track.audio()) {
      unsigned char header[16];
      Check(ReadExactly(img, track.offset, header, sizeof header));
      Check(std::memcmp(header, kSyncPattern, 12) == 0 && header[15] == track.format().mode_byte);
    }
    before = &track;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const uint64_t sectors = data[0] | uint64_t{data[1]} << 8;
  const uint64_t split = data[2] | uint64_t{data[3]} << 8;
  const auto shift = static_cast<int64_t>(static_cast<int16_t>(data[4] | data[5] << 8));
  MadeUpImg img(sectors, data[7] & 0x80 ? data[7] & 0x7F : 0, split, shift, data[6],
                data[7] & 1 ? 2 : 1);
  const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  Disc disc;
  std::string problem;
  switch (ReadCloneCdImage(text, DiscFile{&img, img.size()}, &disc, &problem)) {
    case ReadResult::kRead:
      CheckDisc(disc, img, img.size());
      break;
    case ReadResult::kRefused:
      Check(!problem.empty() && disc.tracks.empty());
      for (char c : problem) Check(static_cast<unsigned char>(c) >= 0x20);
      break;
    case ReadResult::kReadFailed:
      Check(false);
      break;
  }
  return 0;
}

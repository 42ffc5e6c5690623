// libFuzzer target for Alcohol images: a descriptor and the data file it
// names, both from the fuzzer's bytes. Whatever the reader returns must lie
// inside its files, in whole sectors, each byte for one track at most; a
// refusal says why.
//
// Input: one byte of padding (the data file goes on that many times 2352
// zero bytes past the fuzzer's bytes; its top bit leaves the first data
// file unopened), the descriptor's length (16-bit, little-endian), the
// descriptor, then the data file's first bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/alcohol_image.h"
#include "fuzz_support.h"

namespace {

// No two tracks share a byte of a file, pregaps included.
bool ApartInTheirFiles(const Disc& disc) {
  for (size_t a = 0; a < disc.tracks.size(); ++a) {
    for (size_t b = a + 1; b < disc.tracks.size(); ++b) {
      const DiscTrack& one = disc.tracks[a];
      const DiscTrack& other = disc.tracks[b];
      if (!one.available() || one.file != other.file) continue;
      const uint64_t one_start = one.offset - one.pregap * one.format().size;
      const uint64_t other_start = other.offset - other.pregap * other.format().size;
      const uint64_t one_end = one.offset + one.sectors * one.format().size;
      const uint64_t other_end = other.offset + other.sectors * other.format().size;
      if (one_start < other_end && other_start < one_end) return false;
    }
  }
  return true;
}

void CheckDescriptor(const AlcoholDescriptor& descriptor) {
  Check(!descriptor.tracks.empty());
  std::vector<bool> used(descriptor.file_names.size(), false);
  for (size_t i = 0; i < descriptor.tracks.size(); ++i) {
    const AlcoholTrack& track = descriptor.tracks[i];
    Check(track.number >= 1 && track.number <= 99 && track.sectors > 0);
    Check(i == 0 || (track.number > descriptor.tracks[i - 1].number &&
                     track.session >= descriptor.tracks[i - 1].session));
    Check(track.file == kNoFile ||
          (track.file >= 0 && static_cast<size_t>(track.file) < used.size()));
    if (track.file != kNoFile) used[static_cast<size_t>(track.file)] = true;
  }
  for (size_t i = 0; i < used.size(); ++i) {
    const std::string& name = descriptor.file_names[i];
    Check(used[i] && !name.empty() && !AlcoholDataFileName(name, "disc.mds").empty());
    Check(std::count(descriptor.file_names.begin(), descriptor.file_names.end(), name) == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t mds_size = std::min<size_t>(size - 3, data[1] | size_t{data[2]} << 8);
  const std::string mds(reinterpret_cast<const char*>(data + 3), mds_size);
  const std::string mdf(reinterpret_cast<const char*>(data + 3 + mds_size), size - 3 - mds_size);
  const uint64_t mdf_size = mdf.size() + uint64_t{data[0] & 0x7Fu} * 2352;
  PaddedSource mds_source(mds, mds.size()), mdf_source(mdf, mdf_size);

  AlcoholDescriptor descriptor;
  std::string problem;
  const ReadResult read = ReadAlcoholDescriptor(mds_source, mds.size(), &descriptor, &problem);
  Check(read != ReadResult::kReadFailed);
  Check((read == ReadResult::kRead) == problem.empty());
  if (read != ReadResult::kRead) {
    Check(descriptor.tracks.empty() && descriptor.file_names.empty());
    return 0;
  }
  CheckDescriptor(descriptor);

  std::vector<DiscFile> files(descriptor.file_names.size(), DiscFile{&mdf_source, mdf_size});
  if ((data[0] & 0x80) != 0 && !files.empty()) files[0] = DiscFile{nullptr, 0};
  Disc disc;
  const ReadResult result = AlcoholDisc(descriptor, files, &disc, &problem);
  Check(result != ReadResult::kReadFailed);
  Check((result == ReadResult::kRead) == problem.empty());
  if (result != ReadResult::kRead) {
    Check(disc.tracks.empty());
    return 0;
  }
  Check(disc.tracks.size() == descriptor.tracks.size());
  Check(TracksLieInTheirFiles(disc, files) && ApartInTheirFiles(disc));
  for (size_t i = 0; i < disc.tracks.size(); ++i) {
    const DiscTrack& track = disc.tracks[i];
    Check(track.number == descriptor.tracks[i].number && track.sectors > 0);
    Check(track.available() == (track.file >= 0 && files[static_cast<size_t>(track.file)].bytes));
  }
  return 0;
}

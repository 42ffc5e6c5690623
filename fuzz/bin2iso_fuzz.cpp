// libFuzzer target for what Morvenko and bin2ISO read from untrusted files,
// chosen by the first byte: CUE sheets and the discs they place in files of
// sizes the second byte chooses, BIN images without one, and NRG images'
// chunk chains. A layout that is found must give a CUE sheet that parses
// back; whatever disc a sheet or an NRG image gives must lie in its files.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/bin_layout.h"
#include "disc/cue_sheet.h"
#include "disc/iso_check.h"
#include "disc/nrg_image.h"
#include "fuzz_support.h"

namespace {

void CueText(const std::string& bytes, uint64_t size_seed) {
  CueSheet sheet;
  CueMessage error;
  if (!ParseCueSheet(bytes, &sheet, &error)) {
    Check(!error.message.empty());
    return;
  }
  std::vector<std::unique_ptr<PaddedSource>> sources;
  std::vector<DiscFile> files;
  for (size_t i = 0; i < sheet.files.size(); ++i) {
    const CueFile& file = sheet.files[i];
    Check(!file.tracks.empty());
    for (const CueTrack& track : file.tracks) Check(track.index1 >= track.index0);
    // Files of many sizes, whole sectors or not, some shorter than the sheet
    // says.
    const uint64_t size = size_seed * 2353 * (i + 1) + (size_seed & 7) * 1000;
    sources.push_back(std::make_unique<PaddedSource>(bytes, size));
    files.push_back({file.raw ? sources.back().get() : nullptr, file.raw ? size : 0});
  }
  Disc disc;
  ImageNote problem;
  if (CueDisc(sheet, files, &disc, &problem) == ReadResult::kRead) {
    Check(TracksLieInTheirFiles(disc, files));
  } else {
    Check(!problem.text.empty());
  }
}

void BinImage(const std::string& bytes, uint64_t padding) {
  PaddedSource source(bytes, bytes.size() + padding);
  BinLayout layout;
  std::string problem;
  CueSheet sheet;
  CueMessage error;
  if (DetectBinLayout(source, bytes.size() + padding, &layout, &problem)) {
    Check(ParseCueSheet(CueSheetFor("fuzz.bin", layout), &sheet, &error));
  }
  CheckIsoImage(source, bytes.size());
}

// Zeros up to `offset`, then `bytes`: an image's track data and its tail.
class TailSource : public ByteSource {
 public:
  TailSource(uint64_t offset, const std::string& bytes) : offset_(offset), bytes_(bytes) {}
  bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* delivered) override {
    const uint64_t size = offset_ + bytes_.size();
    *delivered = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(count, size - offset));
    auto* out = static_cast<char*>(buffer);
    for (size_t i = 0; i < *delivered; ++i) {
      out[i] = offset + i < offset_ ? '\0' : bytes_[static_cast<size_t>(offset + i - offset_)];
    }
    return true;
  }

 private:
  uint64_t offset_;
  const std::string& bytes_;
};

// `padding` zero bytes of track data, the fuzzer's bytes as the chain, and
// a footer that points at them.
void NrgImage(const std::string& chain, uint64_t padding) {
  std::string tail = chain + "NER5";
  for (int shift = 56; shift >= 0; shift -= 8) tail += static_cast<char>(padding >> shift);
  TailSource source(padding, tail);
  NrgLayout layout;
  Check(ReadNrgLayout(source, padding + tail.size(), &layout));
  Check(layout.table == NrgLayout::kUsable || layout.tracks.empty());
  for (const NrgTrack& track : layout.tracks) {
    const uint64_t size = FormatOf(track.mode).size;
    Check(track.start < track.end && track.end <= padding && (track.end - track.start) % size == 0);
  }
  const DiscFile file{&source, padding + tail.size()};
  Check(TracksLieInTheirFiles(NrgDisc(layout, file.size), {file}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (data[0] % 3) {
    case 0:
      BinImage(bytes, uint64_t{data[1]} * 2352);
      break;
    case 1:
      CueText(bytes, data[1]);
      break;
    case 2:
      NrgImage(bytes, uint64_t{data[1]} * 2352 * 16);
      break;
  }
  return 0;
}

// libFuzzer target for CHD images: the fuzzer's bytes are the file. What
// ReadChd returns must lie inside it: stored hunks and metadata in the
// file, self copies of earlier stored hunks, parent hunks only with a
// parent named, the tracks in the logical data. The first stored hunks are
// decoded too, which must fail or give a whole hunk.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/chd_image.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  PaddedSource file(bytes, size);
  ChdLayout layout;
  std::string problem;
  const ReadResult result = ReadChd(file, size, &layout, &problem);
  Check(result != ReadResult::kReadFailed);
  if (result == ReadResult::kRefused) {
    Check(!problem.empty() && layout.hunks.empty());
    return 0;
  }
  const ChdHeader& header = layout.header;
  Check(layout.hunks.size() == header.hunk_count());
  for (size_t index = 0; index < layout.hunks.size(); ++index) {
    const ChdHunk& hunk = layout.hunks[index];
    switch (hunk.kind) {
      case ChdHunkKind::kSelf:
        Check(hunk.offset < index);
        Check(layout.hunks[static_cast<size_t>(hunk.offset)].kind != ChdHunkKind::kSelf);
        break;
      case ChdHunkKind::kParent:
        Check(header.has_parent());
        break;
      case ChdHunkKind::kZeros:
        Check(!header.compressed());
        break;
      default:
        Check(hunk.offset <= size && hunk.length <= size - hunk.offset);
        if (hunk.kind != ChdHunkKind::kStored) {
          Check(IsKnownChdCodec(header.compressors[static_cast<int>(hunk.kind)]));
        }
        break;
    }
  }
  for (const ChdMetadata& entry : layout.metadata) {
    Check(entry.offset <= size && entry.length <= size - entry.offset);
  }
  Check(TracksLieInTheirFiles(layout.disc, {DiscFile{nullptr, header.logical_bytes}}));
  Check(layout.content == ChdContent::kNoMetadata || !layout.disc.tracks.empty());
  // A few stored hunks, decoded into a buffer of exactly a hunk.
  ChdHunkDecoder decoder;
  std::vector<unsigned char> scratch;
  int decoded = 0;
  for (size_t index = 0; index < layout.hunks.size() && decoded < 4; ++index) {
    const ChdHunkKind kind = layout.hunks[index].kind;
    if (kind == ChdHunkKind::kSelf || kind == ChdHunkKind::kParent) continue;
    std::vector<unsigned char> out(header.hunk_bytes);
    const ReadResult hunk =
        ReadStoredHunk(layout, file, index, decoder, &scratch, out.data(), &problem);
    Check(hunk != ReadResult::kReadFailed);
    Check(hunk == ReadResult::kRead || problem.find("hunk ") == 0);
    ++decoded;
  }
  return 0;
}

// libFuzzer target for the codecs of CHD hunks: the first byte chooses the
// codec and the size of the hunk, the rest is what the hunk stores, in a
// buffer of its own size, decoded into one of exactly a hunk: no byte may
// be read or written outside them (AddressSanitizer sees to that), and a
// hunk either decodes whole or is refused with a reason.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/chd_codecs.h"
#include "fuzz_support.h"

namespace {

const uint32_t kCodecs[] = {ChdTag("zlib"), ChdTag("lzma"), ChdTag("huff"),
                            ChdTag("flac"), ChdTag("zstd"), ChdTag("cdzl"),
                            ChdTag("cdlz"), ChdTag("cdzs"), ChdTag("cdfl")};
// Hunk sizes: small ones, a DVD's, a CD's of 8 frames, one of 32 frames
// (whose CD header gives lengths in 3 bytes), and one that is not whole
// frames.
const size_t kHunkBytes[] = {2448, 4096, 19584, 78336, 4100, 16, 9792, 512};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t codec = kCodecs[data[0] % 9];
  const size_t hunk_bytes = kHunkBytes[data[0] / 9 % 8];
  const std::vector<unsigned char> stored(data + 1, data + size);
  std::vector<unsigned char> hunk(hunk_bytes);
  static ChdHunkDecoder decoder;
  std::string problem;
  if (!decoder.Decode(codec, stored.data(), stored.size(), hunk.data(), hunk.size(), &problem)) {
    Check(!problem.empty());
  }
  return 0;
}

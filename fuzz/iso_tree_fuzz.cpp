// libFuzzer target for the ISO 9660 walker and the rewrite that moves a
// file system or lays it out anew: the fuzzer's bytes are the blocks of a
// data track that starts at a disc address the first bytes choose, in a
// later session or not, on a disc of one data session or of several.
// Whatever they hold, the walk ends, every address and extent it finds lies
// in the blocks it may read, the ISO's runs take each block of the track at
// most once, and every block given to write lies within the ISO, once.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_iso.h"
#include "fuzz_support.h"

namespace {

// The fuzzer's bytes as the blocks [first, end), zeros elsewhere.
class FuzzBlocks : public BlockReader {
 public:
  FuzzBlocks(const std::string& bytes, int64_t first) : bytes_(bytes), first_(first) {}
  bool ReadBlock(int64_t address, unsigned char* block) override {
    std::memset(block, 0, kIsoBlockSize);
    const int64_t at = (address - first_) * kIsoBlockSize;
    if (at >= 0 && static_cast<uint64_t>(at) < bytes_.size()) {
      const size_t count = std::min<size_t>(kIsoBlockSize, bytes_.size() - static_cast<size_t>(at));
      std::memcpy(block, bytes_.data() + at, count);
    }
    return true;
  }

 private:
  const std::string& bytes_;
  int64_t first_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int64_t first = (int64_t{data[0]} << 8 | data[1]) * 16;
  const bool later_session = data[2] & 1;
  const bool several_sessions = data[2] & 2;
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  FuzzBlocks blocks(bytes, first);
  IsoLayout layout;
  layout.first = first;
  layout.end = first + static_cast<int64_t>((bytes.size() + kIsoBlockSize - 1) / kIsoBlockSize) +
               (later_session ? 64 : 0);
  layout.descriptors_at = first + 16 + (later_session ? 32 : 0);
  layout.sessions = several_sessions ? 2 : 1;
  IsoWalk walk;
  Check(WalkIsoFileSystem(blocks, layout.descriptors_at, layout.first, layout.end, &walk));
  for (const AddressField& field : walk.addresses) {
    Check(field.block >= layout.first && field.block < layout.end + 1 &&
          field.offset < kIsoBlockSize);
  }
  for (const IsoExtent& extent : walk.extents) {
    Check(extent.block >= layout.first &&
          extent.block + static_cast<int64_t>(extent.blocks) <= layout.end);
  }
  IsoRewrite rewrite;
  Check(PlanRewrite(blocks, layout, &rewrite));
  const uint64_t blocks_in_iso = rewrite.Blocks();
  Check(blocks_in_iso <= layout.blocks());
  std::vector<bool> taken(static_cast<size_t>(layout.blocks()), false);
  for (const IsoRun& run : rewrite.runs) {
    Check(run.address >= layout.first &&
          run.address + static_cast<int64_t>(run.blocks) <= layout.end);
    for (uint64_t b = 0; b < run.blocks; ++b) {
      const auto at = static_cast<size_t>(run.address - layout.first) + static_cast<size_t>(b);
      Check(!taken[at]);
      taken[at] = true;
    }
  }
  int64_t before = -1;
  for (const RewrittenBlock& block : rewrite.blocks) {
    Check(block.block > before && static_cast<uint64_t>(block.block) < blocks_in_iso &&
          block.bytes.size() == kIsoBlockSize);
    before = block.block;
  }
  return 0;
}

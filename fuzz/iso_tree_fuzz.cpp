// libFuzzer target for the ISO 9660 walker and the rewrite that moves a
// file system: the fuzzer's bytes are the blocks of a data track that
// starts at a disc address the first bytes choose. Whatever they hold, the
// walk ends, every address it finds lies in a block it read, and every
// rewritten block lies within the ISO.
#include <cstdint>
#include <string>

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
  const std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  FuzzBlocks blocks(bytes, first);
  IsoLayout layout;
  layout.first = first;
  layout.end = first + static_cast<int64_t>((bytes.size() + kIsoBlockSize - 1) / kIsoBlockSize) +
               (later_session ? 64 : 0);
  layout.descriptors_at = first + 16 + (later_session ? 32 : 0);
  IsoWalk walk;
  Check(WalkIsoFileSystem(blocks, layout.descriptors_at, layout.first, layout.end, &walk));
  for (const AddressField& field : walk.addresses) {
    Check(field.block >= layout.first && field.block < layout.end + 1 &&
          field.offset < kIsoBlockSize);
  }
  IsoRewrite rewrite;
  Check(PlanRewrite(blocks, layout, &rewrite));
  for (const RewrittenBlock& block : rewrite.blocks) {
    Check(block.block >= 0 && static_cast<uint64_t>(block.block) < layout.blocks() &&
          block.bytes.size() == kIsoBlockSize);
  }
  return 0;
}

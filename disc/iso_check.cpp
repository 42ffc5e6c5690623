#include "disc/iso_check.h"

#include <cstring>

#include "common/text.h"
#include "disc/byte_order.h"

namespace {

const size_t kBlock = 2048;

bool HasPrimaryDescriptor(ByteSource& iso, unsigned char (&descriptor)[kBlock]) {
  return ReadExactly(iso, 16 * kBlock, descriptor, sizeof descriptor) && descriptor[0] == 1 &&
         std::memcmp(descriptor + 1, "CD001", 5) == 0;
}

bool HasUdfRecognition(ByteSource& iso) {
  unsigned char descriptor[8];
  for (uint64_t block = 16; block < 32; ++block) {
    if (ReadExactly(iso, block * kBlock, descriptor, sizeof descriptor) &&
        (std::memcmp(descriptor + 1, "NSR02", 5) == 0 ||
         std::memcmp(descriptor + 1, "NSR03", 5) == 0)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HasFileSystem(ByteSource& iso) {
  unsigned char descriptor[kBlock];
  return HasPrimaryDescriptor(iso, descriptor) || HasUdfRecognition(iso);
}

std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size) {
  std::vector<std::string> warnings;
  unsigned char descriptor[kBlock];
  if (HasPrimaryDescriptor(iso, descriptor)) {
    uint64_t blocks = LittleEndian(descriptor + 80, 4);
    uint64_t block_size = LittleEndian(descriptor + 128, 2);
    if (block_size != kBlock) {
      warnings.push_back("its volume descriptor gives a block size of " + DecimalText(block_size) +
                         " bytes, not 2048");
    } else if (blocks * kBlock != size) {
      warnings.push_back("its volume descriptor gives " + DecimalText(blocks * kBlock) +
                         " bytes, but the file has " + DecimalText(size));
    }
  } else if (!HasUdfRecognition(iso)) {
    warnings.push_back("it holds neither an ISO 9660 nor a UDF file system, so it may not open");
  }
  return warnings;
}

#include "disc/iso_check.h"

#include <cstring>

#include "common/text.h"
#include "disc/byte_order.h"

std::vector<std::string> CheckIsoImage(ByteSource& iso, uint64_t size) {
  std::vector<std::string> warnings;
  unsigned char descriptor[2048];
  if (ReadExactly(iso, 16 * 2048, descriptor, sizeof descriptor) && descriptor[0] == 1 &&
      std::memcmp(descriptor + 1, "CD001", 5) == 0) {
    uint64_t blocks = LittleEndian(descriptor + 80, 4);
    uint64_t block_size = LittleEndian(descriptor + 128, 2);
    if (block_size != 2048) {
      warnings.push_back("its volume descriptor gives a block size of " + DecimalText(block_size) +
                         " bytes, not 2048");
    } else if (blocks * 2048 != size) {
      warnings.push_back("its volume descriptor gives " + DecimalText(blocks * 2048) +
                         " bytes, but the file has " + DecimalText(size));
    }
    return warnings;
  }
  // UDF: a volume recognition sequence from sector 16 on, with an NSR entry.
  for (uint64_t sector = 16; sector < 32; ++sector) {
    if (ReadExactly(iso, sector * 2048, descriptor, 8) &&
        (std::memcmp(descriptor + 1, "NSR02", 5) == 0 ||
         std::memcmp(descriptor + 1, "NSR03", 5) == 0)) {
      return warnings;
    }
  }
  warnings.push_back("it holds neither an ISO 9660 nor a UDF file system, so it may not open");
  return warnings;
}

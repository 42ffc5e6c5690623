#include "disc/nrg_image.h"

#include <cstring>

#include "disc/byte_order.h"

namespace {

bool HasTag(const unsigned char* bytes, const char* tag) { return std::memcmp(bytes, tag, 4) == 0; }

}  // namespace

uint64_t NrgDataEnd(const unsigned char (&footer)[kNrgFooterSize]) {
  if (HasTag(footer, "END!") && HasTag(footer + 8, "NER5")) return BigEndian(footer + 12, 8);
  if (HasTag(footer + 4, "END!") && HasTag(footer + 12, "NERO")) return BigEndian(footer + 16, 4);
  return 0;
}

uint64_t NrgCopyEnd(uint64_t source_size, uint64_t data_end) {
  // An end inside the header names no track data: it is no footer of ours.
  return data_end >= kNrgDataStart ? data_end : source_size;
}

/*
 * Builds an unsigned integer of up to eight bytes, shifting in one byte at a time, in either byte
 * order.
 */
#include "disc/byte_order.h"

uint64_t BigEndian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

uint64_t LittleEndian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  for (size_t i = count; i != 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

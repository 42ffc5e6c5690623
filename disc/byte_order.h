// Numbers as disc images store them: big-endian in NRG tables, little-endian
// (and both) in ISO 9660 descriptors.
#pragma once

#include <cstddef>
#include <cstdint>

// The `count` bytes (at most 8) read most significant first.
uint64_t BigEndian(const unsigned char* bytes, size_t count);
// The `count` bytes (at most 8) read least significant first.
uint64_t LittleEndian(const unsigned char* bytes, size_t count);

// CHD images, version 5 (MAME's "compressed hunks of data"): a disc's bytes
// (its logical data) cut into hunks of equal size, each compressed on its
// own, stored as it is, a copy of an earlier hunk (SELF) or taken from a
// parent image (PARENT), which is named by its SHA-1 only.
//
// The file holds a header of 124 bytes (all numbers big-endian), the hunks,
// a map that says where each hunk is and how it is stored, and a chain of
// metadata entries, each a tag, flags, a length and the offset of the
// next. CDs keep their tracks in text entries (CHT2; CHTR, CHCD older;
// CHGD for GD-ROMs) and are stored as frames of 2448 bytes: the sector's
// data as the track type keeps it, zeros to 2352 bytes, then 96 bytes of
// subcode; each track padded with zero frames to a multiple of 4. A DVD is
// its 2048-byte sectors, with a 'DVD ' entry.
//
// These functions are pure: bytes in, values or one reason out. Decoding
// the hunks on threads is convert/chd_source.h's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/byte_source.h"
#include "disc/chd_codecs.h"
#include "disc/disc.h"

// Whether a file's first bytes are the magic that every CHD image starts
// with, "MComprHD"; `count` may be less than kChdMagicSize.
constexpr size_t kChdMagicSize = 8;
bool IsChdMagic(const void* first_bytes, size_t count);

using ChdSha1 = std::array<unsigned char, 20>;

// 40 lowercase hex digits.
std::string Sha1Text(const ChdSha1& sha1);

constexpr size_t kChdHeaderSize = 124;

struct ChdHeader {
  uint32_t compressors[4] = {};  // codec tags (ChdTag); none compressed when the first is 0
  uint64_t logical_bytes = 0;    // of the decoded data
  uint64_t map_offset = 0;
  uint64_t meta_offset = 0;  // of the first metadata entry; 0 for none
  uint32_t hunk_bytes = 0;
  uint32_t unit_bytes = 0;  // a sector: a CD frame, a DVD sector
  ChdSha1 raw_sha1{};       // of the logical data
  ChdSha1 sha1{};           // of the raw SHA-1 and the metadata: the image's own
  ChdSha1 parent_sha1{};    // the SHA-1 of the parent; all zeros for none

  bool compressed() const { return compressors[0] != 0; }
  bool has_parent() const;
  // Whether the two SHA-1 are stored: an uncompressed image leaves them zero.
  bool has_sha1() const;
  uint64_t hunk_count() const { return (logical_bytes + hunk_bytes - 1) / hunk_bytes; }
};

// Reads and checks the header alone, at the start of `file` of `file_size`
// bytes: what pairs a child with its parent (the child's parent_sha1 is the
// parent's sha1). kRefused with `problem` (to follow "<path>: ") for no CHD
// image, or one of another version ("it is a CHD image of version 4, which
// Morvenko cannot read ..."); kReadFailed when the file could not be read.
ReadResult ReadChdHeader(ByteSource& file, uint64_t file_size, ChdHeader* header,
                         std::string* problem);

// How a hunk is stored.
enum class ChdHunkKind : uint8_t {
  kCodec0,  // compressed with compressors[0] .. [3]
  kCodec1,
  kCodec2,
  kCodec3,
  kStored,  // as it is, hunk_bytes long
  kSelf,    // the same bytes as an earlier hunk of the image
  kParent,  // hunk_bytes bytes of the parent's logical data
  kZeros,   // not stored: zeros (uncompressed images only)
};

struct ChdHunk {
  // The file offset of what is stored; for kSelf the index of the hunk it
  // copies, which is itself stored (never kSelf); for kParent the parent's
  // sector (unit) it starts at.
  uint64_t offset = 0;
  uint32_t length = 0;  // of what is stored
  uint16_t crc = 0;     // CRC16 of the decoded hunk, where `checked`
  ChdHunkKind kind = ChdHunkKind::kZeros;
  bool checked = false;  // an uncompressed image stores no CRC
};

struct ChdMetadata {
  uint32_t tag = 0;  // as ChdTag
  uint8_t flags = 0;
  uint64_t offset = 0;  // of its payload
  uint32_t length = 0;
  bool hashed() const { return (flags & 1) != 0; }  // part of the image's own SHA-1
};

enum class ChdContent {
  kCd,          // tracks from CD metadata
  kGdRom,       // tracks from GD-ROM metadata
  kDvd,         // 'DVD ' metadata: one data track of 2048-byte sectors
  kNoMetadata,  // 2048-byte sectors without metadata: a DVD if a file system says so
};

// The most hunks an image may have (32 GiB in 4 KiB hunks): the map takes
// 16 bytes of memory for each.
constexpr uint64_t kMostChdHunks = uint64_t{1} << 23;

struct ChdLayout {
  ChdHeader header;
  std::vector<ChdHunk> hunks;
  std::vector<ChdMetadata> metadata;  // in the order of the chain
  ChdContent content = ChdContent::kCd;
  // The tracks, in file 0: the decoded logical data. Filled for every
  // content but kNoMetadata.
  Disc disc;

  // Whether a hunk is taken from the parent: then the image cannot be read
  // without it.
  bool NeedsParent() const;
};

// Reads the header, the metadata and the map of `file` (of `file_size`
// bytes) and checks them: the header's sizes, every entry's place in the
// file, the map's CRC16, the tracks against the logical data. On kRead,
// `layout` holds them all, and everything it gives lies inside the file:
// stored hunks and metadata in it, the tracks in the logical data. kRefused
// with `problem` (to follow "<path>: ") for what cannot be read, among them
// a hard disk ("it is a hard-disk image, not a disc") and a LaserDisc;
// kReadFailed when the file could not be read.
ReadResult ReadChd(ByteSource& file, uint64_t file_size, ChdLayout* layout, std::string* problem);

// The disc of a layout read by ReadChd, its tracks in `decoded` (the
// image's logical data, as convert/chd_source.h serves it): the layout's
// own, or for an image without metadata, one data track when the data
// holds an ISO 9660 or UDF file system. kRefused with `problem` when it
// holds none; kReadFailed when `decoded` could not be read.
ReadResult ChdDisc(const ChdLayout& layout, const DiscFile& decoded, Disc* disc,
                   std::string* problem);

// Decodes hunk `index`, one that is stored (kCodec0 to kStored, or kZeros),
// into `out` (hunk_bytes), and checks its CRC16. `scratch` holds the stored
// bytes on the way. kRefused with `problem` for a hunk that does not decode
// or whose CRC does not match, naming the hunk and the sectors it holds, or
// for a file that has become shorter; kReadFailed when `file` could not be
// read.
ReadResult ReadStoredHunk(const ChdLayout& layout, ByteSource& file, uint64_t index,
                          ChdHunkDecoder& decoder, std::vector<unsigned char>* scratch,
                          unsigned char* out, std::string* problem);

// "hunk 12 (sectors 96 to 103 of track 01)": how messages name a hunk, by
// the sectors it holds.
std::string ChdHunkName(const ChdLayout& layout, uint64_t index);

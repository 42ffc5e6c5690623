// What an image is told by: its first and last bytes. Each kind of image
// bids on them; the engine takes the highest bid and uses a file's name
// only to break a tie, so that a misnamed image is read for what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/byte_source.h"

// The bytes a bid looks at: an ISO 9660 or UDF descriptor lies within the
// first 64 KiB of an image of 2048-byte sectors; footers lie in the last
// few bytes.
constexpr size_t kBidHeadBytes = 65536;
constexpr size_t kBidTailBytes = 4096;

struct FileEnds {
  std::string head;  // the first kBidHeadBytes, or the whole of a shorter file
  std::string tail;  // the last kBidTailBytes, or the whole of a shorter file
  uint64_t size = 0;
};

// False only when a read failed.
bool ReadFileEnds(ByteSource& file, uint64_t size, FileEnds* ends);

// How sure a kind is that a file is one of its own.
enum Bid : int {
  kNoBid = 0,
  kBidText = 10,    // text, which a CUE sheet is (and much else)
  kBidLayout = 50,  // a structure others may share: raw sectors, a file system
  kBidSheet = 60,   // text with the FILE and TRACK lines of a CUE sheet
  kBidMagic = 100,  // a signature of the kind's own
};

// Each kind by its own mark: an NRG image's footer, a CloneCD descriptor's
// [CloneCD], an Alcohol descriptor's "MEDIA DESCRIPTOR", a DiscJuggler
// image's version mark at its end, an ECM stream's "ECM\0".
Bid NrgBid(const FileEnds& ends);
Bid CloneCdBid(const FileEnds& ends);
Bid AlcoholBid(const FileEnds& ends);
Bid DiscJugglerBid(const FileEnds& ends);
Bid EcmBid(const FileEnds& ends);
// A CUE sheet: text, with FILE and TRACK lines for kBidSheet.
Bid CueSheetBid(const FileEnds& ends);
// Raw 2352-byte sectors: the sync pattern at the start.
Bid RawSectorsBid(const FileEnds& ends);
// 2048-byte sectors holding an ISO 9660 or UDF file system.
Bid IsoImageBid(const FileEnds& ends);
// A CHD (MAME's compressed hunks of data): "MComprHD".
Bid ChdBid(const FileEnds& ends);

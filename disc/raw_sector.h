// Raw 2352-byte CD data sectors made as a pressed disc holds them: the sync
// pattern, a header with the sector's own disc address (BCD minutes,
// seconds and frames) and its mode, for Mode 2 the subheader twice, then the
// user data and the check bytes over it, the EDC and the P and Q parity.
// Images that keep less of a sector (its 2048 or 2336 bytes, or not their
// pregaps at all) are written out whole from here, and ECM's decoder
// rebuilds here what its records leave out: the one place that knows which
// bytes each check covers.
//
// A Mode 1 sector: sync, header, 2048 bytes of user data, EDC over bytes
// 0-2063, 8 zeros, P parity (172 bytes) over bytes 12-2075 and Q parity
// (104) over those and P. A Mode 2 sector holds 2336 bytes after its
// header (16 bytes): Form 1 the subheader twice (8 bytes), 2048 bytes of
// user data, EDC over the subheader and the data, then P and Q parity
// taken with the header as zeros; Form 2 (bit 0x20 of the subheader's
// submode byte) the subheader twice, 2324 bytes of user data and an EDC
// over them.
//
// Nothing here keeps a state: sectors may be made on several threads at
// once.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kMode2BodySize = 2336;  // a Mode 2 sector after its header
constexpr size_t kForm2DataSize = 2324;

// The subheader of a Form 1 data sector as a file system's sectors carry
// it: file 0, channel 0, submode Data (0x08), coding 0. It is the one given
// to sectors of images that keep Mode 2 Form 1 user data alone (MODE2/2048):
// they do not say which subheader each had, and most had this one. (The
// last sector of a file or of a directory also has the end-of-record and
// end-of-file bits, 0x89; such images lose them.)
extern const unsigned char kDataSubheader[4];

// Writes the sync pattern and the header of the sector at disc address
// `address` (LBA: 0 is 00:02:00, -150 is 00:00:00) in `mode`: its first
// 16 bytes.
void WriteSyncAndHeader(int64_t address, int mode, unsigned char* sector);

// Whole sectors at disc address `address`, written to the 2352 bytes at
// `sector`. What they are made from (user data, subheader, the 2336 bytes
// after a header) may lie anywhere, inside those 2352 bytes too: the user
// data of sectors read one after the other can be spread out into place.
//
// A Mode 1 sector from its 2048 bytes of user data.
void MakeMode1Sector(int64_t address, const unsigned char* user_data, unsigned char* sector);
// A Mode 2 Form 1 sector from its 4-byte subheader and 2048 bytes of user
// data.
void MakeForm1Sector(int64_t address, const unsigned char* subheader,
                     const unsigned char* user_data, unsigned char* sector);
// A Mode 2 Form 2 sector from its subheader and 2324 bytes of user data.
// Its EDC is computed: a Form 2 sector may carry 0 there for "not
// computed", but the sectors that a disc is pressed from have it, and a
// rip of the disc holds it.
void MakeForm2Sector(int64_t address, const unsigned char* subheader,
                     const unsigned char* user_data, unsigned char* sector);
// A Mode 2 sector from the 2336 bytes after its header, as they are (an
// image with 2336-byte sectors keeps them, check bytes and all): only the
// sync pattern and the header are added.
void MakeMode2Sector(int64_t address, const unsigned char* after_header, unsigned char* sector);

// A sector of a track's pregap that an image does not store, in the mode
// (0, 1 or 2) of the track. Its user data is zeros, as in every sector of
// a pregap. Mode 1: the EDC and the parity of that. Mode 2: all 2336
// bytes after the header zeros, which is what Mode 2 with zero user data
// is, and at once a whole Form 1 sector with a zero subheader (submode 0
// is Form 1), whose EDC and parity over nothing but zeros are zeros; a
// subheader that the image does not give would be made up. Mode 0: zeros
// after the header.
void MakeEmptySector(int64_t address, int mode, unsigned char* sector);

// The bytes around user data that is already in place: for ECM's decoder,
// which keeps the header of Mode 1 sectors as they were stored.
//
// A Mode 1 sector whose sync pattern, header and user data are in place:
// its EDC, the 8 zeros and its parity.
void CompleteMode1Sector(unsigned char* sector);
// The 2336 bytes after the header of a Form 1 sector whose user data is in
// place: `subheader` twice, the EDC and the parity.
void CompleteForm1(const unsigned char* subheader, unsigned char* after_header);
// The same of a Form 2 sector: `subheader` twice and the EDC.
void CompleteForm2(const unsigned char* subheader, unsigned char* after_header);
// `subheader` twice, at the start of the 2336 bytes after a header.
void WriteSubheaders(const unsigned char* subheader, unsigned char* after_header);

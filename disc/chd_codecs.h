// The codecs that compress the hunks of CHD images, each hunk on its own:
//   zlib  raw deflate;
//   lzma  raw LZMA1 (lc 3, lp 0, pb 2) without an end marker;
//   huff  a Huffman code over bytes, its tree first;
//   flac  FLAC frames without a stream header: 16-bit stereo samples,
//         written little-endian after an 'L', big-endian after a 'B';
//   zstd  a Zstandard frame;
// and those of CD frames (2352 bytes of sector, then 96 of subcode), which
// keep the sectors and the subcodes of a hunk's frames in two streams:
//   cdzl, cdlz, cdzs  sectors with deflate, LZMA or Zstandard, subcodes with
//         deflate (zstd for cdzs), after a bitmap of the sectors whose sync
//         and parity were left out (they are made again) and the length
//         of the sectors' stream;
//   cdfl  sectors as FLAC samples (big-endian), then the subcodes with
//         deflate right after the last FLAC frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A codec's tag as the header stores it: four characters, the first in the
// top byte.
constexpr uint32_t ChdTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// Whether hunks of the codec with this tag can be decoded.
bool IsKnownChdCodec(uint32_t tag);

// The tag in quotes as messages show it ('cdlz'), in hex when it is no text.
std::string ChdTagText(uint32_t tag);

// CD frames as CHD images keep them.
constexpr uint32_t kChdFrameSize = 2448;
constexpr uint32_t kChdSubcodeSize = 96;

// Decodes hunks one at a time, keeping the libraries' decoders from one to
// the next: one per thread.
class ChdHunkDecoder {
 public:
  ChdHunkDecoder();
  ~ChdHunkDecoder();
  ChdHunkDecoder(const ChdHunkDecoder&) = delete;
  ChdHunkDecoder& operator=(const ChdHunkDecoder&) = delete;

  // Decodes the `size` bytes at `data`, compressed with `codec`, into
  // exactly `hunk_bytes` bytes at `hunk`. False, with what is wrong in
  // `*problem` (a phrase such as "its LZMA data ends early"), when they do
  // not decode to a whole hunk, whatever the bytes; nothing is read outside
  // `data` nor written outside `hunk`. The CD codecs need a whole number of
  // frames. Sectors whose sync and parity were left out get them again.
  bool Decode(uint32_t codec, const unsigned char* data, size_t size, unsigned char* hunk,
              size_t hunk_bytes, std::string* problem);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

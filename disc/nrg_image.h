// Nero's NRG images: the footer in the image's last 20 bytes and where the
// track data lies.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the track data of a one-track, disc-at-once image starts: after a
// pregap of 150 sectors of 2048 bytes.
constexpr uint64_t kNrgDataStart = 307200;
constexpr size_t kNrgFooterSize = 20;

// The end of the track data that the image's last 20 bytes name, or 0 when
// they are neither of the two footer forms ("NER5" first, then "NERO").
uint64_t NrgDataEnd(const unsigned char (&footer)[kNrgFooterSize]);

// Where the copy stops: the footer's end where it names one past the data
// start, else the end of the file. Reads stop at the end of the file anyway.
uint64_t NrgCopyEnd(uint64_t source_size, uint64_t data_end);

// CloneCD images: a .ccd text that holds the disc's table of contents, and
// the .img beside it with the disc's sectors, 2352 raw bytes each, from
// LBA 0 on. (A .sub with the sub-channel may lie beside them; it is not
// needed.)
//
// The .ccd is INI text. Each [Entry N] is one entry of the lead-in's table
// of contents: points 1 to 99 give the tracks' starts, A0 and A1 a
// session's first and last track, A2 its lead-out. [TRACK N] sections give
// a track's mode and its index starts.
#pragma once

#include <cstdint>
#include <string>

#include "disc/disc.h"

// The section a .ccd's text starts with.
constexpr char kCloneCdSection[] = "[CloneCD]";

// The longest .ccd text that is read: a real one holds a few kilobytes,
// with CD-Text a few hundred. A caller reads no more than one byte past it.
constexpr uint64_t kLongestCcdText = 1048576;

// Reads the .ccd text and checks it against the .img (whose `bytes` must be
// set), the disc's only file: file 0 of every track. On kRead, `disc` holds
// the tracks and what was doubtful; on kRefused, `problem` says why,
// phrased to follow "<image path>: "; on kReadFailed the .img could not be
// read. `disc` holds no track unless the image was read.
ReadResult ReadCloneCdImage(const std::string& ccd_text, const DiscFile& img, Disc* disc,
                            std::string* problem);

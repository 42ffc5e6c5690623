// DiscJuggler's CDI images (versions 2, 3 and 3.5): one file, the disc's
// sectors from 00:00:00 track after track, each track in its own sector
// size and with its pregap, then a descriptor that ends the file.
//
// The file's last 4 bytes give where the descriptor starts: its size in
// version 3.5, its size or its absolute offset in versions 2 and 3 (both
// are tried). The 4 bytes before them mark the version. The descriptor
// holds the number of sessions, then per session a session block followed
// by one block per track, a closing session block and a disc block.
#pragma once

#include <string>

#include "disc/disc.h"

// The version marks of the file's last 8 bytes, little-endian, before the
// descriptor's size or offset.
constexpr uint32_t kDiscJugglerVersion2 = 0x80000004;
constexpr uint32_t kDiscJugglerVersion3 = 0x80000005;
constexpr uint32_t kDiscJugglerVersion3_5 = 0x80000006;

// Reads the image's descriptor and fills `disc` with its tracks, all in
// file 0. Every raw data track is checked against its first sector's
// header; the tracks must fill the bytes before the descriptor exactly.
// kRefused sets `problem` to a sentence that follows "<image path>: ".
ReadResult ReadDiscJugglerImage(const DiscFile& cdi, Disc* disc, std::string* problem);

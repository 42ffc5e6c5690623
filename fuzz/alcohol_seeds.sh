#!/bin/bash
# Seeds of alcohol_fuzz, into the folder given: version 1 descriptors with
# the start of their data files (see alcohol_fuzz.cpp for the input's
# layout). "raw": one Mode 1 track of raw sectors. "mixed": an audio track,
# then a Mode 1 track whose stored pregap its start offset names, both with
# sub-channel bytes. "cooked": a track of 2048-byte sectors named in 16-bit
# characters, a CD-Extra session after an audio one, no index blocks.
set -eu
out=$1

# A number as `count` little-endian bytes.
le() {
  local value=$1 count=$2 i
  for ((i = 0; i < count; i++)); do
    printf "\\$(printf %03o $(((value >> (8 * i)) & 255)))"
  done
}
zeros() { head -c "$1" /dev/zero; }

header() { # sessions
  printf 'MEDIA DESCRIPTOR\001\005'
  le 0 2
  le "$1" 2
  zeros 58
  le 88 4
  le 0 4
}

session() { # start end number blocks first last blocks_at
  le "$1" 4
  le "$2" 4
  le "$3" 2
  le "$4" 1
  le 3 1
  le "$5" 2
  le "$6" 2
  zeros 4
  le "$7" 4
}

block() { # mode subchannel control point minute second frame index_at size lba offset name_block
  le "$1" 1
  le "$2" 1
  le "$3" 1
  zeros 1
  le "$4" 1
  zeros 4
  le "$5" 1
  le "$6" 1
  le "$7" 1
  le "$8" 4
  le "$9" 2
  zeros 18
  le "${10}" 4
  le "${11}" 8
  if [ "${12}" = 0 ]; then le 0 4; else le 1 4; fi
  le "${12}" 4
  zeros 24
}

toc() { # control first last lead_out_minute second frame
  block 0 0 "$1" 160 "$2" 0 0 0 0 0 0 0
  block 0 0 "$1" 161 "$3" 0 0 0 0 0 0 0
  block 0 0 "$1" 162 "$4" "$5" "$6" 0 0 0 0 0
}

# A raw sector's first 16 bytes at disc address `lba`, then the rest of
# `stride` bytes.
sector() { # lba mode stride
  local frames=$(($1 + 150))
  printf '\000\377\377\377\377\377\377\377\377\377\377\000'
  printf "\\x$((frames / 4500))\\x$((frames / 75 % 60 / 10))$((frames / 75 % 60 % 10))"
  printf "\\x$((frames % 75 / 10))$((frames % 75 % 10))"
  le "$2" 1
  zeros $(($3 - 16))
}

# One track of 2 raw sectors: header, session at 0x58, A0-A2 and the track
# at 0x70, index block at 0x1B0, file name block at 0x1B8, name at 0x1C8.
{
  printf '\000'
  le 462 2
  header 1
  session -150 2 1 4 1 1 112
  toc 20 1 1 0 2 2
  block 10 0 20 1 0 2 0 432 2352 0 0 440
  le 0 4
  le 2 4
  le 456 4
  zeros 12
  printf '*.mdf\000'
  sector 0 1 2352
  sector 1 1 2352
} >"$out/raw"

# Audio (2 sectors at LBA 0), then Mode 1 (2 sectors at LBA 4, pregap of 2
# stored after its start offset), 2448-byte strides: blocks at 0x70, index
# blocks at 0x200, file name block at 0x210, name at 0x220.
{
  printf '\000'
  le 550 2
  header 1
  session -150 6 1 5 1 2 112
  toc 16 1 2 0 2 6
  block 9 8 16 1 0 2 0 512 2352 0 0 528
  block 10 8 20 2 0 2 4 520 2352 4 4896 528
  le 0 4
  le 2 4
  le 2 4
  le 2 4
  le 544 4
  zeros 12
  printf '*.mdf\000'
  zeros $((4 * 2448))
  sector 4 1 2448
  sector 5 1 2448
} >"$out/mixed"

# Session 1: audio (1 sector); session 2: Mode 1 in 2048-byte sectors at
# LBA 11401 (1 sector); the name "d.mdf" in 16-bit characters. Sessions at
# 0x58, blocks at 0x88 and 0x1C8, file name block at 0x308, name at 0x318.
{
  printf '\000'
  le 804 2
  header 2
  session -150 1 1 4 1 1 136
  session 11251 11402 2 4 2 2 456
  toc 16 1 1 0 2 1
  block 9 0 16 1 0 2 0 0 2352 0 0 776
  toc 20 2 2 2 34 2
  block 10 0 20 2 2 34 1 0 2048 11401 2352 776
  le 792 4
  le 1 1
  zeros 11
  printf 'd\000.\000m\000d\000f\000\000\000'
  zeros 2352
  zeros 2048
} >"$out/cooked"

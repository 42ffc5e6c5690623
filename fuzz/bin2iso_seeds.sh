#!/bin/bash
# Seeds of bin2iso_fuzz, into the folder given: a mixed-mode CUE sheet, a
# raw data sector header, and an NRG chunk chain (DAOX for one Mode 1 track
# of 2048-byte sectors, then END!). The first byte chooses the reader.
set -eu
out=$1
printf '\001\000FILE "d.bin" BINARY\r\n TRACK 01 MODE1/2352\r\n  INDEX 01 00:00:00\r\n TRACK 02 AUDIO\r\n  INDEX 00 10:00:00\r\n  INDEX 01 10:02:00\r\n' >"$out/cue"
printf '\000\010\000\377\377\377\377\377\377\377\377\377\377\000\000\002\000\001' >"$out/raw"
{
  printf '\002\200DAOX\000\000\000\100\000\000\000\100'
  head -c 16 /dev/zero
  printf '\001\001'
  head -c 12 /dev/zero
  printf '\010\000\000\000\000\001'
  printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\004\260\000\000\000\000\000\000\045\200\000'
  printf 'END!\000\000\000\000'
} >"$out/nrg"

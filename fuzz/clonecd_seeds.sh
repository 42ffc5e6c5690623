#!/bin/bash
# Seeds of clonecd_fuzz, into the folder given. Each is an 8-byte head that
# describes the made-up .img (its sectors, where and by how much the
# addresses in its headers jump, which blocks of 64 sectors hold data, their
# mode), then a .ccd text: a data and an audio track; a CD-Extra whose .img
# leaves out the gap between sessions, and one that keeps it; a version 2
# text.
set -eu
out=$1

entry() { # index session point adr control plba
  printf '[Entry %d]\r\nSession=%d\r\nPoint=0x%02x\r\nADR=0x%02x\r\nControl=0x%02x\r\n' "$1" "$2" "$3" "$4" "$5"
  printf 'TrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\n'
  local frames=$(($6 + 150))
  printf 'PMin=%d\r\nPSec=%d\r\nPFrame=%d\r\nPLBA=%d\r\n' $((frames / 4500)) $((frames / 75 % 60)) $((frames % 75)) "$6"
}
head_bytes() { # sectors split shift pattern mode-byte
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o\\%03o\\%03o\\%03o\\%03o' \
    $(($1 & 255)) $(($1 >> 8 & 255)) $(($2 & 255)) $(($2 >> 8 & 255)) \
    $(($3 & 255)) $(($3 >> 8 & 255)) "$4" "$5")"
}
disc() { # version entries sessions
  printf '[CloneCD]\r\nVersion=%d\r\n[Disc]\r\nTocEntries=%d\r\nSessions=%d\r\n' "$1" "$2" "$3"
  printf 'DataTracksScrambled=0\r\nCDTextLength=0\r\n'
}

{
  head_bytes 210 65535 0 1 0
  disc 3 6 1
  entry 0 1 160 1 4 4350
  entry 1 1 161 1 0 13350
  entry 2 1 162 1 0 210
  entry 3 1 1 1 4 0
  entry 4 1 2 1 0 180
  entry 5 1 3 1 0 200
  printf '[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=0\r\nINDEX 0=30\r\nINDEX 1=180\r\n'
  printf '[TRACK 3]\r\nMODE=0\r\nINDEX 1=200\r\n'
} >"$out/data-audio"

cd_extra() { # version
  disc "$1" 10 2
  entry 0 1 160 1 0 4350
  entry 1 1 161 1 0 4350
  entry 2 1 162 1 0 128
  entry 3 1 176 5 4 11528
  entry 4 1 192 5 4 97500
  entry 5 1 1 1 0 0
  entry 6 2 160 1 4 8850
  entry 7 2 161 1 4 8850
  entry 8 2 162 1 4 11592
  entry 9 2 2 1 4 11528
  [ "$1" = 2 ] || printf '[TRACK 1]\r\nMODE=0\r\nINDEX 1=0\r\n[TRACK 2]\r\nMODE=2\r\nINDEX 1=11528\r\n'
}
{
  head_bytes 192 128 11400 4 1
  cd_extra 3
} >"$out/cd-extra-without-gap"
{
  head_bytes 11592 65535 0 48 1
  cd_extra 3
} >"$out/cd-extra-with-gap"
{
  head_bytes 11592 65535 0 48 1
  cd_extra 2
} >"$out/version-2"

#!/bin/bash
# Seeds of discjuggler_fuzz, into the folder given: a raw Mode 1 track of
# one sector (version 3.5), a 2048-byte track with CD-Text (version 2, the
# descriptor's offset at the end), and an audio session followed by a raw
# Mode 2 session (version 3). The first 150 sectors, the first track's
# pregap, are the zeros that the first three bytes ask for.
set -eu
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

le() { # value, byte count
  local i
  for ((i = 0; i < $2; i++)); do printf "\\x$(printf %02x $((($1 >> (8 * i)) & 255)))"; done
}
zeros() { head -c "$1" /dev/zero; }
header() { # tracks on the disc; the path is C:\a
  printf '\377\377\000\000\001\000\000\000\377\377\377\377'
  zeros 3
  le "$1" 1
  printf '\004C:\\a'
  zeros 11
  printf '\002'
  zeros 10
  printf '\200'
  le 360000 4
  zeros 2
  le 152 2
}
track() { # tracks, pregap, sectors, CD-Text, mode, session, number, start, read mode
  header "$1"
  le 2 2
  le "$2" 4
  le "$3" 4
  if [ -n "$4" ]; then le 1 4; printf '%s' "$4"; else le 0 4; fi
  zeros 2
  le "$5" 1
  zeros 7
  le "$6" 4
  le "$7" 4
  le "$8" 4
  le $(($2 + $3)) 4
  zeros 16
  le "$9" 4
  le $(($5 == 0 ? 0 : 4)) 4
  zeros 1
  le $(($2 + $3)) 4
  zeros 119
}
session() { zeros 1; le "$1" 1; zeros 13; }
disc() { # tracks, sectors, version mark
  header "$1"
  le "$2" 4
  printf '\004DISC'
  zeros 38
  le "$3" 4
}
raw() { # BCD minute, second, frame, mode
  printf "\\000\\377\\377\\377\\377\\377\\377\\377\\377\\377\\377\\000\\x$1\\x$2\\x$3\\x0$4"
  if [ "$4" = 2 ]; then printf '\000\000\010\000\000\000\010\000'; zeros 2328; else zeros 2336; fi
}
image() { # name, first three bytes, sectors file, descriptor file, zeros before the sectors
  # when the end gives the descriptor's offset, else nothing
  local sectors descriptor
  sectors=$(wc -c <"$3")
  descriptor=$(wc -c <"$4")
  {
    printf "$2"
    cat "$3" "$4"
    if [ -n "${5:-}" ]; then le $(($5 + sectors)) 4; else le $((descriptor + 4)) 4; fi
  } >"$out/$1"
}

raw 00 02 00 1 >"$tmp/s1"
{ le 1 1; session 1; track 1 150 1 "" 1 0 0 0 2; session 0; disc 1 151 $((0x80000006)); } >"$tmp/d1"
image mode1 '\001\042\126' "$tmp/s1" "$tmp/d1"

zeros 2048 >"$tmp/s2"
{ le 1 1; session 1; track 1 150 1 $'\005Title\006Artist' 1 0 0 0 0; session 0; disc 1 151 $((0x80000004)); } >"$tmp/d2"
image cooked '\001\000\113' "$tmp/s2" "$tmp/d2" 307200

{ yes audio | head -c 2352; zeros 4704; raw 02 34 01 2; } >"$tmp/s3"
{
  le 2 1
  session 1
  track 2 150 1 "" 0 0 0 0 2
  session 1
  track 2 2 1 "" 2 1 1 11549 2
  session 0
  disc 2 154 $((0x80000005))
} >"$tmp/d3"
image extra '\001\042\126' "$tmp/s3" "$tmp/d3"

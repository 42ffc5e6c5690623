#!/bin/bash
# Seeds of chd_image_fuzz, into the folder given: the smaller images that
# tests/disc/make_chds.py makes with chdman (a CD of MODE1 frames from an
# ISO, raw Mode 2 frames, a child of a CD, a hard disk), and the header of
# a CD cut after its metadata.
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/../tests/disc/make_chds.py" "$work" >/dev/null
for name in iso mode2 child hd; do cp "$work/$name.chd" "$out/$name.chd"; done
head -c 600 "$work/cd.chd" >"$out/cd-head.chd"

#!/bin/bash
# bin2ISO speed: converts two 1 GiB BIN images to ISO, one of raw Mode 1
# sectors and one of Mode 2 sectors every fourth of which is Form 2, with
# the native build and with the win64 build under Wine, and copies the same
# BINs with dd bs=1M in the same run. Then the raw Mode 1 image as the other
# kinds hold it (a CloneCD .img, an Alcohol .mdf, an ECM file), natively,
# each against dd of its own input bytes; last, the Mode 1 image with
# --hash, beside sha1sum. Prints MB/s of input (10^6 bytes a
# second) and the ratio to dd: of the medians of 5 rounds, and of the best
# runs (this kind of machine makes some runs slow whatever runs); each run's
# input read into the page cache and dirty pages written out before it. The
# Wine figures are whole runs, Wine's process start included.
# Usage: scripts/bench-bin2iso.sh [MiB, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-1024}
bench_build --target bin2iso disc-bench

work=build/bench/bin2iso-work
mkdir -p "$work"
for mode in 1 2; do
  read -r _ bytes < <(build/bench/disc-bench make-bin "$work/mode$mode.bin" "$mib" "$mode")
  printf 'FILE "mode%s.bin" BINARY\r\n  TRACK 01 MODE%s/2352\r\n    INDEX 01 00:00:00\r\n' \
    "$mode" "$mode" >"$work/mode$mode.cue"
done
echo "made two images of $bytes bytes"

# The Mode 1 image as a CloneCD .img beside its .ccd, as an Alcohol .mdf
# beside its .mds (the same bytes, linked), and squeezed with ECM.
sectors=$((bytes / 2352))
ln -f "$work/mode1.bin" "$work/clone.img"
ln -f "$work/mode1.bin" "$work/alcohol.mdf"
entry() {  # number, point, control, LBA
  printf '[Entry %s]\r\nSession=1\r\nPoint=%s\r\nADR=0x01\r\nControl=%s\r\nTrackNo=0\r\n' "$1" "$2" "$3"
  printf 'AMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\n'
  printf 'PMin=%s\r\nPSec=%s\r\nPFrame=%s\r\nPLBA=%s\r\n' $((($4 + 150) / 4500)) \
    $((($4 + 150) / 75 % 60)) $((($4 + 150) % 75)) "$4"
}
{
  printf '[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=4\r\nSessions=1\r\n'
  printf 'DataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\nPreGapSubC=0\r\n'
  entry 0 0xa0 0x04 4350
  entry 1 0xa1 0x04 4350
  entry 2 0xa2 0x04 "$sectors"
  entry 3 0x01 0x04 0
  printf '[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n'
} >"$work/clone.ccd"
build/bench/disc-bench make-mds "$work/alcohol.mds" "$sectors"
build/bench/disc-bench make-ecm "$work/squeezed.bin.ecm" "$mib" 1 >/dev/null

bench_wine_session "$work"
echo "median of 5 runs (and the ratio of the best runs); each run's input in the page cache,"
echo "dirty pages written out before it"
for mode in 1 2; do
  native=() wine=() copies=()
  for round in 1 2 3 4 5; do
    warm "$work/mode$mode.bin"
    native+=("$(seconds_of build/bench/bin2iso "$work/mode$mode.cue")")
    rm -f "$work"/*.iso
    warm "$work/mode$mode.bin"
    wine+=("$(seconds_of tests/wine/run.sh build/win64/wine build/win64/bin2ISO.exe \
      "$(windows_path "$work/mode$mode.cue")")")
    rm -f "$work"/*.iso
    warm "$work/mode$mode.bin"
    copies+=("$(seconds_of dd if="$work/mode$mode.bin" of="$work/dd.bin" bs=1M)")
    rm -f "$work/dd.bin"
  done
  median_dd=$(median "${copies[@]}") best_dd=$(best "${copies[@]}")
  printf '%-26s %7s MB/s of input\n' "dd bs=1M, Mode $mode image" "$(rate "$bytes" "$median_dd")"
  for build in native wine; do
    list="$build[@]"
    median_s=$(median "${!list}") best_s=$(best "${!list}")
    printf '%-26s %7s MB/s of input, ratio to dd %s, best %s\n' "$build, Mode $mode image" \
      "$(rate "$bytes" "$median_s")" "$(echo "scale=3; $median_dd / $median_s" | bc -l)" \
      "$(echo "scale=3; $best_dd / $best_s" | bc -l)"
  done
done

echo "the raw Mode 1 image as other kinds hold it, natively, against dd of each one's input"
for kind in clone.ccd:clone.img alcohol.mds:alcohol.mdf squeezed.bin.ecm:squeezed.bin.ecm; do
  image=$work/${kind%%:*} data=$work/${kind##*:}
  native=() copies=()
  for round in 1 2 3 4 5; do
    warm "$data"
    native+=("$(seconds_of build/bench/bin2iso "$image")")
    rm -f "$work"/*.iso
    warm "$data"
    copies+=("$(seconds_of dd if="$data" of="$work/dd.bin" bs=1M)")
    rm -f "$work/dd.bin"
  done
  size=$(stat -c %s "$data")
  median_s=$(median "${native[@]}") best_s=$(best "${native[@]}")
  median_dd=$(median "${copies[@]}") best_dd=$(best "${copies[@]}")
  printf '%-26s %7s MB/s of input, ratio to dd %s, best %s  (target: 0.9)\n' \
    "native, ${image##*/}" "$(rate "$size" "$median_s")" \
    "$(echo "scale=3; $median_dd / $median_s" | bc -l)" "$(echo "scale=3; $best_dd / $best_s" | bc -l)"
done

# The Mode 1 conversion with --hash: the checksums cost what they cost
# (MD5, the slowest of them, on a second thread); beside sha1sum of the
# same bytes.
hashed=() sums=()
for round in 1 2 3 4 5; do
  warm "$work/mode1.bin"
  hashed+=("$(seconds_of build/bench/bin2iso --hash "$work/mode1.cue")")
  rm -f "$work"/*.iso
  warm "$work/mode1.bin"
  sums+=("$(seconds_of sha1sum "$work/mode1.bin")")
done
printf '%-26s %7s MB/s of input; sha1sum of it %s MB/s (medians)\n' "native, Mode 1, --hash" \
  "$(rate "$bytes" "$(median "${hashed[@]}")")" "$(rate "$bytes" "$(median "${sums[@]}")")"

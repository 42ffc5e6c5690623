#!/bin/bash
# bin2ISO --to cue speed: a disc of about 700 MB as an NRG image of
# 2048-byte Mode 1 sectors (each made whole again: header, EDC, P and Q
# parity) and as a BIN image of raw sectors (copied as they are), natively,
# each against dd bs=1M of its own input in the same run. Prints MB/s of
# input (10^6 bytes a second) and the ratio to dd: of the medians of 5
# rounds, and of the best runs; each run's input read into the page cache
# and dirty pages written out before it.
# Usage: scripts/bench-cue.sh [MiB, default 700]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-700}
scripts/install-deps.sh
cmake --preset bench >/dev/null && cmake --build --preset bench --target bin2iso disc-bench >/dev/null

work=build/bench/cue-work
rm -rf "$work"
mkdir -p "$work/out"
trap 'rm -rf "$work"' EXIT
build/bench/disc-bench make-nrg "$work/cooked.nrg" "$mib" 2048 >/dev/null
build/bench/disc-bench make-bin "$work/raw.bin" "$mib" 1 >/dev/null
printf 'FILE "raw.bin" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n' >"$work/raw.cue"

echo "median of 5 runs (and the ratio of the best runs); each run's input in the page cache,"
echo "dirty pages written out before it"
for kind in cooked.nrg:cooked.nrg:0.8 raw.cue:raw.bin:0.95; do
  IFS=: read -r image data target <<<"$kind"
  runs=() copies=()
  for round in 1 2 3 4 5; do
    warm "$work/$data"
    runs+=("$(seconds_of build/bench/bin2iso --to cue -o "$work/out" "$work/$image")")
    rm -f "$work"/out/*
    warm "$work/$data"
    copies+=("$(seconds_of dd if="$work/$data" of="$work/dd.bin" bs=1M)")
    rm -f "$work/dd.bin"
  done
  size=$(stat -c %s "$work/$data")
  median_s=$(median "${runs[@]}") best_s=$(best "${runs[@]}")
  median_dd=$(median "${copies[@]}") best_dd=$(best "${copies[@]}")
  printf '%-28s %7s MB/s of input, ratio to dd %s, best %s  (target: %s)\n' \
    "--to cue, $image" "$(rate "$size" "$median_s")" \
    "$(echo "scale=3; $median_dd / $median_s" | bc -l)" \
    "$(echo "scale=3; $best_dd / $best_s" | bc -l)" "$target"
done

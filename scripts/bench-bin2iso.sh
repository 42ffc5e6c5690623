#!/bin/bash
# bin2ISO speed: converts two 1 GiB BIN images to ISO, one of raw Mode 1
# sectors and one of Mode 2 sectors every fourth of which is Form 2, with
# the native build and with the win64 build under Wine, and copies the same
# BINs with dd bs=1M in the same run. Prints MB/s of input (10^6 bytes a
# second) and the ratio to dd, median of 5 rounds; the Wine figures are
# whole runs, Wine's process start included.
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
cat "$work"/*.bin >/dev/null  # everyone reads from the page cache

bench_wine_session "$work"
echo "median of 5 runs, page cache warm, dirty pages written out before each"
for mode in 1 2; do
  native=() wine=() copies=()
  for round in 1 2 3 4 5; do
    native+=("$(seconds_of build/bench/bin2iso "$work/mode$mode.cue")")
    wine+=("$(seconds_of tests/wine/run.sh build/win64/wine build/win64/bin2ISO.exe \
      "$(windows_path "$work/mode$mode.cue")")")
    copies+=("$(seconds_of dd if="$work/mode$mode.bin" of="$work/dd.bin" bs=1M)")
    rm -f "$work"/*.iso "$work/dd.bin"
  done
  dd_seconds=$(median "${copies[@]}")
  printf '%-32s %8s MB/s of input\n' "dd bs=1M, Mode $mode image" "$(rate "$bytes" "$dd_seconds")"
  for build in native wine; do
    list="$build[@]"
    seconds=$(median "${!list}")
    printf '%-32s %8s MB/s of input, ratio to dd %s\n' "$build, Mode $mode image" \
      "$(rate "$bytes" "$seconds")" "$(echo "scale=3; $dd_seconds / $seconds" | bc -l)"
  done
done

#!/bin/bash
# NRG extraction speed. Makes two NRG images with a track table, each of
# one data track of 1 GiB: 2048-byte Mode 1 sectors, and raw 2352-byte ones.
# Converts each with the native build, the 2048-byte one also with the win64
# build under Wine and through the window under Wine (from the click on
# "Convert" to the closing box, status line included), and copies the same
# input bytes with dd bs=1M. Prints MB/s of input (10^6 bytes a second), the
# ratio to dd and the peak memory: median of 5 rounds, page cache warm,
# dirty pages written out before each run. Last, the status line's own cost
# a block, against a bare static control.
# Usage: scripts/bench-nrg.sh [MiB of track data, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-1024}
bench_build --target disc-bench morvenko window-bench status-line-bench

work=build/bench/nrg-work
mkdir -p "$work"
read -r offset2048 bytes2048 < <(build/bench/disc-bench make-nrg "$work/cooked.nrg" "$mib" 2048)
read -r offset2352 bytes2352 < <(build/bench/disc-bench make-nrg "$work/raw.nrg" "$mib" 2352)
echo "made two images of $bytes2048 and $bytes2352 bytes of track data"
cat "$work"/*.nrg >/dev/null  # everyone reads from the page cache

bench_wine_session "$work"
gui_exe=$(windows_path build/win64/morvenko.exe)
native=() wine=() gui=() copies=() raw=() raw_copies=()
timed() {  # what a disc-bench run prints (seconds, peak memory), dirty pages written out first
  local seconds
  sync
  read -r seconds peak < <("$@" | tr -d '\r')
  echo "$seconds $peak"
}
for round in 1 2 3 4 5; do
  read -r seconds peak_native < <(timed build/bench/disc-bench nrg "$work/cooked.nrg")
  native+=("$seconds")
  read -r seconds peak_wine < <(timed tests/wine/run.sh build/win64/wine build/win64/disc-bench.exe \
    nrg "$(windows_path "$work/cooked.nrg")")
  wine+=("$seconds")
  sync
  read -r milliseconds _ < <(tests/wine/run.sh build/win64/wine build/win64/window-bench.exe \
    convert "$gui_exe" "$(windows_path "$work/cooked.nrg")" 1 | tr -d '\r')
  gui+=("$(echo "scale=3; $milliseconds / 1000" | bc -l)")
  copies+=("$(seconds_of dd if="$work/cooked.nrg" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip="$offset2048" count="$bytes2048")")
  read -r seconds peak_raw < <(timed build/bench/disc-bench nrg "$work/raw.nrg")
  raw+=("$seconds")
  raw_copies+=("$(seconds_of dd if="$work/raw.nrg" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip="$offset2352" count="$bytes2352")")
  rm -f "$work"/*.iso
done

report() {  # name, input bytes, seconds, dd seconds, what follows
  printf '%-28s %8s MB/s of input  ratio to dd %s%s\n' "$1" "$(rate "$2" "$3")" \
    "$(echo "scale=3; $4 / $3" | bc -l)" "$5"
}
echo "median of 5 runs, page cache warm, dirty pages written out before each"
dd_cooked=$(median "${copies[@]}")
dd_raw=$(median "${raw_copies[@]}")
printf '%-28s %8s MB/s\n' "dd bs=1M, 2048-byte track" "$(rate "$bytes2048" "$dd_cooked")"
report "native, 2048-byte track" "$bytes2048" "$(median "${native[@]}")" "$dd_cooked" \
  "  peak memory $peak_native KiB"
wine_seconds=$(median "${wine[@]}")
report "under Wine, 2048-byte track" "$bytes2048" "$wine_seconds" "$dd_cooked" \
  "  peak memory $peak_wine KiB"
gui_seconds=$(median "${gui[@]}")
report "window, 2048-byte track" "$bytes2048" "$gui_seconds" "$dd_cooked" \
  "  (click on Convert to the closing box)"
printf '%-28s %8s MB/s\n' "dd bs=1M, raw 2352 track" "$(rate "$bytes2352" "$dd_raw")"
report "native, raw 2352 track" "$bytes2352" "$(median "${raw[@]}")" "$dd_raw" \
  "  peak memory $peak_raw KiB"
blocks=$(((bytes2048 + 1048575) / 1048576))
echo "the window's own cost: $(echo "scale=3; ($gui_seconds - $wine_seconds) * 1000 / $blocks" |
  bc -l) ms a block of 1 MiB beyond the extraction under Wine"
read -r label bare < <(tests/wine/run.sh build/win64/wine build/win64/status-line-bench.exe |
  tr -d '\r')
echo "the status line alone: $label ms a block; a bare static control given the same texts: $bare ms"

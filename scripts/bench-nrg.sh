#!/bin/bash
# NRG extraction speed. Makes three NRG images with a track table: two of
# one data track of 1 GiB, in 2048-byte Mode 1 sectors and in raw 2352-byte
# ones, and a CD-Extra image (an audio session, then a data session of
# 1 GiB whose file system the conversion moves down).
# Converts each with the native build, the 2048-byte one also with the win64
# build under Wine and through the window under Wine (from the click on
# "Convert" to the closing box, status line included), and copies the same
# input bytes with dd bs=1M. Prints MB/s of input (10^6 bytes a second), the
# ratio to dd (of the medians of 5 rounds, and of the best runs: this kind
# of machine makes some runs slow whatever runs) and the peak memory. Last,
# the status line's own cost a block, against a bare static control.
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
# A CD-Extra image whose data session holds a file system mastered for its
# disc address (15900), which the conversion moves down to the ISO's start.
mkdir -p "$work/extra-tree"
head -c "$((mib * 1048576 - 1048576))" "$work/cooked.nrg" >"$work/extra-tree/data.bin"
genisoimage -quiet -C 0,15900 -o "$work/extra.iso" "$work/extra-tree" 2>/dev/null
rm -rf "$work/extra-tree"
read -r offset_extra bytes_extra < <(build/bench/disc-bench make-extra "$work/extra.nrg" \
  "$work/extra.iso")
rm -f "$work/extra.iso"
echo "made three images of $bytes2048, $bytes2352 and $bytes_extra bytes of track data"

bench_wine_session "$work"
gui_exe=$(windows_path build/win64/morvenko.exe)
native=() wine=() gui=() copies=() raw=() raw_copies=() extra=() extra_copies=()
timed() {  # what a disc-bench run prints (seconds, peak memory), dirty pages written out first
  local seconds
  sync
  read -r seconds peak < <("$@" | tr -d '\r')
  echo "$seconds $peak"
}
cooked=$work/cooked.nrg raw_image=$work/raw.nrg extra_image=$work/extra.nrg
for round in 1 2 3 4 5; do
  warm "$cooked"
  read -r seconds peak_native < <(timed build/bench/disc-bench nrg "$cooked")
  native+=("$seconds")
  rm -f "$work"/*.iso
  warm "$cooked"
  read -r seconds peak_wine < <(timed tests/wine/run.sh build/win64/wine build/win64/disc-bench.exe \
    nrg "$(windows_path "$cooked")")
  wine+=("$seconds")
  rm -f "$work"/*.iso
  warm "$cooked"
  sync
  read -r milliseconds _ < <(tests/wine/run.sh build/win64/wine build/win64/window-bench.exe \
    convert "$gui_exe" "$(windows_path "$cooked")" 1 | tr -d '\r')
  gui+=("$(echo "scale=3; $milliseconds / 1000" | bc -l)")
  rm -f "$work"/*.iso
  warm "$cooked"
  copies+=("$(seconds_of dd if="$cooked" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip="$offset2048" count="$bytes2048")")
  rm -f "$work"/*.iso
  warm "$raw_image"
  read -r seconds peak_raw < <(timed build/bench/disc-bench nrg "$raw_image")
  raw+=("$seconds")
  rm -f "$work"/*.iso
  warm "$raw_image"
  raw_copies+=("$(seconds_of dd if="$raw_image" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip="$offset2352" count="$bytes2352")")
  rm -f "$work"/*.iso
  warm "$extra_image"
  read -r seconds peak_extra < <(timed build/bench/disc-bench nrg "$extra_image")
  extra+=("$seconds")
  rm -f "$work"/*.iso
  warm "$extra_image"
  extra_copies+=("$(seconds_of dd if="$extra_image" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip="$offset_extra" count="$bytes_extra")")
  rm -f "$work"/*.iso
done

# A line of figures: median and best of the runs, each against dd's.
report() {  # name, input bytes, "runs", "dd runs", what follows
  local median_s best_s median_dd best_dd
  median_s=$(median $3) best_s=$(best $3) median_dd=$(median $4) best_dd=$(best $4)
  printf '%-28s %7s MB/s  ratio to dd %s, best %s%s\n' "$1" "$(rate "$2" "$median_s")" \
    "$(echo "scale=3; $median_dd / $median_s" | bc -l)" \
    "$(echo "scale=3; $best_dd / $best_s" | bc -l)" "$5"
}
echo "MB/s of input, median of 5 runs (and the ratio of the best runs); each run's input"
echo "in the page cache, dirty pages written out before it"
printf '%-28s %7s MB/s\n' "dd bs=1M, 2048-byte track" "$(rate "$bytes2048" "$(median "${copies[@]}")")"
report "native, 2048-byte track" "$bytes2048" "${native[*]}" "${copies[*]}" \
  "  peak memory $peak_native KiB"
report "under Wine, 2048-byte track" "$bytes2048" "${wine[*]}" "${copies[*]}" \
  "  peak memory $peak_wine KiB"
report "window, 2048-byte track" "$bytes2048" "${gui[*]}" "${copies[*]}" \
  "  (click on Convert to the closing box)"
printf '%-28s %7s MB/s\n' "dd bs=1M, raw 2352 track" "$(rate "$bytes2352" "$(median "${raw_copies[@]}")")"
report "native, raw 2352 track" "$bytes2352" "${raw[*]}" "${raw_copies[*]}" \
  "  peak memory $peak_raw KiB"
report "native, CD-Extra, moved" "$bytes_extra" "${extra[*]}" "${extra_copies[*]}" \
  "  peak memory $peak_extra KiB (data session's file system moved down)"
blocks=$(((bytes2048 + 1048575) / 1048576))
echo "the window's own cost: $(echo "scale=3; ($(best "${gui[@]}") - $(best "${wine[@]}")) * 1000 / \
  $blocks" | bc -l) ms a block of 1 MiB beyond the extraction under Wine (best runs)"
read -r label bare < <(tests/wine/run.sh build/win64/wine build/win64/status-line-bench.exe |
  tr -d '\r')
echo "the status line alone: $label ms a block; a bare static control given the same texts: $bare ms"

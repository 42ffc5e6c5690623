#!/bin/bash
# NRG extraction speed: makes a synthetic NRG image of 1 GiB of track data,
# converts it with the native build and with the win64 build under Wine,
# and copies the same byte range with dd bs=1M in the same run. Prints MB/s
# (10^6 bytes a second) of each, the ratio to dd and the
# peak memory; then the same image through the window under Wine, from the
# click on "Convert" to the closing box, status line included. Median of 5.
# Last, the status line's own cost a block, against a bare static control.
# Usage: scripts/bench-nrg.sh [MiB of track data, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-1024}
bench_build --target nrg-bench morvenko window-bench status-line-bench

work=build/bench/nrg-work
mkdir -p "$work"
image="$work/bench.nrg"
header=307200
data=$((mib * 1048576))
end=$((header + data))
echo "making a $((end + 20))-byte image with $data bytes of track data"
head -c "$end" /dev/urandom >"$image"
# NER5 footer: "END!", a field, "NER5", the 64-bit big-endian end.
printf 'END!\0\0\0\x0cNER5' >>"$image"
printf '%016x' "$end" | sed 's/../\\x&/g' | xargs -0 printf >>"$image"
cat "$image" >/dev/null  # everyone reads from the page cache

bench_wine_session "$work"
gui_exe=$(windows_path build/win64/morvenko.exe)
native=() wine=() gui=() copies=()
for round in 1 2 3 4 5; do
  sync
  read -r seconds peak_native < <(build/bench/nrg-bench "$image")
  native+=("$seconds")
  rm -f "$work/bench.iso"
  sync
  read -r seconds peak_wine < <(tests/wine/run.sh build/win64/wine build/win64/nrg-bench.exe \
    "$(windows_path "$image")" | tr -d '\r')
  wine+=("$seconds")
  rm -f "$work/bench.iso"
  sync
  read -r milliseconds _ < <(tests/wine/run.sh build/win64/wine build/win64/window-bench.exe \
    convert "$gui_exe" "$(windows_path "$image")" 1 | tr -d '\r')
  gui+=("$(echo "scale=3; $milliseconds / 1000" | bc -l)")
  rm -f "$work/bench.iso"
  copies+=("$(seconds_of dd if="$image" of="$work/dd.iso" bs=1M \
    iflag=skip_bytes,count_bytes skip=$header count=$data)")
  rm -f "$work/dd.iso"
done

dd_seconds=$(median "${copies[@]}")
report() {  # name, seconds, what follows
  printf '%-22s %9s MB/s  ratio to dd %s%s\n' "$1" "$(rate "$data" "$2")" \
    "$(echo "scale=3; $dd_seconds / $2" | bc -l)" "$3"
}
echo "median of 5 runs, page cache warm, dirty pages written out before each"
printf '%-22s %9s MB/s\n' "dd bs=1M" "$(rate "$data" "$dd_seconds")"
report native "$(median "${native[@]}")" "  peak memory $peak_native KiB"
wine_seconds=$(median "${wine[@]}")
report "win64 under Wine" "$wine_seconds" "  peak memory $peak_wine KiB"
gui_seconds=$(median "${gui[@]}")
report "window under Wine" "$gui_seconds" "  (click on Convert to the closing box)"
blocks=$(((data + 1048575) / 1048576))
echo "the window's own cost: $(echo "scale=3; ($gui_seconds - $wine_seconds) * 1000 / $blocks" |
  bc -l) ms a block of 1 MiB beyond the extraction under Wine"
read -r label bare < <(tests/wine/run.sh build/win64/wine build/win64/status-line-bench.exe |
  tr -d '\r')
echo "the status line alone: $label ms a block; a bare static control given the same texts: $bare ms"

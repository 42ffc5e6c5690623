#!/bin/bash
# Speed of the compact ISO: NRG images of a disc of two data sessions of
# about 1 GiB together, mastered with genisoimage (-R -J, the second with
# -M and -C: it replaces files of the first and adds as many bytes again),
# converted with the native build as the window converts them, and the same
# input bytes (both tracks) copied with dd bs=1M. Three shapes: eight large
# files a session, one of them replaced, in 2048-byte sectors (which the
# kernel copies) and in raw 2352-byte ones (read, checked and cut to 2048
# bytes); 2048 small files a session, every sixteenth replaced, so that the
# first session's data is taken in 128 pieces. Prints MB/s of input (10^6 bytes a second), the ratio to dd of
# the medians of 5 rounds and of the best runs, the ratios of the paired
# runs (each run against the dd run beside it: the best pair and the median
# pair), the peak memory and the sizes of the input's tracks and the ISO.
# Usage: scripts/bench-sessions.sh [MiB of both sessions, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-1024}
scripts/install-deps.sh
cmake --preset bench >/dev/null && cmake --build --preset bench --target disc-bench >/dev/null

work=build/bench/sessions-work
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# The image of one shape: files a session, and every how many a file is replaced.
make_image() {  # name, files, replace every, sector size
  local name=$1 files=$2 every=$3 sector=$4 size
  size=$((mib * 1048576 / 2 / files))
  mkdir -p "$work/$name/first" "$work/$name/more"
  for i in $(seq 1 "$files"); do head -c "$size" /dev/urandom >"$work/$name/first/$i.bin"; done
  genisoimage -quiet -R -J -o "$work/$name/first.iso" "$work/$name/first" 2>/dev/null
  local second=$(($(stat -c %s "$work/$name/first.iso") / 2048 + 11400))
  for i in $(seq 1 "$files"); do
    head -c "$size" /dev/urandom >"$work/$name/more/new-$i.bin"
    [ $((i % every)) -eq 0 ] && head -c "$size" /dev/urandom >"$work/$name/more/$i.bin"
  done
  genisoimage -quiet -R -J -M "$work/$name/first.iso" -C "0,$second" -o "$work/$name/second.iso" \
    "$work/$name/more" 2>/dev/null
  build/bench/disc-bench make-sessions "$work/$name.nrg" "$sector" "$work/$name/first.iso" 0 \
    "$work/$name/second.iso" "$second"
  rm -rf "${work:?}/$name"
}

timed() {  # what a disc-bench run prints (seconds, peak memory), dirty pages written out first
  sync
  "$@" | tr -d '\r'
}

# Lines of figures for one shape.
bench_shape() {  # name, files, replace every, sector size
  local name=$1 offset bytes ours=() theirs=() ratios=() iso_size peak seconds
  read -r offset bytes < <(make_image "$@")
  local image=$work/$name.nrg
  for _ in 1 2 3 4 5; do
    warm "$image"
    read -r seconds peak < <(timed build/bench/disc-bench nrg "$image")
    ours+=("$seconds")
    iso_size=$(stat -c %s "$work/$name.iso")
    rm -f "$work/$name.iso"
    warm "$image"
    theirs+=("$(seconds_of dd if="$image" of="$work/dd.iso" bs=1M iflag=skip_bytes,count_bytes \
      skip="$offset" count="$bytes")")
    rm -f "$work/dd.iso"
  done
  for i in "${!ours[@]}"; do ratios+=("$(echo "scale=4; ${theirs[i]} / ${ours[i]}" | bc -l)"); done
  printf '%-22s dd %7s MB/s, ours %7s MB/s  ratio to dd %s, best %s  peak memory %s KiB\n' "$name" \
    "$(rate "$bytes" "$(median "${theirs[@]}")")" "$(rate "$bytes" "$(median "${ours[@]}")")" \
    "$(echo "scale=3; $(median "${theirs[@]}") / $(median "${ours[@]}")" | bc -l)" \
    "$(echo "scale=3; $(best "${theirs[@]}") / $(best "${ours[@]}")" | bc -l)" "$peak"
  printf '%-22s paired with dd: best %.3f, median %.3f  (target: median >= 0.9)\n' "" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" "$(median "${ratios[@]}")"
  printf '%-22s input tracks %s bytes, compact ISO %s bytes\n' "" "$bytes" "$iso_size"
  rm -f "$image"
}

echo "MB/s of input, median of 5 runs; each run's input in the page cache, dirty pages"
echo "written out before it"
bench_shape large-files 8 8 2048
bench_shape large-files-raw 8 8 2352
bench_shape small-files 2048 16 2048

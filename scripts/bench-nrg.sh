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
# of machine makes some runs slow whatever runs), the ratios of the paired
# runs (each run against the dd run beside it: the best pair and the median
# pair) and the peak memory. Then, as root with xfsprogs, the 2048-byte
# extraction on a loop-mounted XFS image made with reflink=1 in the build
# folder, where the kernel's copy shares the blocks, as the window does it
# (a step a block, each shown) and as bin2ISO does it with its output not on
# a console (steps of 256 MiB): time and space used, against dd's (skipped
# with one line saying why where that cannot be).
# Last, the status line's own cost a block, against a bare static control.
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

# The 2048-byte extraction of image `$1` on XFS made with reflink=1, in a
# loop-mounted image in the build folder, the window's way and bin2ISO's, 5
# rounds paired with dd: seconds and the space that each adds. In a
# subshell of its own, whose exit unmounts, detaches and removes it all,
# also on a failure.
xfs_dir=build/bench/xfs-work
xfs_reflink() (
  label="XFS reflink=1, 2048-byte:"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$label skipped: loop-mounting a file system needs root"
    return 0
  fi
  if ! command -v mkfs.xfs >/dev/null; then
    echo "$label skipped: mkfs.xfs is not installed (Debian package xfsprogs)"
    return 0
  fi
  if ! probe=$(losetup -f 2>&1); then
    echo "$label skipped: no loop device can be had here (losetup -f: $probe)"
    return 0
  fi
  image=$PWD/$xfs_dir/xfs.img
  # Also what an earlier run that was killed left: its mount, its loop device.
  xfs_cleanup() {
    if mountpoint -q "$xfs_dir/mnt"; then umount "$xfs_dir/mnt" || umount -l "$xfs_dir/mnt" || true; fi
    if [ -f "$image" ]; then
      losetup -j "$image" | cut -d: -f1 | while read -r device; do losetup -d "$device" || true; done
    fi
    mountpoint -q "$xfs_dir/mnt" || rm -rf "$xfs_dir"
  }
  trap xfs_cleanup EXIT
  trap 'exit 130' INT TERM
  xfs_cleanup
  mkdir -p "$xfs_dir/mnt"
  truncate -s "$((2 * mib + 512))M" "$image"
  mkfs.xfs -q -m reflink=1 "$image"
  if ! device=$(losetup -f --show "$image" 2>&1); then
    echo "$label skipped: cannot attach the image to a loop device ($device)"
    return 0
  fi
  if ! problem=$(mount -t xfs "$device" "$xfs_dir/mnt" 2>&1); then
    echo "$label skipped: cannot mount the XFS image ($problem)"
    return 0
  fi
  local_image=$xfs_dir/mnt/cooked.nrg
  cp "$1" "$local_image"
  used() { sync; df -B1 --output=used "$xfs_dir/mnt" | tail -n 1 | tr -d ' '; }
  # Each copy timed twice: to its end, its data in the page cache, as the
  # runs above; and until the file system has it on its disk (syncfs), which
  # is where dd's copy pays for its gigabyte and a shared block costs nothing.
  mnt=$xfs_dir/mnt
  ours=() theirs=() ours_disk=() theirs_disk=() ours_added=() theirs_added=() tool=() tool_disk=()
  start=$(used)
  for round in 1 2 3 4 5; do
    warm "$local_image"
    before=$(used)
    sync
    begun=$(now)
    read -r seconds _ < <(build/bench/disc-bench nrg "$local_image")
    sync -f "$mnt"
    ours+=("$seconds") ours_disk+=("$(echo "$(now) - $begun" | bc -l)")
    ours_added+=("$(($(used) - before))")
    rm -f "$mnt"/*.iso
    warm "$local_image"
    before=$(used)
    sync
    begun=$(now)
    read -r seconds _ < <(build/bench/disc-bench bin2iso "$local_image")
    sync -f "$mnt"
    tool+=("$seconds") tool_disk+=("$(echo "$(now) - $begun" | bc -l)")
    ours_added+=("$(($(used) - before))")
    rm -f "$mnt"/*.iso
    warm "$local_image"
    before=$(used)
    sync
    begun=$(now)
    dd if="$local_image" of="$mnt/dd.iso" bs=1M iflag=skip_bytes,count_bytes \
      skip="$offset2048" count="$bytes2048" 2>/dev/null
    theirs+=("$(echo "$(now) - $begun" | bc -l)")
    sync -f "$mnt"
    theirs_disk+=("$(echo "$(now) - $begun" | bc -l)")
    theirs_added+=("$(($(used) - before))")
    rm -f "$mnt"/*.iso
  done
  percent() { echo "scale=3; 100 * $1 / $2" | bc -l; }
  times() {  # what, "ours", "dd's", target
    local a=($2) b=($3)
    printf '  %s: ours median %.4f s, best %.4f s; dd median %.3f s, best %.3f s\n' "$1" \
      "$(median "${a[@]}")" "$(best "${a[@]}")" "$(median "${b[@]}")" "$(best "${b[@]}")"
    printf '    ours took %.3f %% of dd'"'"'s time (medians), %.3f %% (best runs)%s\n' \
      "$(percent "$(median "${a[@]}")" "$(median "${b[@]}")")" \
      "$(percent "$(best "${a[@]}")" "$(best "${b[@]}")")" "${4:-}"
  }
  echo "$label a loop-mounted image in $xfs_dir; $start bytes used with the source on it"
  times "the window's way (a step a block), time to the copy's end" "${ours[*]}" "${theirs[*]}"
  times "bin2ISO's way (steps of 256 MiB), time to the copy's end" "${tool[*]}" "${theirs[*]}" \
    "  (target: under 2 %)"
  times "the window's way, time until on disk (syncfs)" "${ours_disk[*]}" "${theirs_disk[*]}"
  times "bin2ISO's way, time until on disk (syncfs)" "${tool_disk[*]}" "${theirs_disk[*]}"
  printf '  space added: ours %s KiB (most of any run), dd %s KiB  (target: under 1024 KiB)\n' \
    "$(($(printf '%s\n' "${ours_added[@]}" | sort -g | tail -n 1) / 1024))" \
    "$(($(median "${theirs_added[@]}") / 1024))"
)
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
# A line of the paired runs: each run's ratio to the dd run of its round,
# the best pair and the median pair, and the targets.
paired() {  # "runs", "dd runs", what follows
  local ours=($1) theirs=($2) ratios=() i
  for i in "${!ours[@]}"; do
    ratios+=("$(echo "scale=4; ${theirs[i]} / ${ours[i]}" | bc -l)")
  done
  printf '%-28s %7s       paired with dd: best %.3f, median %.3f%s\n' "" "" \
    "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" "$(median "${ratios[@]}")" "$3"
}
echo "MB/s of input, median of 5 runs (and the ratio of the best runs); each run's input"
echo "in the page cache, dirty pages written out before it"
printf '%-28s %7s MB/s\n' "dd bs=1M, 2048-byte track" "$(rate "$bytes2048" "$(median "${copies[@]}")")"
report "native, 2048-byte track" "$bytes2048" "${native[*]}" "${copies[*]}" \
  "  peak memory $peak_native KiB"
paired "${native[*]}" "${copies[*]}" "  (target: best >= 1.0, median >= 0.95)"
report "under Wine, 2048-byte track" "$bytes2048" "${wine[*]}" "${copies[*]}" \
  "  peak memory $peak_wine KiB"
paired "${wine[*]}" "${copies[*]}" "  (target: best >= 0.95)"
report "window, 2048-byte track" "$bytes2048" "${gui[*]}" "${copies[*]}" \
  "  (click on Convert to the closing box)"
printf '%-28s %7s MB/s\n' "dd bs=1M, raw 2352 track" "$(rate "$bytes2352" "$(median "${raw_copies[@]}")")"
report "native, raw 2352 track" "$bytes2352" "${raw[*]}" "${raw_copies[*]}" \
  "  peak memory $peak_raw KiB"
paired "${raw[*]}" "${raw_copies[*]}" "  (target: best >= 0.95)"
report "native, CD-Extra, moved" "$bytes_extra" "${extra[*]}" "${extra_copies[*]}" \
  "  peak memory $peak_extra KiB (data session's file system moved down)"
paired "${extra[*]}" "${extra_copies[*]}" "  (target: best >= 0.9)"
xfs_reflink "$cooked"
blocks=$(((bytes2048 + 1048575) / 1048576))
echo "the window's own cost: $(echo "scale=3; ($(best "${gui[@]}") - $(best "${wine[@]}")) * 1000 / \
  $blocks" | bc -l) ms a block of 1 MiB beyond the extraction under Wine (best runs)"
read -r label bare < <(tests/wine/run.sh build/win64/wine build/win64/status-line-bench.exe |
  tr -d '\r')
echo "the status line alone: $label ms a block; a bare static control given the same texts: $bare ms"

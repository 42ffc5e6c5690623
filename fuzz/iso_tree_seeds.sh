#!/bin/bash
# Seeds of iso_tree_fuzz, into the folder given: file systems made by
# genisoimage, with Rock Ridge, Joliet and El Torito, at disc address 0.
set -eu
out=$1
tree=$(mktemp -d)
mkdir -p "$tree/a/b/c/d/e/f/g/h/i" "$tree/boot"
echo leaf >"$tree/a/b/c/d/e/f/g/h/i/leaf.txt"
echo "$(printf 'long%.0s' $(seq 1 50))" >"$tree/$(printf 'name%.0s' $(seq 1 40))"
head -c 2048 /dev/zero >"$tree/boot/boot.img"
: >"$tree/empty"
seed=0
for options in "-R -J" "-R" "-J -b boot/boot.img -no-emul-boot -c boot/boot.cat"; do
  seed=$((seed + 1))
  # The first three bytes choose the disc address (0) and the session kind.
  # shellcheck disable=SC2086
  { printf '\000\000\000'; genisoimage -quiet $options -o /dev/stdout "$tree" 2>/dev/null |
    head -c 65536; } >"$out/genisoimage-$seed"
done
rm -rf "$tree"

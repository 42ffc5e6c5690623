#!/bin/bash
# File systems made by a real mastering tool, for the tests of whole discs:
#   tree/        files with Rock Ridge names long enough for continuation
#                areas, a directory deep enough to be relocated, an empty
#                file and a boot image;
#   single.iso   tree/ as one session at disc address 0, with El Torito;
#   extra.iso    tree/ as the data session of a CD-Extra disc, mastered
#                for disc address 13350: two audio tracks of 600 and 1350
#                sectors, their lead-out at 1950, then 11400 sectors;
#   first.iso    first/ as a first session at address 0;
#   second.iso   a second session at address (first.iso's blocks + 11400)
#                that adds two files, replaces one and keeps the rest of
#                first/ from the first session;
#   merged/      what the disc of first.iso and second.iso holds.
# Usage: make_trees.sh OUTPUT-FOLDER
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

pattern() {  # bytes that differ from offset to offset: count, seed
  LC_ALL=C awk -v count="$1" -v seed="$2" \
    'BEGIN { for (i = 0; i < count; ++i) printf "%c", (i * 7 + seed) % 251 + 1 }'
}

mkdir -p tree/data tree/deep/1/2/3/4/5/6/7/8/9 tree/boot
echo "a disc made for the tests" >tree/readme.txt
pattern 100000 3 >tree/data/big.bin
: >tree/data/empty.dat
echo leaf >tree/deep/1/2/3/4/5/6/7/8/9/leaf.txt
echo "a long name" >"tree/$(printf 'long-name-%.0s' $(seq 1 20)).txt"
pattern 8192 5 >tree/boot/boot.img

master() {  # output, then genisoimage's own options
  local iso=$1
  shift
  # It says what it notices on standard error; only a failure is worth showing.
  genisoimage -quiet -R -J -V MORVENKO -o "$iso" "$@" 2>"$iso.log" || { cat "$iso.log" >&2; exit 1; }
  rm -f "$iso.log"
}
boot=(-b boot/boot.img -no-emul-boot -boot-load-size 4 -c boot/boot.cat)
master single.iso "${boot[@]}" tree
master extra.iso -C 0,13350 "${boot[@]}" tree

mkdir -p first/docs
echo one >first/one.txt
echo "will be replaced" >first/replaced.txt
pattern 50000 7 >first/docs/kept.bin
master first.iso first
blocks=$(($(stat -c %s first.iso) / 2048))
mkdir -p more
echo two >more/two.txt
echo three >more/three.txt
echo "the new one" >more/replaced.txt
master second.iso -M first.iso -C 0,$((blocks + 11400)) more

cp -r first merged
cp more/* merged/
echo "trees made in $out"

#!/bin/bash
# Discs of several data sessions, made by real mastering tools, for the
# tests of the compact ISO. Each case is a folder:
#   disc            a line per session: its number, its disc address and the
#                   file of its blocks (session-N.iso);
#   expected/       what the last session's view holds, file for file;
#   boot-info-table there when the mastering tool patched the boot image
#                   with one: expected/boot/boot.img is the image as given.
# The cases:
#   genisoimage-2   -R -J; the second session made with -M and -C replaces a
#                   file, adds two (one in a directory of the first) and a
#                   name long enough for a Rock Ridge continuation area; the
#                   first session has such a name too and an empty file.
#                   genisoimage cannot take a file of an earlier session away;
#   genisoimage-3   a third session after it that replaces the same file
#                   again and adds a boot image (-b, -no-emul-boot,
#                   -boot-info-table); sessions apart as on a CD: 11400
#                   sectors after the first, 6900 after a later one;
#   xorriso-2       -dev on an image file, a -commit per session: the first
#                   holds a directory deeper than ISO 9660 allows; the second
#                   replaces a file, deletes one, adds one;
#   xorriso-3       a third that deletes a directory of the first and adds
#                   a boot image with a boot info table;
#   genisoimage-deep a first session with a directory deep enough to be
#                   relocated, and a second that adds a file. genisoimage
#                   makes the second session's Rock Ridge link to the
#                   relocated directory point at the first session's copy,
#                   and its Joliet tree holds the relocation as it stands in
#                   the ISO 9660 tree: readers differ on what the disc holds,
#                   so it has no expected/.
# Usage: make_sessions.sh OUTPUT-FOLDER
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

pattern() {  # bytes that differ from offset to offset, and from file to file: count, step
  LC_ALL=C awk -v count="$1" -v step="$2" \
    'BEGIN { for (i = 0; i < count; ++i) printf "%c", i * step % 251 + 1 }'
}
long_name() {  # a name too long for a directory record's own system use area
  printf "$1"'%.0s' $(seq 1 35)
}
blocks_of() { echo $(($(stat -c %s "$1") / 2048)); }

# What every case's first session holds.
mkdir -p source/first/docs source/deep/deep/1/2/3/4/5/6/7/8/9 source/more-deep
echo "a disc of several sessions" >source/first/readme.txt
pattern 30000 11 >source/first/replaced.bin
pattern 9000 17 >source/first/deleted.bin
pattern 50000 5 >source/first/docs/kept.bin
: >source/first/empty.dat
echo leaf >source/deep/deep/1/2/3/4/5/6/7/8/9/leaf.txt
echo "a file beside" >source/deep/beside.txt
echo added >source/more-deep/added.txt
echo "named at length" >"source/first/$(long_name first-)"
pattern 8192 23 >source/boot.img

# genisoimage: each session mastered for its disc address; -M reads the
# disc so far, a file that holds each session at its address.
genisoimage_session() {  # output, then genisoimage's own options
  local iso=$1
  shift
  # It says what it notices on standard error; only a failure is worth showing.
  genisoimage -quiet -R -J -V MORVENKO -o "$iso" "$@" 2>"$iso.log" || { cat "$iso.log" >&2; exit 1; }
  rm -f "$iso.log"
}
mkdir -p genisoimage-2 genisoimage-3
cd genisoimage-2
genisoimage_session session-1.iso ../source/first
second=$(($(blocks_of session-1.iso) + 11400))
mkdir -p more/docs
echo two >more/two.txt
pattern 20000 13 >more/replaced.bin
echo added >more/docs/added.txt
echo "named at length too" >"more/$(long_name second-)"
genisoimage_session session-2.iso -M session-1.iso -C "0,$second" more
printf '1 0 session-1.iso\n2 %s session-2.iso\n' "$second" >disc
cp -r ../source/first expected
cp -r more/. expected/
cd ../genisoimage-3
cp ../genisoimage-2/session-*.iso ../genisoimage-2/disc .
third=$((second + $(blocks_of session-2.iso) + 6900))
cp session-1.iso so-far.iso
dd if=session-2.iso of=so-far.iso bs=2048 seek="$second" conv=notrunc status=none
mkdir -p more/boot
pattern 25000 19 >more/replaced.bin
echo three >more/three.txt
cp ../source/boot.img more/boot/boot.img
genisoimage_session session-3.iso -M so-far.iso -C "$second,$third" -b boot/boot.img \
  -no-emul-boot -boot-load-size 4 -boot-info-table -c boot/boot.cat more
rm so-far.iso
printf '3 %s session-3.iso\n' "$third" >>disc
cp -r ../genisoimage-2/expected expected
cp -r more/. expected/
: >boot-info-table
cd ..

# xorriso: sessions one after another in one image file; each session's
# blocks are taken from the file as its commit left it (a later commit
# writes the first 64 KiB again).
xorriso_session() {  # image, then xorriso's commands
  local image=$1
  shift
  xorriso -abort_on FAILURE -dev "$image" -joliet on "$@" -commit 2>"$image.log" ||
    { cat "$image.log" >&2; exit 1; }
  rm -f "$image.log"
}
session_starts() {  # the start of each session in the image
  xorriso -indev "$1" -toc 2>/dev/null | awk -F, '/^ISO session/ { gsub(/ /, "", $2); print $2 }'
}
mkdir -p xorriso-2 xorriso-3
cd xorriso-3
xorriso_session disc.img -map ../source/first / -map ../source/deep/deep /deep
cp disc.img after-1.img
pattern 20000 29 >replaced.bin
echo two >two.txt
xorriso_session disc.img -map replaced.bin /replaced.bin -map two.txt /two.txt -rm /deleted.bin --
cp disc.img after-2.img
echo three >three.txt
xorriso_session disc.img -map three.txt /three.txt -rm_r /docs -- -map ../source/boot.img \
  /boot/boot.img -boot_image any bin_path=/boot/boot.img -boot_image any \
  cat_path=/boot/boot.cat -boot_image any emul_type=no_emulation -boot_image any \
  load_size=2048 -boot_image any boot_info_table=on
mv disc.img after-3.img
read -r -d '' -a starts < <(session_starts after-3.img) || true
[ "${#starts[@]}" -eq 3 ] || { echo "xorriso made ${#starts[@]} sessions, not 3" >&2; exit 1; }
ends=("${starts[1]}" "${starts[2]}" "$(blocks_of after-3.img)")
for n in 1 2 3; do
  from=$([ "$n" -eq 1 ] && echo 0 || echo "${starts[n - 1]}")
  dd if="after-$n.img" of="session-$n.iso" bs=2048 skip="$from" count=$((ends[n - 1] - from)) \
    status=none
  printf '%s %s session-%s.iso\n' "$n" "$from" "$n" >>disc
done
cp -r ../source/first ../xorriso-2/expected
cp -r ../source/deep/deep ../xorriso-2/expected/
cp replaced.bin two.txt ../xorriso-2/expected/
rm ../xorriso-2/expected/deleted.bin
cp -r ../xorriso-2/expected expected
rm -r expected/docs
cp three.txt expected/
mkdir expected/boot
cp ../source/boot.img expected/boot/
: >boot-info-table
cp session-1.iso session-2.iso ../xorriso-2/
head -n 2 disc >../xorriso-2/disc
rm after-*.img replaced.bin two.txt three.txt
cd ..

mkdir -p genisoimage-deep
cd genisoimage-deep
genisoimage_session session-1.iso ../source/deep
second=$(($(blocks_of session-1.iso) + 11400))
genisoimage_session session-2.iso -M session-1.iso -C "0,$second" ../source/more-deep
printf '1 0 session-1.iso\n2 %s session-2.iso\n' "$second" >disc
cd ..
rm -rf source genisoimage-2/more genisoimage-3/more
echo "discs of several sessions made in $out"

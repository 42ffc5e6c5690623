#!/bin/bash
# Opens the ISOs that compact_iso_test left with three real ISO 9660
# readers. Each compact ISO (disc.iso), read by bsdtar forward from a pipe,
# by 7-Zip and by xorriso, must hold every file of the last session's view
# (expected-tree names it) byte for byte, and give 7-Zip and xorriso what
# the ISO by disc address that such a disc made before (by-address.iso)
# gives them; bsdtar must refuse that one from a pipe, as the tree check
# warns. Names that Joliet cuts (7-Zip reads Joliet) are compared on their
# first 64 characters; El Torito's catalog is the mastering tool's own, and
# a boot image with a boot info table is checked by the test.
# Usage: readers_check.sh OUT-FOLDER SESSIONS-FOLDER
set -u
out=$1 sessions=$2
checked=0 failed=0
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

# Whether two folders hold the same files with the same bytes.
same_tree() {  # expected, extracted, a name left out or ""
  diff -r -x boot.cat -x '\[BOOT\]' ${3:+-x "$3"} "$1" "$2" >"$work/diff" 2>&1
}
# The tree as Joliet names it: names longer than 64 characters cut.
joliet_copy() {  # tree, copy
  cp -r "$1" "$2"
  find "$2" -depth -mindepth 1 | while read -r path; do
    name=$(basename "$path")
    if [ "${#name}" -gt 64 ]; then mv "$path" "$(dirname "$path")/${name:0:64}"; fi
  done
}
extract() {  # reader, ISO, folder
  mkdir -p "$3"
  # bsdtar from a pipe, where it cannot seek back: it reads forward or refuses.
  # shellcheck disable=SC2002
  case $1 in
    bsdtar) cat "$2" | bsdtar -xf - -C "$3" ;;
    7zz) 7zz x -o"$3" "$2" ;;
    xorriso) xorriso -osirrox on -indev "$2" -extract / "$3" && chmod -R u+w "$3" ;;
  esac >"$work/err" 2>&1
}
result() {  # case, check, outcome
  printf '%-17s %-36s %s\n' "$1" "$2" "$3"
  checked=$((checked + 1))
  case $3 in ok*) ;; *) failed=$((failed + 1)) ;; esac
}
failure() { echo "FAIL: $(tail -n 4 "$work/err" "$work/diff" 2>/dev/null | tr '\n' ' ')"; }

for case_dir in "$out"/*/; do
  case_dir=${case_dir%/}
  [ -e "$case_dir/disc.iso" ] || continue
  name=$(basename "$case_dir")
  leave_out=""
  [ -e "$case_dir/boot-info-table" ] && leave_out=boot.img
  if [ -e "$case_dir/expected-tree" ]; then
    expected=$sessions/$(cat "$case_dir/expected-tree")
    for reader in bsdtar 7zz xorriso; do
      chmod -R u+w "$work"
      rm -rf "${work:?}"/*
      tree=$expected
      if [ "$reader" = 7zz ]; then
        joliet_copy "$expected" "$work/joliet"
        tree=$work/joliet
      fi
      if extract "$reader" "$case_dir/disc.iso" "$work/compact" &&
        same_tree "$tree" "$work/compact" "$leave_out"; then
        result "$name" "$reader: the last session's files" ok
      else
        result "$name" "$reader: the last session's files" "$(failure)"
      fi
    done
  else
    chmod -R u+w "$work"
    rm -rf "${work:?}"/*
    if extract bsdtar "$case_dir/disc.iso" "$work/compact"; then
      result "$name" "bsdtar: read forward" ok
    else
      result "$name" "bsdtar: read forward" "$(failure)"
    fi
  fi
  for reader in 7zz xorriso; do
    chmod -R u+w "$work"
    rm -rf "${work:?}"/*
    if extract "$reader" "$case_dir/by-address.iso" "$work/by-address" &&
      extract "$reader" "$case_dir/disc.iso" "$work/compact" &&
      same_tree "$work/by-address" "$work/compact" "$leave_out"; then
      result "$name" "$reader: what the disc shows" ok
    else
      result "$name" "$reader: what the disc shows" "$(failure)"
    fi
  done
  chmod -R u+w "$work"
  rm -rf "${work:?}"/*
  if extract bsdtar "$case_dir/by-address.iso" "$work/forward"; then
    result "$name" "bsdtar: by disc address, refused" "FAIL: bsdtar took it without a word"
  else
    result "$name" "bsdtar: by disc address, refused" "ok: $(head -n 1 "$work/err")"
  fi
  printf '%-17s sizes: by disc address %s bytes, compact %s bytes\n' "$name" \
    "$(stat -c %s "$case_dir/by-address.iso")" "$(stat -c %s "$case_dir/disc.iso")"
done
echo "readers: $checked checks, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]

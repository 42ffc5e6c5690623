#!/bin/bash
# Opens the ISOs that disc_shapes_test left with a real ISO 9660 reader,
# bsdtar: every file must come out with the bytes of the tree it was
# mastered from (El Torito's catalog is the mastering tool's own).
# Usage: bsdtar_check.sh OUT-FOLDER TREES-FOLDER
set -u
out=$1 trees=$2
checked=0 failed=0
for expected in "$out"/*/expected-tree; do
  [ -e "$expected" ] || continue
  case=$(dirname "$expected")
  iso=$(ls "$case"/*.iso | head -n 1)
  extracted=$(mktemp -d)
  if ! bsdtar -xf "$iso" -C "$extracted" 2>"$extracted.err" ||
    ! diff -r -x boot.cat "$extracted" "$trees/$(cat "$expected")" >"$extracted.diff"; then
    echo "FAIL: $iso does not hold $(cat "$expected")/:" >&2
    cat "$extracted.err" "$extracted.diff" >&2
    failed=$((failed + 1))
  fi
  rm -rf "$extracted" "$extracted.err" "$extracted.diff"
  checked=$((checked + 1))
done
echo "bsdtar: $checked ISOs checked, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]

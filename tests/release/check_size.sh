#!/bin/bash
# Checks that a release exe, stripped, stays under a size: what it links
# by accident (the exception runtime, a table of zeros) shows up here.
# Usage: check_size.sh EXE MAX_BYTES
set -eu
exe=$1
max=$2
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
i686-w64-mingw32-strip -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
if ((size >= max)); then
  echo "FAIL: $exe: $size bytes stripped, the limit is $max" >&2
  exit 1
fi
echo "$exe: $size bytes stripped, under $max"

#!/bin/bash
# The speed of the checksums behind --hash and --dat (size, CRC32, MD5 and
# SHA-1 in one pass): hashes a file of random bytes, 1 GiB by default, with
# the native build and with the win64 build under Wine (CNG), and runs
# sha1sum on the same file in the same rounds. Prints MB/s (10^6 bytes a
# second), the median of 5 rounds and the best: of the hashing alone as
# hash-bench measures it, and of whole runs, process start included (Wine's
# too), which is what sha1sum's figure is; each run's input read into the
# page cache first.
# Usage: scripts/bench-hash.sh [MiB, default 1024]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/bench-lib.sh
mib=${1:-1024}
bench_build --target hash-bench

work=build/bench/hash-work
mkdir -p "$work"
head -c $((mib * 1048576)) /dev/urandom >"$work/random.bin"
bytes=$((mib * 1048576))
echo "hashing $bytes bytes of random data"

bench_wine_session "$work"
input_here=$(windows_path "$work/random.bin")
# Runs hash-bench; prints "<seconds of the whole run> <MB/s of the hashing>".
hash_run() {
  local start end
  sync
  start=$(now)
  "$@" 2>"$work/speed.txt" >/dev/null
  end=$(now)
  echo "$(echo "$end - $start" | bc -l) $(sed -nE 's/.*: ([0-9.]+) MB\/s.*/\1/p' "$work/speed.txt")"
}
native=() native_whole=() wine=() wine_whole=() sha1sum_whole=()
for round in 1 2 3 4 5; do
  warm "$work/random.bin"
  read -r seconds speed < <(hash_run build/bench/hash-bench "$work/random.bin")
  native+=("$speed") native_whole+=("$(rate "$bytes" "$seconds")")
  warm "$work/random.bin"
  read -r seconds speed < <(hash_run tests/wine/run.sh build/win64/wine build/win64/hash-bench.exe \
    "$input_here")
  wine+=("$speed") wine_whole+=("$(rate "$bytes" "$seconds")")
  warm "$work/random.bin"
  sha1sum_whole+=("$(rate "$bytes" "$(seconds_of sha1sum "$work/random.bin")")")
done
highest() { printf '%s\n' "$@" | sort -g | tail -n 1; }
report() { printf '%-34s median %7s MB/s, best %7s MB/s\n' "$1" "$(median "${@:2}")" "$(highest "${@:2}")"; }
report "native, hashing alone" "${native[@]}"
report "native, whole run" "${native_whole[@]}"
report "Wine (CNG), hashing alone" "${wine[@]}"
report "Wine (CNG), whole run" "${wine_whole[@]}"
report "sha1sum (SHA-1 alone), whole run" "${sha1sum_whole[@]}"

#!/bin/bash
# The speed of converting CHD images with bin2iso (the bench build), on
# images of real files made once in build/bench-chd/:
#   cd.chd    a CD of about 700 MB (/usr/bin and more, mastered by
#             genisoimage) compressed with cdlz alone;
#   dvd.chd   a DVD's 2048-byte sectors, about 1 GB of /usr/lib/gcc, with
#             lzma alone (createraw, 'DVD ' metadata, copy);
#   none.chd  dvd.chd uncompressed (copy -c none).
# cd.chd and dvd.chd are converted with -j 1 and -j N, in pairs, the two
# orders taking turns; none.chd is converted beside dd copying the same
# file. The machine is shared: the ratio of the best times and the median
# of the pairs' ratios are given, with MB/s of what was written.
# Usage: scripts/bench-chd.sh [rounds, default 5] [threads, default: processors]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
threads=${2:-$(nproc)}
work=build/bench-chd
bin2iso=build/bench/bin2iso
cmake --preset bench >/dev/null
cmake --build --preset bench --target bin2iso >/dev/null
mkdir -p "$work"

master() {  # output, then the folders
  local iso=$1
  shift
  genisoimage -quiet -R -o "$iso" "$@" 2>"$iso.log" || { cat "$iso.log" >&2; exit 1; }
  rm -f "$iso.log"
}
if [ ! -f "$work/cd.chd" ]; then
  master "$work/cd.iso" /usr/bin /usr/libexec /usr/share/man
  chdman createcd -i "$work/cd.iso" -o "$work/cd.chd" -c cdlz >/dev/null
  rm "$work/cd.iso"
fi
if [ ! -f "$work/dvd.chd" ]; then
  master "$work/dvd.iso" /usr/lib/gcc
  printf '\0' >"$work/dvd-meta"
  chdman createraw -i "$work/dvd.iso" -o "$work/raw.chd" -hs 4096 -us 2048 -c none >/dev/null
  chdman addmeta -i "$work/raw.chd" -t 'DVD ' -vf "$work/dvd-meta" >/dev/null
  chdman copy -i "$work/raw.chd" -o "$work/dvd.chd" -c lzma >/dev/null
  chdman copy -i "$work/raw.chd" -o "$work/none.chd" -c none >/dev/null
  rm "$work/raw.chd" "$work/dvd.iso" "$work/dvd-meta"
fi

# Prints "seconds MB/s" of one conversion into $work/out (MB written), or
# of dd copying a file there.
timed() {  # command...
  rm -rf "$work/out"
  mkdir "$work/out"
  local start end size
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  size=$(du -cb "$work/out" | tail -n 1 | cut -f1)
  rm -rf "$work/out"
  echo "$start $end $size" | awk '{s = $2 - $1; printf "%.3f %.1f\n", s, $3 / 1e6 / s}'
}
run_convert() { timed "$bin2iso" -j "$2" -o "$work/out" "$1"; }
run_dd() { timed dd if="$1" of="$work/out/copy" bs=1M status=none; }

# Pairs of runs of A and B; prints the best of each, the ratio B/A of the
# best times and the median of the pairs' ratios.
compare() {  # name label-a label-b command-a... -- command-b...
  local name=$1 label_a=$2 label_b=$3
  shift 3
  local a=() b=()
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  local times_a=() times_b=() rates_a=() rates_b=()
  for ((round = 0; round < rounds; ++round)); do
    local first second
    if ((round % 2 == 0)); then
      first=$("${a[@]}"); second=$("${b[@]}")
    else
      second=$("${b[@]}"); first=$("${a[@]}")
    fi
    times_a+=("${first% *}"); rates_a+=("${first#* }")
    times_b+=("${second% *}"); rates_b+=("${second#* }")
  done
  python3 - "$name" "$label_a" "$label_b" "${times_a[*]}" "${times_b[*]}" \
    "${rates_a[*]}" "${rates_b[*]}" <<'PYTHON'
import statistics, sys
name, label_a, label_b = sys.argv[1:4]
a, b, rate_a, rate_b = ([float(x) for x in arg.split()] for arg in sys.argv[4:8])
print("%s: %s best %.2f s (%.0f MB/s), %s best %.2f s (%.0f MB/s); %s/%s: best times %.2f, "
      "median of pairs %.2f" % (name, label_a, min(a), max(rate_a), label_b, min(b), max(rate_b),
                                label_b, label_a, min(b) / min(a),
                                statistics.median(y / x for x, y in zip(a, b))))
PYTHON
}

echo "threads: 1 and $threads, $rounds pairs each"
compare "cd.chd (cdlz, $(du -m "$work/cd.chd" | cut -f1) MB)" "1 thread" "$threads threads" \
  run_convert "$work/cd.chd" 1 -- run_convert "$work/cd.chd" "$threads"
compare "dvd.chd (lzma, $(du -m "$work/dvd.chd" | cut -f1) MB)" "1 thread" "$threads threads" \
  run_convert "$work/dvd.chd" 1 -- run_convert "$work/dvd.chd" "$threads"
compare "none.chd (uncompressed, $(du -m "$work/none.chd" | cut -f1) MB)" dd bin2iso \
  run_dd "$work/none.chd" -- run_convert "$work/none.chd" "$threads"

#!/bin/bash
# Fuzzes what Morvenko reads from untrusted files with libFuzzer (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer): every fuzz/*_fuzz.cpp is a
# target of its own, seeded by fuzz/<target>_seeds.sh where there is one,
# and runs for the time given.
# Usage: scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Crashes land in build/fuzz/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/install-deps.sh
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
  out=build/fuzz/$target
  mkdir -p "$out/corpus"
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -I. \
    "fuzz/$target.cpp" disc/*.cpp verify/clrmamepro_tokens.cpp common/*.cpp \
    -lz -llzma -lFLAC -lzstd -o "$out/$target"
  seeds=fuzz/${target%_fuzz}_seeds.sh
  [ -x "$seeds" ] && "$seeds" "$out/corpus"
  echo "== $target"
  (cd "$out" && "./$target" -max_total_time="$seconds" -print_final_stats=1 corpus 2>&1 | tail -25)
done

#!/bin/bash
# Checks the folders' layering from the includes themselves:
# - a folder includes only from itself and the folders below it;
# - <windows.h> and the other Windows headers appear only in the window
#   (app/), the control layer (controls/), platform/*_win32.cpp, bench/
#   and tests/;
# - each header has a .cpp of its own name, or _win32/_posix variants.
# Usage: check_layers.sh [source folder]
set -u
cd "${1:-$(dirname "$0")/../..}"

declare -A may_include=(
  [common]="common"
  [platform]="platform common"
  [disc]="disc common"
  [outputs]="outputs disc platform common"
  [verify]="verify disc platform common"
  [convert]="convert outputs verify disc platform common"
  [controls]="controls common"
  [app]="app controls convert platform common"
  [bin2iso]="bin2iso convert verify platform common"
)
windows_headers='<(windows|objbase|shlobj|shellapi|commdlg|commctrl|psapi)\.h>'
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}

for folder in "${!may_include[@]}"; do
  for file in $(git ls-files --cached --others --exclude-standard "$folder/*.h" "$folder/*.cpp"); do
    while IFS= read -r included; do
      [[ " ${may_include[$folder]} " == *" ${included%%/*} "* ]] ||
        fail "$file includes $included, from a folder it may not include"
    done < <(sed -nE 's/^#include "([a-z0-9_]+\/[^"]+)".*/\1/p' "$file")
    if grep -qE "^#include $windows_headers" "$file"; then
      case "$folder/$(basename "$file")" in
        app/* | controls/* | platform/*_win32.cpp) ;;
        *) fail "$file includes a Windows header" ;;
      esac
    fi
  done
  for header in $(git ls-files --cached --others --exclude-standard "$folder/*.h"); do
    stem=${header%.h}
    [ -f "$stem.cpp" ] || [ -f "${stem}_win32.cpp" ] || [ -f "${stem}_posix.cpp" ] ||
      fail "$header has no $stem.cpp"
  done
done

others=$(git ls-files --cached --others --exclude-standard '*.h' '*.cpp' | grep -vE "^($(IFS='|'; echo "${!may_include[*]}")|bench|fuzz|tests)/")
[ -z "$others" ] || fail "files outside the known folders: $others"

if [ "$problems" -ne 0 ]; then
  exit 1
fi
echo "layers: every include goes down, Windows headers stay in app/, controls/ and platform/*_win32.cpp, every header has its .cpp"

#!/bin/bash
# Checks that an exe embeds its application manifest (resource 1 of type
# RT_MANIFEST) and that the manifest makes UTF-8 the process's code page.
# Usage: check_manifest.sh EXE
set -eu
exe=$1
fail() { echo "FAIL: $exe: $*" >&2; exit 1; }
resources=$(i686-w64-mingw32-windres -i "$exe" -J coff -O rc 2>&1) || fail "no resources: $resources"
# The manifest's strings, between "1 24" and its END, with the doubled
# quotes of the rc syntax undone.
manifest=$(awk '/^1 24 / {in_it=1; next} in_it && /^END/ {exit} in_it' <<<"$resources" |
  sed -nE 's/^ *"(.*)"$/\1/p' | sed 's/\\n$//; s/""/"/g')
[ -n "$manifest" ] || fail "no manifest (resource 1 of type 24)"
flat=$(tr -d '\n' <<<"$manifest" | tr -s ' ')
wanted='<application xmlns="urn:schemas-microsoft-com:asm.v3"> <windowsSettings> <activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage> </windowsSettings> </application>'
[[ $flat == *'<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">'*"$wanted"*'</assembly>'* ]] ||
  fail "its manifest does not make UTF-8 the code page: $flat"
echo "$exe: manifest embedded, activeCodePage UTF-8"

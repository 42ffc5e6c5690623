#!/bin/bash
# Builds the decoders that reading CHD images needs on Windows, where Debian
# packages none of them: liblzma (xz-utils), libFLAC (flac) and libzstd, as
# static libraries that decode only, from their Debian source packages, for
# a MinGW triple. Each library goes to
# build/decoders/<triple>/<source>-<version>/ (include/ and lib/); one that
# is there already is not built again.
#
# The sources are those of the -dev packages that the Linux build links,
# or, when the archive no longer has that version, the version it has now.
# They come through apt-get source, with a deb-src entry added for the call
# and removed after it (the package lists are updated both times), and are
# kept in build/decoders/sources/, so that later runs need no network.
#
# Prints the three folders, separated by ';', as its only output line; the
# builds' own output goes to a log beside each folder.
# Usage: scripts/build-decoders.sh i686-w64-mingw32|x86_64-w64-mingw32
set -euo pipefail
triple=$1
here=$(cd "$(dirname "$0")/.." && pwd)
root=$here/build/decoders
sources=$root/sources
mkdir -p "$sources" "$root/$triple"
# Two Windows builds configured at once share the sources.
exec 9>"$root/.lock"
flock 9

packages=(xz-utils flac libzstd)
declare -A dev=([xz-utils]=liblzma-dev [flac]=libflac-dev [libzstd]=libzstd-dev)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
entry=/etc/apt/sources.list.d/morvenko-decoders.list

# The version of a source package kept in sources/, or nothing.
kept_version() {
  local file=$sources/$1.version
  if [ -f "$file" ] && [ -f "$sources/$1_$(cat "$file").dsc" ]; then cat "$file"; fi
}

# The machine's own archives as deb-src lines, from deb822 files and
# one-line lists alike.
source_lines() {
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/) {
          n = split(suites, s, " ")
          for (i = 1; i <= n; ++i) {
            print "deb-src " (key != "" ? "[signed-by=" key "] " : "") uris " " s[i] " " components
          }
        }
        types = uris = suites = components = key = ""
      }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); components = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); key = $0 }
      END { flush() }' "$file"
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [ -f "$file" ] && [ "$file" != "$entry" ]; then
      sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file"
    fi
  done
}

restore_sources() {
  $sudo rm -f "$entry"
  $sudo apt-get update -qq >&2 || true
}

fetch_sources() {
  local missing=()
  for source in "${packages[@]}"; do
    [ -n "$(kept_version "$source")" ] || missing+=("$source")
  done
  [ ${#missing[@]} -eq 0 ] && return
  trap restore_sources EXIT
  source_lines | sort -u | $sudo tee "$entry" >/dev/null
  $sudo apt-get update -qq >&2
  # apt downloads as its own user, who may not reach the build folder.
  local download
  download=$(mktemp -d)
  chmod 777 "$download"
  local release
  release=$(. /etc/os-release && echo "${VERSION_CODENAME:-stable}")
  for source in "${missing[@]}"; do
    local installed wanted dsc=""
    installed=$(dpkg-query -W -f='${source:Version}' "${dev[$source]}")
    for wanted in "$source=$installed" "$source" "$source/$release"; do
      rm -rf "${download:?}"/*
      if (cd "$download" && apt-get source --download-only -qq "$wanted") >"$download.log" 2>&1; then
        dsc=$(cd "$download" && ls "$source"_*.dsc)
        break
      fi
    done
    if [ -z "$dsc" ]; then
      cat "$download.log" >&2
      echo "FAIL: no source package of $source could be fetched" >&2
      exit 1
    fi
    mv "$download"/* "$sources/"
    # The .dsc names the version, without its epoch.
    dsc=${dsc#"$source"_}
    echo "${dsc%.dsc}" >"$sources/$source.version"
  done
  rm -rf "$download" "$download.log"
  restore_sources
  trap - EXIT
}

# Unpacks a source package into a fresh folder and prints its path; the
# folder around it goes when the build is done.
unpack() {
  local work=$root/$triple/work/$1
  rm -rf "$root/$triple/work"
  mkdir -p "$root/$triple/work"
  dpkg-source --no-check -x "$sources/$1_$(kept_version "$1").dsc" "$work" >&2
  echo "$work"
}

# Functions in sections of their own, so that the exes' linker drops those
# that are never called.
cflags="-O2 -ffunction-sections -fdata-sections"

build_xz-utils() {
  local work
  work=$(unpack xz-utils)
  mkdir "$work/out"
  (cd "$work/out" && ../configure --host="$triple" --prefix="$1" CFLAGS="$cflags" \
    --enable-static --disable-shared --disable-encoders --enable-decoders=lzma1 \
    --enable-match-finders= --enable-checks=crc32 --enable-threads=no --disable-xz \
    --disable-xzdec --disable-lzmadec --disable-lzmainfo --disable-lzma-links --disable-scripts \
    --disable-doc --disable-nls &&
    make -j2 -C src/liblzma && make -C src/liblzma install)
  rm -rf "$root/$triple/work"
}

build_flac() {
  local work
  work=$(unpack flac)
  mkdir "$work/out"
  (cd "$work/out" && ../configure --host="$triple" --prefix="$1" CFLAGS="$cflags" \
    --enable-static --disable-shared --disable-ogg --disable-cpplibs --disable-programs \
    --disable-examples --disable-doxygen-docs --disable-oggtest \
    --disable-stack-smash-protection --disable-fortify-source &&
    make -j2 -C src/libFLAC && make -C src/libFLAC install && make -C include install)
  rm -rf "$root/$triple/work"
}

build_libzstd() {
  local work
  work=$(unpack libzstd)
  make -j2 -C "$work/lib" libzstd.a CC="$triple-gcc" AR="$triple-ar" \
    CFLAGS="-O3 -ffunction-sections -fdata-sections" ZSTD_LIB_COMPRESSION=0 \
    ZSTD_LIB_DICTBUILDER=0 ZSTD_LIB_DEPRECATED=0 ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_ASM=1
  mkdir -p "$1/lib" "$1/include"
  cp "$work/lib/libzstd.a" "$1/lib/"
  cp "$work/lib/zstd.h" "$work/lib/zstd_errors.h" "$1/include/"
  rm -rf "$root/$triple/work"
}

fetch_sources
folders=()
for source in "${packages[@]}"; do
  target=$root/$triple/$source-$(kept_version "$source")
  folders+=("$target")
  [ -f "$target/.built" ] && continue
  rm -rf "$target"
  mkdir -p "$target"
  echo "Building $source $(kept_version "$source") for $triple (log: $target.log)" >&2
  if ! "build_$source" "$target" >"$target.log" 2>&1; then
    tail -30 "$target.log" >&2
    echo "FAIL: $source for $triple did not build" >&2
    exit 1
  fi
  touch "$target/.built"
done
(IFS=';' && echo "${folders[*]}")

#!/bin/bash
# `cmake --install` of the Linux build into a prefix of its own: bin2iso in
# bin/, its manual page in share/man/man1/, and the page renders without a
# warning from man.
# Usage: check_install.sh BUILD-FOLDER
set -u
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
problems=0
fail() {
  echo "FAIL: $*" >&2
  problems=$((problems + 1))
}
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
[ -x "$prefix/bin/bin2iso" ] || fail "no bin2iso in $prefix/bin"
version=$("$prefix/bin/bin2iso" --version 2>&1)
[ "$version" = "bin2iso 1.01" ] || fail "bin2iso --version says '$version'"
page=$prefix/share/man/man1/bin2iso.1
if [ -f "$page" ]; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the page: $warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "bin2iso -r -o isos rips" ||
    fail "the page renders without its example"
else
  fail "no manual page at $page"
fi
[ "$problems" -eq 0 ] && echo "install: bin2iso in bin/, its manual page in share/man/man1/, rendered cleanly"
[ "$problems" -eq 0 ]

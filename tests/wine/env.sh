# Sourced by session.sh and run.sh: the Wine environment of one test run,
# kept in the state folder given as $1 (inside the build folder).
state=$(mkdir -p "$1" && cd "$1" && pwd)
export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEARCH=win64
# A Western Windows: ANSI code page 1252; and UTF-8 Unix names, so that
# names in any language reach the file system.
export LC_ALL=C.UTF-8
# No Mono or Gecko: no installer dialogs, and the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -s "$state/display" ]; then
  export DISPLAY=":$(cat "$state/display")"
fi

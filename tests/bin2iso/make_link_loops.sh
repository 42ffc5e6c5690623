#!/bin/sh
# Folders that links lead round in, for the tests of a folder walk; made
# natively, since Windows programs under Wine cannot make links:
#   r/s1 and r/s2   links to r itself
#   r/sub/up        a link to r, from below it
# Usage: make_link_loops.sh OUTPUT-FOLDER
set -eu
rm -rf "$1"
mkdir -p "$1/r/sub"
ln -s . "$1/r/s1"
ln -s . "$1/r/s2"
ln -s .. "$1/r/sub/up"

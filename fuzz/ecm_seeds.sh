#!/bin/bash
# Seeds of ecm_fuzz, into the folder given: a stream of every record type
# (3 raw bytes, a Mode 1 sector, a Mode 2 Form 1 and a Form 2 sector) and
# its end, read without check bytes and, with its right closing EDC, with
# them; and one whose 40 Mode 1 sectors (a count in 2 bytes) lie in the
# zeros that the second byte asks for, at the place the third gives. The
# first byte: 1 computes check bytes, 2 puts "ECM\0" first.
set -eu
out=$1
types() {
  printf "\\$1\\000\\000\\010abc\\001"
  head -c 2051 /dev/zero
  printf '\002'
  head -c 2052 /dev/zero
  printf '\003'
  head -c 2328 /dev/zero
  printf '\374\377\377\377\077'
}
{
  types 002
  printf '\000\000\000\000'
} >"$out/types"
{
  types 003
  printf '\071\273\063\342'
} >"$out/types_checked"
printf '\003\050\006\235\001\374\377\377\377\077\000\000\000\000' >"$out/long"

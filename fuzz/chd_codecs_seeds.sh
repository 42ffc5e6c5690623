#!/bin/bash
# Seeds of chd_codecs_fuzz, into the folder given: real hunks of each codec
# from the images that tests/disc/make_chds.py makes with chdman, found
# through their maps, and Zstandard frames from the zstd tool (chdman makes
# none), alone and as the two streams of a cdzs hunk. The first byte names
# the codec (0 zlib, 1 lzma, 2 huff, 3 flac, 4 zstd, 5 cdzl, 6 cdlz, 7 cdzs,
# 8 cdfl) plus 9 times the hunk size (1 for 4096 bytes, 2 for 19584).
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/../tests/disc/make_chds.py" "$work" >/dev/null
head -c 4096 "$work/dvd.iso" >"$work/hunk"
zstd -q -19 "$work/hunk" -o "$work/hunk.zst"
head -c $((8 * 2352)) "$work/cd.bin" >"$work/sectors"
head -c $((8 * 96)) /dev/zero >"$work/subcodes"
zstd -q -19 "$work/sectors" -o "$work/sectors.zst"
zstd -q -19 "$work/subcodes" -o "$work/subcodes.zst"
python3 - "$work" "$out" <<'PYTHON'
import os, sys
work, out = sys.argv[1], sys.argv[2]

class Bits:
    def __init__(self, data):
        self.data, self.at = data, 0
    def read(self, count):
        value = 0
        for _ in range(count):
            byte = self.data[self.at // 8] if self.at // 8 < len(self.data) else 0
            value = value << 1 | (byte >> (7 - self.at % 8)) & 1
            self.at += 1
        return value

def huffman(lengths):
    """Codes of MAME's canonical kind: the longest first, smallest values."""
    first, start = {}, 0
    for length in range(32, 0, -1):
        first[length] = start
        start = (start + lengths.count(length)) // 2
    codes = {}
    for symbol, length in enumerate(lengths):
        if length:
            codes[(length, first[length])] = symbol
            first[length] += 1
    return codes

def decode(bits, codes):
    code = length = 0
    while (length, code) not in codes:
        code, length = code << 1 | bits.read(1), length + 1
    return codes[(length, code)]

def stored_hunks(path):
    """(type, offset, length) of each hunk that a compressed map stores."""
    data = open(path, "rb").read()
    logical = int.from_bytes(data[32:40], "big")
    map_at = int.from_bytes(data[40:48], "big")
    hunk_bytes = int.from_bytes(data[56:60], "big")
    count = (logical + hunk_bytes - 1) // hunk_bytes
    head = data[map_at:map_at + 16]
    cur = int.from_bytes(head[4:10], "big")
    length_bits, self_bits, parent_bits = head[12], head[13], head[14]
    bits = Bits(data[map_at + 16:])
    lengths = []
    while len(lengths) < 16:
        value = bits.read(4)
        if value != 1:
            lengths.append(value)
        else:
            value = bits.read(4)
            lengths += [1] if value == 1 else [value] * (bits.read(4) + 3)
    codes = huffman(lengths)
    types, last, repeats = [], 0, 0
    while len(types) < count:
        if repeats:
            repeats -= 1
        else:
            symbol = decode(bits, codes)
            if symbol == 7:
                repeats = decode(bits, codes) + 2
            elif symbol == 8:
                repeats = 18 + 16 * decode(bits, codes) + decode(bits, codes)
            else:
                last = symbol
        types.append(last)
    hunks = []
    for kind in types:
        if kind < 4:
            length = bits.read(length_bits)
            bits.read(16)
            hunks.append((kind, cur, length))
            cur += length
        elif kind == 4:
            bits.read(16)
            cur += hunk_bytes
        elif kind == 5:
            bits.read(self_bits)
        elif kind == 6:
            bits.read(parent_bits)
    return data, hunks

CODECS = ["zlib", "lzma", "huff", "flac", "zstd", "cdzl", "cdlz", "cdzs", "cdfl"]
for image, size in [("dvd-zlib", 1), ("dvd-lzma", 1), ("dvd-huff", 1), ("dvd-flac", 1),
                    ("cd-cdzl", 2), ("cd-cdlz", 2), ("cd-cdfl", 2)]:
    data, hunks = stored_hunks(os.path.join(work, image + ".chd"))
    codec = CODECS.index(data[16:20].decode())
    for n, (kind, offset, length) in enumerate(hunks[:3]):
        with open(os.path.join(out, "%s-%d" % (image, n)), "wb") as seed:
            seed.write(bytes([codec + 9 * size]) + data[offset:offset + length])
read = lambda name: open(os.path.join(work, name), "rb").read()
with open(os.path.join(out, "zstd"), "wb") as seed:
    seed.write(bytes([4 + 9 * 1]) + read("hunk.zst"))
sectors = read("sectors.zst")
with open(os.path.join(out, "cdzs"), "wb") as seed:
    seed.write(bytes([7 + 9 * 2, 0]) + len(sectors).to_bytes(2, "big") + sectors +
               read("subcodes.zst"))
PYTHON

#!/usr/bin/env python3
"""Makes files for the checksum tests, and their checksums as Python's own
zlib and hashlib compute them, in a folder: one line per file in
digests.txt, "name size crc32 md5 sha1".

The sizes are those where a mistake would show: nothing, a few bytes, one
byte with its high bit set, and sizes around the 256 KiB blocks that the
helper thread hashes (one short, exact, one over, several and a tail).
Usage: reference_digests.py FOLDER
"""
import hashlib
import os
import random
import sys
import zlib

BLOCK = 256 * 1024
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
generator = random.Random(1993)
files = {
    "empty": b"",
    "abc": b"abc",
    "high-byte": b"\xff",
    "block-less-one": generator.randbytes(BLOCK - 1),
    "block": generator.randbytes(BLOCK),
    "block-and-one": generator.randbytes(BLOCK + 1),
    "blocks-and-tail": generator.randbytes(5 * BLOCK + 4097),
}
lines = []
for name, data in files.items():
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)
    lines.append(" ".join([
        name,
        str(len(data)),
        "%08x" % zlib.crc32(data),
        hashlib.md5(data).hexdigest(),
        hashlib.sha1(data).hexdigest(),
    ]))
with open(os.path.join(folder, "digests.txt"), "w") as out:
    out.write("\n".join(lines) + "\n")

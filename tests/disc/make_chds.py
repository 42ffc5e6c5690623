#!/usr/bin/env python3
"""Makes CHD images with chdman (create, copy and addmeta only) for the tests
of the CHD reader, with the images they were made from beside them, in the
folder given:

  cd.cue, cd.bin      a raw Mode 1 track of 301 sectors whose EDC and parity
                      are right, an audio track whose 150-sector pregap is
                      in the BIN (INDEX 00), an audio track with a PREGAP
                      command; cd.chd of it with chdman's own codecs, and
                      cd-<codecs>.chd with codecs forced, cd-big.chd with
                      32-frame hunks, cd-none.chd uncompressed;
  mode2.cue, mode2.bin  raw Mode 2 sectors, Form 1 with right EDC and parity,
                      every fifth Form 2; mode2.chd;
  disc.iso            an ISO 9660 file system; iso.chd (createcd);
  fs.cue, fs.bin      disc.iso's file system in a raw Mode 1 track, then an
                      audio track with its pregap in the BIN; fs.chd;
  fs2.cue, fs2.bin    the same file system in raw Mode 2 Form 1; fs2.chd;
  gdfs.gdi            a GD-ROM: disc.iso at 0, audio at 450, and at 45000
                      the file system of tree-hd/ mastered to start there;
                      gdfs.chd; tree-cd/ is what disc.iso holds;
  gd.gdi              three tracks: data at 0, audio at 450 (little-endian,
                      as a GDI keeps it), data at 45000; gd.chd;
  dvd.iso             an ISO 9660 file system of 3 MiB with text, random,
                      zero and repeated blocks; dvd.chd (createraw with
                      4096-byte hunks and 2048-byte units, 'DVD ' metadata
                      added, then copied with chdman's own codecs),
                      dvd-<codec>.chd with one codec forced, dvd-none.chd
                      uncompressed, dvd-bare.chd without metadata;
  child.cue, child.bin  cd.bin with some sectors changed; child.chd made
                      with cd.chd as its parent, child-none.chd
                      uncompressed;
  hd.img, hd.chd      a hard disk (createhd);
  chtr.chd, chcd.chd  the frames of cd.bin's data track, uncompressed
                      (createraw), with the older CD metadata that chdman
                      no longer writes (addmeta): a CHTR text, a CHCD
                      binary entry;
  zstd-hunk(.zst)     4096 bytes of dvd.iso, and a Zstandard frame of them,
                      made by the zstd tool (chdman 0.251 makes none);
  cdzs-sectors.zst, cdzs-subcodes.zst  the two streams of a cdzs hunk: the
                      first 8 sectors of cd.bin with their sync and parity
                      left out, and 8 zero subcodes.
Usage: make_chds.py FOLDER
"""
import os
import random
import shutil
import subprocess
import sys

folder = sys.argv[1]
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
os.chdir(folder)
generator = random.Random(2448)

# The EDC: a CRC with the polynomial x^32+x^31+x^16+x^15+x^4+x^3+x+1,
# bit-reflected, from 0, stored least significant byte first.
EDC_TABLE = []
for value in range(256):
    for _ in range(8):
        value = (value >> 1) ^ (0xD8018001 if value & 1 else 0)
    EDC_TABLE.append(value)


def edc(data):
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ EDC_TABLE[(crc ^ byte) & 0xFF]
    return crc.to_bytes(4, "little")


# P and Q parity over GF(2^8) with x^8+x^4+x^3+x^2+1 and alpha = 2.
EXP = [0] * 512
LOG = [0] * 256
value = 1
for power in range(255):
    EXP[power] = EXP[power + 255] = value
    LOG[value] = power
    value = (value << 1) ^ (0x11D if value & 0x80 else 0)


def times(a, b):
    return 0 if a == 0 or b == 0 else EXP[LOG[a] + LOG[b]]


ONE_OVER_ALPHA_PLUS_ONE = EXP[255 - LOG[3]]


def parity(vector):
    """p0 and p1 of a vector d_0 .. d_n-1: with S0 the sum and S1 the sum
    of d_k * alpha^(n+1-k), p0 = (S0 + S1) / (alpha + 1), p1 = S0 + p0."""
    n = len(vector)
    s0 = s1 = 0
    for k, byte in enumerate(vector):
        s0 ^= byte
        s1 ^= times(byte, EXP[(n + 1 - k) % 255])
    p0 = times(s0 ^ s1, ONE_OVER_ALPHA_PLUS_ONE)
    return p0, s0 ^ p0


def write_parity(sector):
    """P, then Q, over the sector from byte 12 on (a bytearray of 2352)."""
    region = sector[12:]
    for j in range(86):
        p0, p1 = parity([region[j + 86 * k] for k in range(24)])
        sector[2076 + j] = p0
        sector[2076 + 86 + j] = p1
    region = sector[12:]
    for j in range(52):
        p0, p1 = parity([region[(86 * (j // 2) + (j % 2) + 88 * k) % 2236] for k in range(43)])
        sector[2248 + j] = p0
        sector[2248 + 52 + j] = p1


def bcd(number):
    return (number // 10) << 4 | number % 10


def header(address, mode):
    frames = address + 150
    return bytes([0] + [0xFF] * 10 + [0, bcd(frames // 4500), bcd(frames // 75 % 60),
                                      bcd(frames % 75), mode])


def mode1_sector(address, data):
    sector = bytearray(header(address, 1) + data.ljust(2048, b"\0")[:2048] + bytes(288))
    sector[2064:2068] = edc(sector[:2064])
    write_parity(sector)
    return bytes(sector)


def mode2_sector(address, data, form2):
    submode = 0x20 if form2 else 0x08
    subheader = bytes([1, 0, submode, 0] * 2)
    if form2:
        body = subheader + data.ljust(2324, b"\0")[:2324]
        return header(address, 2) + body + edc(body)
    body = subheader + data.ljust(2048, b"\0")[:2048]
    sector = bytearray(bytes(12) + bytes(4) + body + edc(body) + bytes(276))
    write_parity(sector)
    sector[:16] = header(address, 2)
    return bytes(sector)


def text_block(number, size=2048):
    line = ("block %d of a disc made for the tests of the CHD reader\n" % number).encode()
    return (line * (size // len(line) + 1))[:size]


def samples(count, seed):
    """Audio that changes slowly, as music does, so that FLAC can pack it."""
    out = bytearray()
    level = seed
    for i in range(count // 4):
        level = (level * 1103515245 + 12345) & 0x7FFFFFFF
        left = (i * 37 + (level >> 20) % 64) % 65536
        right = (i * 53 + seed) % 65536
        out += left.to_bytes(2, "little") + right.to_bytes(2, "little")
    return bytes(out)


def msf(frames):
    return "%02d:%02d:%02d" % (frames // 4500, frames // 75 % 60, frames % 75)


def run(*args):
    result = subprocess.run(["chdman", *args], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        sys.stderr.write(result.stdout.decode(errors="replace"))
        sys.exit("chdman %s failed" % " ".join(args))


def write(name, data):
    with open(name, "wb") as out:
        out.write(data.encode() if isinstance(data, str) else data)


# The CD: 301 data sectors, 150 + 301 audio sectors, then 77 after a pregap
# that is not in the BIN.
DATA_SECTORS, AUDIO_PREGAP, AUDIO_SECTORS, LAST_SECTORS = 301, 150, 301, 77


def cd_image(changed=()):
    data = b"".join(
        mode1_sector(address, text_block(address + (1000 if address in changed else 0)))
        for address in range(DATA_SECTORS))
    audio = samples((AUDIO_PREGAP + AUDIO_SECTORS) * 2352, 7)
    last = samples(LAST_SECTORS * 2352, 11)
    return data + audio + last


def cd_sheet(bin_name):
    return "\n".join([
        'FILE "%s" BINARY' % bin_name,
        "  TRACK 01 MODE1/2352",
        "    INDEX 01 00:00:00",
        "  TRACK 02 AUDIO",
        "    INDEX 00 " + msf(DATA_SECTORS),
        "    INDEX 01 " + msf(DATA_SECTORS + AUDIO_PREGAP),
        "  TRACK 03 AUDIO",
        "    PREGAP 00:02:00",
        "    INDEX 01 " + msf(DATA_SECTORS + AUDIO_PREGAP + AUDIO_SECTORS),
        "",
    ])


write("cd.bin", cd_image())
write("cd.cue", cd_sheet("cd.bin"))
run("createcd", "-i", "cd.cue", "-o", "cd.chd")
for codecs in ["cdzl", "cdlz", "cdfl"]:
    run("createcd", "-i", "cd.cue", "-o", "cd-%s.chd" % codecs, "-c", codecs)
run("createcd", "-i", "cd.cue", "-o", "cd-big.chd", "-hs", str(32 * 2448))
run("createcd", "-i", "cd.cue", "-o", "cd-none.chd", "-c", "none")

write("child.bin", cd_image(changed=range(100, 110)))
write("child.cue", cd_sheet("child.bin"))
run("createcd", "-i", "child.cue", "-o", "child.chd", "-op", "cd.chd")
run("createcd", "-i", "child.cue", "-o", "child-none.chd", "-op", "cd.chd", "-c", "none")

# Mode 2: Form 1 sectors, every fifth one Form 2.
write("mode2.bin", b"".join(
    mode2_sector(address, text_block(address, 2324), address % 5 == 4) for address in range(200)))
write("mode2.cue", 'FILE "mode2.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
run("createcd", "-i", "mode2.cue", "-o", "mode2.chd")

# File systems made by genisoimage.
os.makedirs("tree/docs")
write("tree/readme.txt", b"a disc made for the tests of the CHD reader\n")
write("tree/docs/blocks.txt", b"".join(text_block(n) for n in range(40)))
subprocess.run(["genisoimage", "-quiet", "-R", "-V", "MORVENKO", "-o", "disc.iso", "tree"],
               check=True)
run("createcd", "-i", "disc.iso", "-o", "iso.chd")
shutil.copytree("tree", "tree-cd")

# disc.iso's file system in raw sectors: a Mode 1 track followed by an audio
# track whose pregap is in the BIN (fs.chd), and Mode 2 Form 1 (fs2.chd).
disc_iso = open("disc.iso", "rb").read()
FS_SECTORS = len(disc_iso) // 2048
blocks = [disc_iso[n * 2048:(n + 1) * 2048] for n in range(FS_SECTORS)]
write("fs.bin", b"".join(mode1_sector(a, blocks[a]) for a in range(FS_SECTORS)) +
      samples(200 * 2352, 13))
write("fs.cue", "\n".join([
    'FILE "fs.bin" BINARY', "  TRACK 01 MODE1/2352", "    INDEX 01 00:00:00",
    "  TRACK 02 AUDIO", "    INDEX 00 " + msf(FS_SECTORS), "    INDEX 01 " + msf(FS_SECTORS + 150),
    ""]))
run("createcd", "-i", "fs.cue", "-o", "fs.chd")
write("fs2.bin", b"".join(mode2_sector(a, blocks[a], False) for a in range(FS_SECTORS)))
write("fs2.cue", 'FILE "fs2.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
run("createcd", "-i", "fs2.cue", "-o", "fs2.chd")

# A DVD's worth of kinds of blocks: text, random (stored as they are),
# zeros and repeats of earlier hunks (which the map refers back to).
filler = bytearray()
for block in range(1200):
    kind = block % 6
    if kind in (0, 1):
        filler += text_block(block)
    elif kind == 2:
        filler += generator.randbytes(2048)
    elif kind == 3:
        filler += bytes(2048)
    else:
        filler += samples(2048, block)
for repeat in range(30):
    filler += filler[4096 * repeat:4096 * (repeat + 1)]
write("tree/docs/filler.bin", bytes(filler))
subprocess.run(["genisoimage", "-quiet", "-R", "-V", "MORVENKO_DVD", "-o", "dvd.iso", "tree"],
               check=True)
write("dvd-meta", b"\0")
run("createraw", "-i", "dvd.iso", "-o", "dvd-none.chd", "-hs", "4096", "-us", "2048", "-c", "none")
run("addmeta", "-i", "dvd-none.chd", "-t", "DVD ", "-vf", "dvd-meta")
run("copy", "-i", "dvd-none.chd", "-o", "dvd.chd")
for codec in ["zlib", "lzma", "huff", "flac"]:
    run("copy", "-i", "dvd-none.chd", "-o", "dvd-%s.chd" % codec, "-c", codec)
run("createraw", "-i", "dvd.iso", "-o", "dvd-bare.chd", "-hs", "4096", "-us", "2048")

# A GD-ROM: data at 0, audio at 450, the high-density area's data at 45000.
write("gd-1.bin", b"".join(mode1_sector(a, text_block(a)) for a in range(300)))
write("gd-2.raw", samples(100 * 2352, 3))
write("gd-3.bin", b"".join(mode1_sector(a, text_block(a)) for a in range(45000, 45200)))
write("gd.gdi", "3\n1 0 4 2352 gd-1.bin 0\n2 450 0 2352 gd-2.raw 0\n"
      "3 45000 4 2352 gd-3.bin 0\n")
run("createcd", "-i", "gd.gdi", "-o", "gd.chd")

# A GD-ROM as it is made: a small file system at 0 (disc.iso), and the
# high-density area's own, whose addresses count from 45000.
os.makedirs("tree-hd/data")
write("tree-hd/1ST_READ.BIN", generator.randbytes(150000))
write("tree-hd/data/text.txt", b"".join(text_block(n) for n in range(30)))
subprocess.run(["genisoimage", "-quiet", "-R", "-V", "MORVENKO_GD", "-C", "0,45000", "-o",
                "gdfs-hd.iso", "tree-hd"], check=True, stderr=subprocess.DEVNULL)
hd_iso = open("gdfs-hd.iso", "rb").read()
write("gdfs-1.bin", b"".join(mode1_sector(a, blocks[a]) for a in range(FS_SECTORS)))
write("gdfs-2.raw", samples(100 * 2352, 5))
write("gdfs-3.bin", b"".join(mode1_sector(45000 + n, hd_iso[n * 2048:(n + 1) * 2048])
                             for n in range(len(hd_iso) // 2048)))
write("gdfs.gdi", "3\n1 0 4 2352 gdfs-1.bin 0\n2 450 0 2352 gdfs-2.raw 0\n"
      "3 45000 4 2352 gdfs-3.bin 0\n")
run("createcd", "-i", "gdfs.gdi", "-o", "gdfs.chd")

write("hd.img", b"".join(text_block(n, 512) for n in range(128)))
run("createhd", "-i", "hd.img", "-o", "hd.chd", "-chs", "4,2,16")

# Older CD metadata on the frames of the data track, padded to 4.
data_track = open("cd.bin", "rb").read()[:DATA_SECTORS * 2352]
write("frames.raw", b"".join(data_track[n * 2352:(n + 1) * 2352] + bytes(96)
                             for n in range(DATA_SECTORS)) + bytes(3 * 2448))
for tag in ["CHTR", "CHCD"]:
    chd = tag.lower() + ".chd"
    run("createraw", "-i", "frames.raw", "-o", chd, "-hs", "19584", "-us", "2448", "-c", "none")
    if tag == "CHTR":
        run("addmeta", "-i", chd, "-t", tag,
            "-vt", "TRACK:1 TYPE:MODE1_RAW SUBTYPE:NONE FRAMES:%d" % DATA_SECTORS)
    else:
        # The track count, then 99 records: type (1, MODE1_RAW), subtype,
        # data bytes, subcode bytes, frames, padding frames.
        words = [1, 1, 2, 2352, 0, DATA_SECTORS, 3] + [0] * (98 * 6)
        write("chcd.bin", b"".join(word.to_bytes(4, "big") for word in words))
        run("addmeta", "-i", chd, "-t", tag, "-vf", "chcd.bin")

iso = open("dvd.iso", "rb").read()
write("zstd-hunk", iso[32768:32768 + 4096])
bin_sectors = open("cd.bin", "rb").read()[:8 * 2352]
write("cdzs-sectors", b"".join(bytes(12) + bin_sectors[n * 2352 + 12:n * 2352 + 2076] + bytes(276)
                               for n in range(8)))
write("cdzs-subcodes", bytes(8 * 96))
for name in ["zstd-hunk", "cdzs-sectors", "cdzs-subcodes"]:
    subprocess.run(["zstd", "-q", "-f", "-19", name, "-o", name + ".zst"], check=True)

print("CHD images made in", folder)

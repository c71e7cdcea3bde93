#!/usr/bin/python3
# Writes the ZIP fixtures of the reader's tests into the folder given as the only argument.
import os, struct, sys, time, zipfile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

def info(name, date=(2019, 5, 17, 10, 20, 30), attr=None):
    zi = zipfile.ZipInfo(name, date)
    zi.compress_type = zipfile.ZIP_DEFLATED
    if attr is not None:
        zi.external_attr = attr
    return zi

# A partner package that tries to leave its folder.
with zipfile.ZipFile(os.path.join(out, "escape.zip"), "w") as z:
    z.writestr(info("../../evil.txt"), b"evil\n")
    z.writestr(info("/abs/file.txt"), b"absolute\n" * 100)
    z.writestr(info("a/b/c.txt"), b"nested\n")
    z.writestr(info("dir/", attr=(0o40755 << 16) | 0x10), b"")
    z.writestr(info("caf\u00e9.txt"), "caf\u00e9".encode())
    stored = info("stored.bin")
    stored.compress_type = zipfile.ZIP_STORED
    z.writestr(stored, bytes(range(256)) * 70)

# Names that the reader cleans but unzip treats differently on Linux.
with zipfile.ZipFile(os.path.join(out, "drive.zip"), "w") as z:
    z.writestr(info("C:\\dir\\..\\x.txt"), b"x\n")

# A stub before the archive and a 2000-byte comment after it.
with zipfile.ZipFile(os.path.join(out, "plain.zip"), "w") as z:
    z.writestr(info("hello.txt"), b"hello\n")
    z.comment = b"c" * 2000
with open(os.path.join(out, "plain.zip"), "rb") as f:
    body = f.read()
with open(os.path.join(out, "stub.zip"), "wb") as f:
    f.write(b"MZ" + b"\0" * 510 + body)

# A stored entry whose data no longer matches its CRC-32.
with zipfile.ZipFile(os.path.join(out, "badcrc.zip"), "w") as z:
    zi = info("bad.txt")
    zi.compress_type = zipfile.ZIP_STORED
    z.writestr(zi, b"good data here\n")
data = bytearray(open(os.path.join(out, "badcrc.zip"), "rb").read())
at = data.find(b"good data")
data[at] = ord("G")
open(os.path.join(out, "badcrc.zip"), "wb").write(bytes(data))

# An entry with an extended timestamp (UT) of 2001-09-09 01:46:40 UTC, and a read-only entry.
with zipfile.ZipFile(os.path.join(out, "times.zip"), "w") as z:
    zi = info("stamped.txt")
    zi.extra = struct.pack("<HHBi", 0x5455, 5, 1, 1000000000)
    z.writestr(zi, b"stamped\n")
    z.writestr(info("locked.txt", attr=(0o100444 << 16)), b"locked\n")

# Entries whose records lie about their size: 16 MiB of zeros declared as 10 bytes (a reader that
# trusts the data writes it all), and 10 bytes declared as 1000.
def lying_size(path, name, data, declared):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(info(name), data)
    raw = bytearray(open(path, "rb").read())
    local = raw.find(b"PK\x03\x04")
    central = raw.find(b"PK\x01\x02")
    struct.pack_into("<I", raw, local + 22, declared)
    struct.pack_into("<I", raw, central + 24, declared)
    open(path, "wb").write(bytes(raw))

lying_size(os.path.join(out, "longer.zip"), "bomb.bin", bytes(16 << 20), 10)
lying_size(os.path.join(out, "shorter.zip"), "short.txt", b"0123456789", 1000)

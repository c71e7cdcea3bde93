#!/usr/bin/env python3
"""Decodes a settings record as the stand-in converter received it (the record's 10,152 bytes,
then per string object its offset, its length and its UTF-16LE units) and prints one
"name=value" line per field, read at the record's fixed offsets."""
import struct
import sys

SIZE = 10152
TEXTS = [("source", 0, 260), ("output", 520, 260), ("plugin", 2080, 260), ("culture", 3120, 260),
         ("token", 4504, 260), ("title", 5540, 200), ("subject", 5940, 200), ("author", 6340, 100),
         ("keywords", 6540, 500), ("producer", 7540, 200), ("creator", 7940, 200), ("comments", 8344, 500),
         ("company", 9344, 200), ("category", 9744, 100), ("manager", 9944, 100)]
ZEROED = [(1040, 520), (1560, 520), (2600, 520), (3640, 8), (3784, 4), (3864, 4), (3868, 520), (4404, 24),
          (5028, 512), (10144, 8)]


def text(data, offset, units):
    raw = data[offset:offset + 2 * units]
    value = raw.decode("utf-16-le")
    return value.split("\0", 1)[0]


def main(path):
    data = open(path, "rb").read()
    print("size_at_least=%d" % (len(data) >= SIZE))
    for name, offset, units in TEXTS:
        print("%s=%s" % (name, text(data, offset, units)))
    print("flags=%d" % struct.unpack_from("<I", data, 3648))
    print("ranges=%s" % ",".join(str(v) for v in struct.unpack_from("<5i", data, 3688)))
    print("values4388=%s" % ",".join(str(v) for v in struct.unpack_from("<4i", data, 4388)))
    print("kind=%d" % struct.unpack_from("<i", data, 5024))
    print("pdfa=%d" % struct.unpack_from("<i", data, 8340))
    print("zeroed=%d" % all(data[o:o + n] == bytes(n) for o, n in ZEROED))
    at = SIZE
    names = {3744: "heading", 3824: "text3824", 4464: "userid"}
    while at + 8 <= len(data):
        offset, length = struct.unpack_from("<II", data, at)
        at += 8
        print("%s=%s" % (names.get(offset, "string%d" % offset), data[at:at + 2 * length].decode("utf-16-le")))
        at += 2 * length


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/python3
"""Fixture fonts for the scanned-face tests, and fontTools' reading of every face in a folder.

make_scanned_fixtures.py build FOLDER SANS SANS_BOLD SANS_MONO
    writes FOLDER/three.ttc (a collection of the three TrueType files) and FOLDER/names.ttf
    (a two-glyph font whose name table has a Macintosh Japanese record, a full-name record and
    no code-page field in its version-0 OS/2 table; its only charmap is Shift-JIS).
make_scanned_fixtures.py many SOURCE COUNT OUT
    writes a collection of COUNT faces that are all SOURCE (a TrueType file): one table
    directory per face, all over one copy of its tables.
make_scanned_fixtures.py read FOLDER
    prints one line per face of every .ttf/.otf/.ttc file in FOLDER, tab-separated:
    file size, face offset, family (Macintosh name 1, with name 2 appended unless Regular),
    code-page bits (the mapper's bits of OS/2 ulCodePageRange1, or "-" without the field),
    fixed pitch, bold, italic, and the names of ids 1 and 6 (UTF-8, joined by 0x1F).
"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def build(folder, sans, bold, mono):
    collection = TTCollection()
    collection.fonts = [TTFont(path) for path in (sans, bold, mono)]
    collection.save(os.path.join(folder, "three.ttc"))

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({0x41: "A"})
    pen = TTGlyphPen(None)
    pen.moveTo((100, 0))
    pen.lineTo((500, 700))
    pen.lineTo((900, 0))
    pen.closePath()
    glyph = pen.glyph()
    fb.setupGlyf({".notdef": glyph, "A": glyph})
    fb.setupHorizontalMetrics({".notdef": (1000, 100), "A": (1000, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2(version=0)
    fb.setupPost()
    fb.setupNameTable({}, mac=False, windows=False)
    name = fb.font["name"]
    name.setName("Scan Names", 1, 1, 0, 0)
    name.setName("Regular", 2, 1, 0, 0)
    name.setName("\u660e\u671d\u30c6\u30b9\u30c8", 1, 1, 1, 11)  # Macintosh Japanese
    name.setName("Ignored Full Name", 4, 3, 1, 0x409)
    name.setName("ScanNames-Regular", 6, 3, 1, 0x409)
    sjis = cmap_format_4(4)
    sjis.platformID, sjis.platEncID, sjis.language = 3, 2, 0
    sjis.cmap = {0x41: "A"}
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = [sjis]
    fb.font["cmap"] = cmap
    fb.save(os.path.join(folder, "names.ttf"))


def many(source, count, out):
    data = open(source, "rb").read()
    tables = struct.unpack(">H", data[4:6])[0]
    directory = 12 + 16 * tables
    header = 12 + 4 * count
    start = header + count * directory  # where the tables of the source begin
    shift = start - directory
    block = data[:12]
    for index in range(tables):
        tag, checksum, offset, length = struct.unpack(">4sIII", data[12 + 16 * index:28 + 16 * index])
        block += struct.pack(">4sIII", tag, checksum, offset + shift, length)
    offsets = [header + index * directory for index in range(count)]
    with open(out, "wb") as handle:
        handle.write(b"ttcf" + struct.pack(">II", 0x10000, count) + struct.pack(">%dI" % count, *offsets))
        handle.write(block * count)
        handle.write(data[directory:])


KEPT = 0x2 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x10000 | 0x20000 | 0x40000 | 0x100000 | 0x80000000


def mapper_bits(range1):
    bits = range1 & KEPT
    if range1 & (0x80000 | 0x200000):
        bits |= 0x80000
    return bits or 0x200000


def mac_name(font, name_id):
    for record in font["name"].names:
        if record.nameID == name_id and record.platformID == 1 and record.platEncID == 0:
            return record.toUnicode()
    return ""


def describe(path, size, offset, font):
    family = mac_name(font, 1) or "Untitled"
    style = mac_name(font, 2)
    if style and style != "Regular":
        family += " " + style
    os2 = font["OS/2"] if "OS/2" in font else None
    bits = "-"
    if os2 is not None and os2.version >= 1:
        bits = str(mapper_bits(os2.ulCodePageRange1))
    selection = os2.fsSelection if os2 is not None else 0
    mac_style = font["head"].macStyle
    bold = 1 if (selection & 32 or mac_style & 1) else 0
    italic = 1 if (selection & (1 | 512) or mac_style & 2) else 0
    names = []
    for record in font["name"].names:
        if record.nameID in (1, 6):
            text = record.toUnicode()
            if text and text not in names:
                names.append(text)
    fixed = 1 if font["post"].isFixedPitch else 0
    print("\t".join([str(size), str(offset), family, bits, str(fixed), str(bold), str(italic),
                     "\x1f".join(names)]))


def read(folder):
    for file in sorted(os.listdir(folder)):
        path = os.path.join(folder, file)
        if not file.endswith((".ttf", ".otf", ".ttc")):
            continue
        size = os.path.getsize(path)
        with open(path, "rb") as handle:
            head = handle.read(12)
            if head[:4] == b"ttcf":
                count = struct.unpack(">I", head[8:12])[0]
                offsets = struct.unpack(">%dI" % count, handle.read(4 * count))
                for index, offset in enumerate(offsets):
                    describe(path, size, offset, TTFont(path, fontNumber=index))
            else:
                describe(path, size, 0, TTFont(path))


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    if sys.argv[1] == "build":
        build(*sys.argv[2:6])
    elif sys.argv[1] == "many":
        many(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        read(sys.argv[2])

#!/usr/bin/env python3
"""Writes workbooks Excel refuses or repairs into the folder given: make_damaged_workbooks.py DIR.
not-a-workbook.xlsx  text bytes under a workbook's name
truncated.xlsx       the sample package cut to half its length (no central directory)
truncated.xls        a LibreOffice .xls cut to half its length
corrupt.xlsx         the sample package with the compressed data of its sheets overwritten
encrypted.xlsx       a compound file holding EncryptionInfo and EncryptedPackage, as Office writes a
                     package encrypted with a password to open
encrypted.xls        a compound file whose BIFF8 workbook stream carries FILEPASS after its BOF
malformed-sheet.xlsx 155 rows of text whose sheet XML breaks at row 103 (an unclosed cell)"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../scripts"))
import make_sample_workbook  # noqa: E402

END, FREE, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD


def compound_file(streams):
    """A version 3 compound file (512-byte sectors) with the given streams, each padded to 4096
    bytes or more so that it lives in regular sectors: one FAT sector, one directory sector."""
    assert len(streams) <= 3
    data, fat, directory = b"", [FATSECT, END], []
    next_sector = 2
    for name, body in streams:
        body = body.ljust(max(4096, len(body)), b"\0")
        body += b"\0" * (-len(body) % 512)
        count = len(body) // 512
        fat += [next_sector + i + 1 for i in range(count - 1)] + [END]
        directory.append((name, 2, next_sector, len(body)))
        next_sector += count
        data += body
    assert len(fat) <= 128
    fat += [FREE] * (128 - len(fat))

    def entry(name, kind, start, size, child=FREE, right=FREE):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", FREE, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IQ", start, size))

    entries = entry("Root Entry", 5, END, 0, child=1)
    for i, (name, kind, start, size) in enumerate(directory, 1):
        entries += entry(name, kind, start, size, right=i + 1 if i < len(directory) else FREE)
    entries = entries.ljust(512, b"\0")
    header = (bytes([0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1]) + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, END, 0, END, 0) +
              struct.pack("<I", 0) + struct.pack("<I", FREE) * 108)
    assert len(header) == 512
    return header + struct.pack("<128I", *fat) + entries + data


def record(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)  # noqa: E731
    with open(path("not-a-workbook.xlsx"), "w") as f:
        f.write("Item,Amount\nRent,1200\n" * 20)

    make_sample_workbook.write(path("sample.xlsx"), make_sample_workbook.SHEETS)
    make_sample_workbook.write(path("sample.xls"), make_sample_workbook.SHEETS)
    data = bytearray(open(path("sample.xlsx"), "rb").read())
    with zipfile.ZipFile(path("sample.xlsx")) as z:
        for item in z.infolist():
            if item.filename.startswith("xl/worksheets/"):
                start = item.header_offset + 30 + len(item.filename.encode()) + len(item.extra)
                data[start:start + item.compress_size] = bytes(b ^ 0x5A for b in data[start:start + item.compress_size])
    open(path("corrupt.xlsx"), "wb").write(bytes(data))
    for source, target in (("sample.xlsx", "truncated.xlsx"), ("sample.xls", "truncated.xls")):
        data = open(path(source), "rb").read()
        open(path(target), "wb").write(data[:len(data) // 2])
        os.remove(path(source))

    info = struct.pack("<HHI", 4, 4, 0x40) + b"<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\"/>"
    package = struct.pack("<Q", 5000) + os.urandom(5008)
    open(path("encrypted.xlsx"), "wb").write(compound_file([("EncryptionInfo", info), ("EncryptedPackage", package)]))

    bof = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x1F3C, 0x07CD, 0x000100C1, 0x00000406))
    filepass = record(0x002F, struct.pack("<HHH", 1, 1, 1) + os.urandom(48))
    open(path("encrypted.xls"), "wb").write(compound_file([("Workbook", bof + filepass + os.urandom(2000))]))

    rows = [("A%d" % n, "Line %d of the notes" % n) for n in range(1, 156)]
    make_sample_workbook.main(path("malformed-sheet.xlsx"), [("Notes", rows)])
    with zipfile.ZipFile(path("malformed-sheet.xlsx")) as z:
        items = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path("malformed-sheet.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for item, data in items:
            if item.filename == "xl/worksheets/sheet1.xml":
                data = data.replace(b'<row r="103"><c r="A103" t="s"><v>102</v></c>',
                                    b'<row r="103"><c r="A103" t="s"><v>102</v>', 1)
            z.writestr(item, data)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_damaged_workbooks.py DIR")
    main(sys.argv[1])

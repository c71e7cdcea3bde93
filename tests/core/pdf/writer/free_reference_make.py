#!/usr/bin/env python3
"""Writes free_reference.pdf into a folder: a one-page file with a cross-reference stream that
marks objects 6 and 12 free while the catalog, the page's resources and the document
information name them, beside references to object 40, past the table's /Size. Object 12 lies
above every object in use, so a table written for the objects in use alone does not reach it.
The referring objects are both plain (copied as bytes by a full save) and a member of an object
stream (object 8, a font dictionary naming 12 as its widths).
  free_reference_make.py <folder>        writes the file, prints its name
  free_reference_make.py refs <file>     prints the numbers of the references in a file's bytes
                                         and in its Flate streams (object streams among them)
"""
import re
import sys
import zlib


def references(path):
    data = open(path, "rb").read()
    texts = [data]
    for match in re.finditer(rb"stream\r?\n", data):
        try:
            texts.append(zlib.decompressobj().decompress(data[match.end():]))
        except zlib.error:
            pass
    numbers = set()
    for text in texts:
        numbers.update(int(m.group(1)) for m in re.finditer(rb"(?<![0-9.])([0-9]+)\s+[0-9]+\s+R(?![A-Za-z])", text))
    print(" ".join(str(n) for n in sorted(numbers)))


def main(folder):
    content = b"BT /F1 24 Tf 72 700 Td (Free) Tj ET"
    plain = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Extra 6 0 R /Outlines 12 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
           b"/Resources << /Font << /F1 8 0 R >> /XObject << /Gone 12 0 R /Never 40 0 R >> >> >>",
        4: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        5: b"<< /Title 12 0 R /Author 40 0 R /Producer (free_reference_make.py) >>",
    }
    members = {8: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Widths 12 0 R /Missing 40 0 R >>"}
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    entries = {}
    for num in sorted(plain):
        entries[num] = (1, len(out), 0)
        out += b"%d 0 obj\n" % num + plain[num] + b"\nendobj\n"
    # Object stream 7 holds object 8.
    body = members[8]
    header = b"8 0 "
    data = header + body
    entries[7] = (1, len(out), 0)
    out += (b"7 0 obj\n<< /Type /ObjStm /N 1 /First %d /Length %d >>\nstream\n" % (len(header), len(data)) +
            data + b"\nendstream\nendobj\n")
    entries[8] = (2, 7, 0)
    size = 13
    xref_num = 9
    entries[xref_num] = (1, len(out), 0)
    rows = b""
    for num in range(size):
        kind, field2, field3 = entries.get(num, (0, 0, 0 if num else 65535))
        rows += bytes([kind]) + field2.to_bytes(4, "big") + field3.to_bytes(2, "big")
    packed = zlib.compress(rows)
    xref_at = len(out)
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 1 0 R /Info 5 0 R /Filter /FlateDecode /Length %d >>\n"
            b"stream\n" % (xref_num, size, len(packed)) + packed + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    with open(folder + "/free_reference.pdf", "wb") as f:
        f.write(out)
    print("free_reference.pdf")


if __name__ == "__main__":
    if sys.argv[1] == "refs":
        references(sys.argv[2])
    else:
        main(sys.argv[1])

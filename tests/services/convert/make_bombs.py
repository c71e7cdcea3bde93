#!/usr/bin/python3
"""Writes the oversized inputs of the post-processing bounds test into a folder:

  inflate8.pdf   one page whose Contents names one 1 GiB Flate stream of zeros eight times
  inflate1.pdf   one page whose Contents is that stream once
  flat.pdf       a million pages in one flat Kids array (as LibreOffice writes its page trees),
                 all sharing one content stream with marked content

The 1 GiB stream is about 1 MB on disk and is made without compressing a gigabyte: after a full
flush the compressor starts afresh, so every MiB of zeros compresses to the same bytes, and the
Adler-32 of n zeros is (n mod 65521) << 16 | 1.

Usage: make_bombs.py <folder> inflate       inflate8.pdf and inflate1.pdf
       make_bombs.py <folder> flat <pages>  flat.pdf with that many pages
"""
import sys
import zlib

MIB = 1 << 20


def zero_stream(size_mib):
    raw = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk = raw.compress(bytes(MIB)) + raw.flush(zlib.Z_FULL_FLUSH)
    last = zlib.compressobj(9, zlib.DEFLATED, -15).flush(zlib.Z_FINISH)
    adler = ((size_mib * MIB) % 65521) << 16 | 1
    return b"\x78\xda" + chunk * size_mib + last + adler.to_bytes(4, "big")


def write_pdf(path, objects):
    """objects: list of (number, bytes) in any order; numbers need not be contiguous."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    lines = [b"0000000000 65535 f \n"] * size
    for number, offset in offsets.items():
        lines[number] = b"%010d 00000 n \n" % offset
    out += b"xref\n0 %d\n" % size + b"".join(lines)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def inflating(path, times):
    contents = b"4 0 R" if times == 1 else b"[" + b" ".join([b"4 0 R"] * times) + b"]"
    write_pdf(path, [
        (1, b"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>"),
        (2, b"<< /Type /Pages /Count 1 /Kids [3 0 R] >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + contents + b" >>"),
        (4, stream(zero_stream(1024), b"/Filter /FlateDecode ")),
    ])


def flat(path, pages):
    first = 10
    kids = b" ".join(b"%d 0 R" % (first + i) for i in range(pages))
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"
    objects = [
        (1, b"<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>"),
        (2, b"<< /Type /Pages /Count %d /Kids [" % pages + kids + b"] >>"),
        (4, stream(b"/Artifact BMC 0 0 m 10 10 l S EMC /P <</MCID 0>> BDC BT /F1 9 Tf (cell) Tj ET EMC")),
    ]
    objects += [(first + i, page) for i in range(pages)]
    write_pdf(path, objects)


if __name__ == "__main__":
    folder, what = sys.argv[1], sys.argv[2]
    if what == "inflate":
        inflating(folder + "/inflate8.pdf", 8)
        inflating(folder + "/inflate1.pdf", 1)
    else:
        flat(folder + "/flat.pdf", int(sys.argv[3]))

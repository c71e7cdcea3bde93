#!/usr/bin/env python3
"""Writes a one-page file whose page names "/Extra N 0 R" and whose object N, the string (far),
is the only object above 3: a table of two subsections, "0 4" and "N 1", and /Size N+1.
  sparse_numbers_make.py <file> <N>
"""
import sys


def main(path, far):
    objects = [
        (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
        (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
        (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Extra %d 0 R >>" % far),
        (far, b"(far)"),
    ]
    out = b"%PDF-1.4\n"
    offsets = {}
    for num, body in objects:
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 4\n0000000000 65535 f \n"
    for num in (1, 2, 3):
        out += b"%010d 00000 n \n" % offsets[num]
    out += b"%d 1\n%010d 00000 n \n" % (far, offsets[far])
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (far + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]))

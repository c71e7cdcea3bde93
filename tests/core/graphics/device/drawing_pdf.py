#!/usr/bin/python3
"""Writes a one-page PDF whose content stream is the given drawing, for mutool draw to render.

The drawings use only path, clip, colour and line-style operators, which the test replays through
the device driver with the same page matrix.

usage: drawing_pdf.py out.pdf page_width page_height content.txt
"""
import sys

out, width, height, content_file = sys.argv[1:5]
content = open(content_file, "rb").read()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << >> /Contents 4 0 R >>"
     % (width, height)).encode(),
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
]
body = b"%PDF-1.4\n"
offsets = []
for number, obj in enumerate(objects, 1):
    offsets.append(len(body))
    body += b"%d 0 obj\n" % number + obj + b"\nendobj\n"
xref = len(body)
body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
for offset in offsets:
    body += b"%010d 00000 n \n" % offset
body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(out, "wb").write(body)

#!/usr/bin/python3
"""Writes a one-page PDF that draws a raw RGB image under a cm matrix, for mutool draw to render.

usage: rotated_image_pdf.py out.pdf page_width page_height image_width image_height pixels.rgb a b c d e f
"""
import sys

out, pw, ph, iw, ih, pixels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
cm = " ".join(sys.argv[7:13])
data = open(pixels, "rb").read()
content = ("q %s cm /Im0 Do Q" % cm).encode()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Resources << /XObject << /Im0 5 0 R >> >> "
     "/Contents 4 0 R >>" % (pw, ph)).encode(),
    b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    ("<< /Type /XObject /Subtype /Image /Width %s /Height %s /ColorSpace /DeviceRGB /BitsPerComponent 8 "
     "/Interpolate true /Length %d >>\nstream\n" % (iw, ih, len(data))).encode() + data + b"\nendstream",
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

#!/usr/bin/python3
"""Writes a one-page PDF that draws a raw RGB image under a cm matrix, for mutool draw to render.

usage: rotated_image_pdf.py out.pdf page_width page_height image_width image_height pixels.rgb a b c d e f
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from one_page_pdf import write_one_page_pdf  # noqa: E402

out, pw, ph, iw, ih, pixels = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
cm = " ".join(sys.argv[7:13])
data = open(pixels, "rb").read()
image = ("<< /Type /XObject /Subtype /Image /Width %s /Height %s /ColorSpace /DeviceRGB /BitsPerComponent 8 "
         "/Interpolate true /Length %d >>\nstream\n" % (iw, ih, len(data))).encode() + data + b"\nendstream"
write_one_page_pdf(out, pw, ph, ("q %s cm /Im0 Do Q" % cm).encode(), b"<< /XObject << /Im0 5 0 R >> >>", [image])

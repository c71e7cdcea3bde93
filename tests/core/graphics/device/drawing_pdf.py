#!/usr/bin/python3
"""Writes a one-page PDF whose content stream is the given drawing, for mutool draw to render.

The drawings use only path, clip, colour and line-style operators, which the test replays through
the device driver with the same page matrix.

usage: drawing_pdf.py out.pdf page_width page_height content.txt
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from one_page_pdf import write_one_page_pdf  # noqa: E402

out, width, height, content_file = sys.argv[1:5]
with open(content_file, "rb") as f:
    write_one_page_pdf(out, width, height, f.read())

#!/usr/bin/env python3
"""Compares two pages rendered by pdftoppm (PPM or PGM files).

Regenerated content writes its numbers with at most six decimals (three above 10), so a position
can move by a thousandth of a point. Where it lies on a pixel boundary, poppler (which snaps glyph
origins to whole pixels) then draws a glyph or a whole line one pixel away, antialiases a glyph
edge in other shades, or spreads a thin line lying on a pixel boundary over two pixels. The
pages count as equal when their sizes match and every pixel of each page finds a pixel of the
other, at most one pixel away in each direction, that differs by no more than MAX_DIFF in any
channel; at most MAX_SHARE of the pixels, or MAX_PIXELS on a small page, may find none.

usage: compare_renders.py a.ppm b.ppm   exit 0 equal, 1 different (the figures on stdout)
"""
import sys

import numpy
from PIL import Image

MAX_DIFF = 64
MAX_SHARE = 0.0005
MAX_PIXELS = 50


def main():
    a = numpy.asarray(Image.open(sys.argv[1]), dtype=numpy.int16)
    b = numpy.asarray(Image.open(sys.argv[2]), dtype=numpy.int16)
    if a.shape != b.shape:
        print(f"sizes differ: {a.shape} and {b.shape}")
        return 1
    if a.ndim == 2:
        a = a[:, :, None]
        b = b[:, :, None]
    direct = numpy.abs(a - b).max(axis=2)
    unmatched = numpy.logical_or(nearest_miss(a, b), nearest_miss(b, a))
    far = int(unmatched.sum())
    share = far / direct.size
    print(f"max difference {int(direct.max())}, {far} pixels without a match within one pixel ({share:.5%})")
    return 0 if share <= MAX_SHARE or far <= MAX_PIXELS else 1


def nearest_miss(a, b):
    """Pixels of a that no pixel of b within one pixel matches."""
    height, width = a.shape[:2]
    padded = numpy.pad(b, ((1, 1), (1, 1), (0, 0)), mode="edge")
    best = None
    for dy in (0, 1, 2):
        for dx in (0, 1, 2):
            diff = numpy.abs(a - padded[dy:dy + height, dx:dx + width]).max(axis=2)
            best = diff if best is None else numpy.minimum(best, diff)
    return best > MAX_DIFF


if __name__ == "__main__":
    sys.exit(main())

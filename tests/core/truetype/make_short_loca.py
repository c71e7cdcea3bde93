#!/usr/bin/python3
"""Writes OUT: DejaVu Sans cut to its first glyphs that fit a short loca when packed with 2-byte
padding (glyf just under 0x1FFFE bytes), so that the same glyphs padded to 4 bytes reach past
what a short loca can address."""
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

font = TTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
glyf = font["glyf"]
total, names = 0, []
for name in font.getGlyphOrder():
    data = glyf[name].compile(glyf)
    size = len(data) + (len(data) & 1)
    if total + size > 126900:
        break
    total += size
    names.append(name)
options = subset.Options()
options.layout_closure = False
options.notdef_outline = True
options.drop_tables += ["GSUB", "GPOS", "GDEF", "kern", "FFTM"]
subsetter = subset.Subsetter(options)
subsetter.populate(glyphs=names)
subsetter.subset(font)
font["glyf"].padding = 2
font.save(sys.argv[1])
check = TTFont(sys.argv[1])
print("short" if check["head"].indexToLocFormat == 0 and check.reader.tables["glyf"].length > 0x1F000 else "long")

# Writes a symbol TrueType font for the glyph-map tests: Liberation Sans with its charmaps
# replaced by one (3, 0) charmap, the way symbol fonts made for Windows place their codes.
#   make_symbol_font.py SOURCE.ttf OUT.ttf
# Most codes c sit at U+F000 + c; some sit where only a later try finds them, and one code sits
# both at itself and at U+F000 + c with different glyphs, to show which try wins:
#   0x42 at U+F142 (B), 0x43 at U+F243 (C), 0x44 at U+0044 (D), 0x45 at U+0045 (X) and U+F045 (E).
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4

source, out = sys.argv[1], sys.argv[2]
font = TTFont(source)
unicode_names = font.getBestCmap()
mapping = {0xF000 + c: unicode_names[c] for c in range(0x20, 0x7F) if c in unicode_names}
for c in (0x42, 0x43, 0x44):
    del mapping[0xF000 + c]
mapping[0xF142] = "B"
mapping[0xF243] = "C"
mapping[0x0044] = "D"
mapping[0x0045] = "X"
table = cmap_format_4(4)
table.platformID = 3
table.platEncID = 0
table.language = 0
table.cmap = mapping
font["cmap"].tables = [table]
font.save(out)

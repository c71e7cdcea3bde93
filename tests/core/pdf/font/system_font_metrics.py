# The metrics GDI gives a font asked for at height -1000 (thousandths of the em), read by
# fontTools from the font program: used as the oracle of the outline metrics and widths.
# Usage: system_font_metrics.py FILE INDEX CODEPAGE FIRST LAST [FIRST LAST ...]
# Prints "bbox-left bbox-bottom bbox-right bbox-top cap-height italic-tenths", then one line of
# widths per run of codes.
import math
import sys
from fontTools.ttLib import TTFont

path, index, code_page = sys.argv[1], int(sys.argv[2]), sys.argv[3]
font = TTFont(path, fontNumber=index)
upem = font['head'].unitsPerEm


def scale(units):
    pixels = units * 1000.0 / upem
    return int(math.floor(pixels + 0.5)) if pixels >= 0 else -int(math.floor(-pixels + 0.5))


head, os2 = font['head'], font['OS/2']
angle = font['post'].italicAngle * 10
print(scale(head.xMin), scale(head.yMin), scale(head.xMax), scale(head.yMax),
      scale(os2.sCapHeight) if os2.version >= 2 else 0, int(angle))
cmap = font.getBestCmap()
order = font.getGlyphOrder()
metrics = font['hmtx']
runs = [int(v) for v in sys.argv[4:]]
for first, last in zip(runs[::2], runs[1::2]):
    widths = []
    for code in range(first, last + 1):
        data = bytes([code >> 8, code & 0xFF]) if code > 0xFF else bytes([code])
        # A code the code page leaves undefined has no character: glyph 0.
        try:
            text = data.decode('cp' + code_page)
        except UnicodeDecodeError:
            text = ''
        name = cmap.get(ord(text)) if len(text) == 1 else None
        widths.append(scale(metrics[name or order[0]][0]))
    print(*widths)

#!/usr/bin/env python3
"""Writes the widget fixture form (no appearance streams, NeedAppearances true) to argv[1]:
a text field with background and border colours, a rotated one with a bevelled border, a
password field, a comb field, a combo box showing the display text of an export value, and a
list box scrolled by TI with one selected item."""
import sys

HELV = 20
objects = {
    1: "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
    2: "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] >>",
    4: "<< /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] /NeedAppearances true"
       " /DR << /Font << /Helv %d 0 R >> >> /DA (/Helv 0 Tf 0 g) >>" % HELV,
    HELV: "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
}
widget = "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 "
objects[10] = widget + ("/FT /Tx /T (name) /Rect [20 340 220 370] /DA (/Helv 14 Tf 0 0 0.6 rg)"
                        " /MK << /BG [0.85 0.9 1] /BC [0 0 1] >> /V (Hello Form) >>")
objects[11] = widget + ("/FT /Tx /T (turned) /Rect [300 150 340 380] /DA (/Helv 16 Tf 0 g)"
                        " /MK << /R 90 /BG [1 1 0.8] /BC [0.4] >> /BS << /W 1 /S /B >> /V (Rotated) >>")
objects[12] = widget + ("/FT /Tx /T (secret) /Ff 8192 /Rect [20 300 220 330] /DA (/Helv 12 Tf 0 g)"
                        " /MK << /BC [0] >> /V (hidden) >>")
objects[13] = widget + ("/FT /Tx /T (code) /Ff 16777216 /MaxLen 6 /Rect [20 260 140 290]"
                        " /DA (/Helv 14 Tf 0 g) /MK << /BC [0] >> /BS << /W 1 /S /D /D [2 1] >> /V (428193) >>")
objects[14] = widget + ("/FT /Ch /T (country) /Ff 131072 /Rect [20 220 220 250] /DA (/Helv 12 Tf 0 g)"
                        " /MK << /BC [0] /BG [0.95] >> /Opt [[(fr) (France)] [(de) (Germany)]] /V (de) >>")
objects[15] = widget + ("/FT /Ch /T (fruit) /Rect [20 80 220 200] /DA (/Helv 0 Tf 0 g) /MK << /BC [0] >>"
                        " /Opt [(Apple) (Banana) (Cherry) (Damson) (Elderberry) (Fig) (Grape) (Hawthorn)"
                        " (Imbe) (Jujube) (Kiwi) (Lime)] /TI 1 /I [2] /V (Cherry) >>")

out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
offsets = {}
for number in sorted(objects):
    offsets[number] = len(out)
    out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number].encode("latin-1"))
size = max(objects) + 1
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % size
for number in range(1, size):
    if number in offsets:
        out += b"%010d 00000 n \n" % offsets[number]
    else:
        out += b"0000000000 65535 f \n"
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
with open(sys.argv[1], "wb") as f:
    f.write(out)

"""Prints, for every defined PDFDocEncoding byte from 0x18 up, the byte and the Unicode code
point that poppler's pdfinfo decodes it to, as two hexadecimal numbers a line."""
import os
import subprocess
import sys
import tempfile

codes = [c for c in range(0x18, 0x100) if c not in (0x7F, 0x9F, 0xAD)]
title = b"<41" + bytes(codes).hex().encode() + b"41>"
objs = {
    1: b"<< /Type /Catalog /Pages 2 0 R >>",
    2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
    4: b"<< /Title " + title + b" >>",
}
out = bytearray(b"%PDF-1.4\n")
offsets = {}
for n in sorted(objs):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, 5))
out += b"trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
with tempfile.NamedTemporaryFile(suffix=".pdf", delete=False) as f:
    f.write(out)
try:
    info = subprocess.run(["pdfinfo", "-enc", "UTF-8", f.name], check=True, stdout=subprocess.PIPE).stdout
finally:
    os.unlink(f.name)
line = [l for l in info.split(b"\n") if l.startswith(b"Title:")][0]
text = line[len(b"Title:"):].strip().decode("utf-8")
if len(text) != len(codes) + 2:
    sys.exit("pdfinfo gave %d characters for %d bytes" % (len(text), len(codes) + 2))
for code, char in zip(codes, text[1:-1]):
    print("%02X %04X" % (code, ord(char)))

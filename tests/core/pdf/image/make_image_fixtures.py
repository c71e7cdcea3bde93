#!/usr/bin/python3
"""Writes the image fixture PDFs into the folder given: writer.pdf (image XObjects of every
layout, written here), img2pdf.pdf (PNG, palette PNG, JPEG and G4 TIFF inputs through img2pdf)
and truncated.pdf (rows cut short). Each image object is drawn once on a page so that pdfimages
lists it."""
import io
import os
import subprocess
import sys
import zlib

OUT = sys.argv[1]
W, H = 13, 7  # odd sizes make every row end inside a byte


def samples(components, bits, seed):
    """Rows of sample values that walk through the whole range of the bit depth."""
    top = (1 << bits) - 1
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            for c in range(components):
                row.append((x * 37 + y * 91 + c * 53 + seed * 17 + x * y * 7) % (top + 1))
        rows.append(row)
    return rows


def pack(rows, bits):
    data = bytearray()
    for row in rows:
        if bits == 8:
            data += bytes(row)
        elif bits == 16:
            for v in row:
                data += bytes([v >> 8, v & 255])
        else:
            acc, n = 0, 0
            for v in row:
                acc = acc << bits | v
                n += bits
                if n == 8:
                    data.append(acc)
                    acc, n = 0, 0
            if n:
                data.append(acc << (8 - n))
    return bytes(data)


def run_length(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), data[i]])
            i = j
        else:
            k = i
            while k < len(data) and k - i < 128 and not (k + 1 < len(data) and data[k + 1] == data[k]):
                k += 1
            k = max(k, i + 1)
            out += bytes([k - i - 1]) + data[i:k]
            i = k
    return bytes(out + b"\x80")


class Writer:
    def __init__(self):
        self.objects = {}
        self.images = []
        self.next = 4

    def add(self, body):
        number = self.next
        self.next += 1
        self.objects[number] = body
        return number

    def stream(self, entries, data, filter_name="FlateDecode"):
        if filter_name == "FlateDecode":
            data = zlib.compress(data)
        elif filter_name == "RunLengthDecode":
            data = run_length(data)
        elif filter_name == "ASCIIHexDecode":
            data = data.hex().encode() + b">"
        if filter_name:
            entries += " /Filter /" + filter_name
        return self.add(("<< %s /Length %d >>\nstream\n" % (entries, len(data))).encode() + data + b"\nendstream")

    def image(self, entries, data, filter_name="FlateDecode", draw=True):
        number = self.stream("/Type /XObject /Subtype /Image /Width %d /Height %d %s" % (W, H, entries), data,
                             filter_name)
        if draw:
            self.images.append(number)
        return number

    def write(self, path):
        names = " ".join("/Im%d %d 0 R" % (n, n) for n in self.images)
        content = "".join("q 10 0 0 10 %d 0 cm /Im%d Do Q\n" % (12 * i, n) for i, n in enumerate(self.images))
        self.objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
        self.objects[2] = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
        contents = self.stream("", content.encode(), None)
        self.objects[3] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d 20] /Resources << /XObject << %s >> >>"
                           " /Contents %d 0 R >>" % (12 * len(self.images) + 10, names, contents)).encode()
        out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in sorted(self.objects):
            offsets[number] = len(out)
            out += b"%d 0 obj\n" % number + self.objects[number] + b"\nendobj\n"
        xref = len(out)
        size = max(self.objects) + 1
        out += b"xref\n0 %d\n0000000000 65535 f \n" % size
        for number in range(1, size):
            out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 65535 f \n"
        out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
        with open(path, "wb") as f:
            f.write(out)


def writer_pdf():
    w = Writer()
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 1", pack(samples(1, 1, 1), 1))
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 8", pack(samples(1, 8, 2), 8))
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 2 /Decode [1 0]", pack(samples(1, 2, 3), 2))
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]", pack(samples(1, 1, 4), 1))
    palette = bytes((i * 16, 255 - i * 16, (i * 80) % 256)[c] for i in range(16) for c in range(3))
    w.image("/ColorSpace [/Indexed /DeviceRGB 15 <%s>] /BitsPerComponent 4" % palette.hex(),
            pack(samples(1, 4, 5), 4))
    palette = bytes((i * 7 % 256, i * 13 % 256, 255 - i)[c] for i in range(256) for c in range(3))
    w.image("/ColorSpace [/Indexed /DeviceRGB 255 <%s>] /BitsPerComponent 8" % palette.hex(),
            pack(samples(1, 8, 6), 8), "ASCIIHexDecode")
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(samples(3, 8, 7), 8))
    w.image("/ColorSpace /DeviceCMYK /BitsPerComponent 8", pack(samples(4, 8, 8), 8))
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 16", pack(samples(3, 16, 9), 16))
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 16", pack(samples(1, 16, 10), 16))
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [0 90 0 90 0 90]", pack(samples(3, 8, 11), 8))
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 4", pack(samples(3, 4, 12), 4))
    soft = w.image("/ColorSpace /DeviceGray /BitsPerComponent 8", pack(samples(1, 8, 13), 8), draw=False)
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask %d 0 R" % soft, pack(samples(3, 8, 14), 8))
    w.image("/ImageMask true /BitsPerComponent 1", pack(samples(1, 1, 15), 1))
    w.image("/ImageMask true /BitsPerComponent 1 /Decode [1 0]", pack(samples(1, 1, 16), 1))
    stencil = w.image("/ImageMask true /BitsPerComponent 1", pack(samples(1, 1, 17), 1), draw=False)
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask %d 0 R" % stencil, pack(samples(3, 8, 18), 8))
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(samples(3, 8, 19), 8), "RunLengthDecode")
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [0.2 0.7]", pack(samples(1, 8, 20), 8))
    w.write(os.path.join(OUT, "writer.pdf"))


def img2pdf_pdf():
    from PIL import Image
    import img2pdf
    rgb = Image.new("RGB", (W * 3, H * 3))
    rgb.putdata([((x * 29) % 256, (y * 43) % 256, (x * y * 5) % 256) for y in range(H * 3) for x in range(W * 3)])
    inputs = []
    for mode, fmt, extra in (("RGB", "PNG", {}), ("L", "PNG", {}), ("P", "PNG", {}), ("RGB", "JPEG", {"quality": 90}),
                             ("L", "JPEG", {"quality": 90}), ("1", "TIFF", {"compression": "group4"})):
        image = rgb.convert(mode) if mode != "P" else rgb.convert("P", palette=Image.ADAPTIVE, colors=16)
        buffer = io.BytesIO()
        image.save(buffer, fmt, **extra)
        inputs.append(buffer.getvalue())
    with open(os.path.join(OUT, "img2pdf.pdf"), "wb") as f:
        f.write(img2pdf.convert(inputs))


def truncated_pdf():
    w = Writer()
    full = pack(samples(1, 8, 21), 8)
    w.image("/ColorSpace /DeviceGray /BitsPerComponent 8", full[: W * 3 + 5], None)
    # A complete Flate stream that holds only the first two rows.
    w.image("/ColorSpace /DeviceRGB /BitsPerComponent 8", pack(samples(3, 8, 22), 8)[: W * 3 * 2])
    w.write(os.path.join(OUT, "truncated.pdf"))


def jpx_pdf():
    """JPEG 2000 codestreams made by OpenJPEG's opj_compress, with and without a colour space."""
    from PIL import Image
    w = Writer()
    rgb = Image.new("RGB", (W, H))
    rgb.putdata([((x * 29) % 256, (y * 43) % 256, (x * y * 5) % 256) for y in range(H) for x in range(W)])
    for image, entries in ((rgb, ""), (rgb.convert("L"), "/ColorSpace /DeviceGray /BitsPerComponent 8"),
                           (rgb, "/ColorSpace /DeviceRGB /BitsPerComponent 8")):
        source = os.path.join(OUT, "jpx.ppm" if image.mode == "RGB" else "jpx.pgm")
        image.save(source)
        target = os.path.join(OUT, "jpx.j2k")
        subprocess.run(["opj_compress", "-n", "2", "-i", source, "-o", target], check=True, stdout=subprocess.DEVNULL)
        with open(target, "rb") as f:
            w.image(entries, f.read(), "JPXDecode")
    w.write(os.path.join(OUT, "jpx.pdf"))


FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>
<table:table table:name="S"><table:shapes><draw:frame svg:x="1cm" svg:y="1cm" svg:width="4cm" svg:height="2cm">
<draw:image><office:binary-data>%s</office:binary-data></draw:image></draw:frame></table:shapes>
<table:table-row><table:table-cell/></table:table-row></table:table></office:spreadsheet></office:body></office:document>
"""


def libreoffice_pdf():
    """A PNG with transparency on a spreadsheet exported by LibreOffice Calc, which writes the
    picture with a soft mask."""
    import base64
    from PIL import Image
    image = Image.new("RGBA", (W * 2, H * 2))
    image.putdata([((x * 19) % 256, (y * 37) % 256, 128, (x * 20 + y * 9) % 256)
                   for y in range(H * 2) for x in range(W * 2)])
    buffer = io.BytesIO()
    image.save(buffer, "PNG")
    sheet = os.path.join(OUT, "libreoffice.fods")
    with open(sheet, "w") as f:
        f.write(FODS % base64.b64encode(buffer.getvalue()).decode())
    subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.abspath(os.path.join(OUT, "profile")),
                    "--headless", "--convert-to", "pdf", "--outdir", OUT, sheet], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


writer_pdf()
img2pdf_pdf()
truncated_pdf()
jpx_pdf()
libreoffice_pdf()

#!/usr/bin/python3
"""Draws the ribbon's PNG images and writes the source that registers them as the module's
"PNG" resources.

usage: make_ribbon_images.py OUT_DIR OUT_CPP

Every image is a small icon of what its control does, drawn from vector shapes eight times
larger than its size and reduced by averaging (in premultiplied alpha), so edges are smooth
and the corners around the drawing are clear. Large buttons are 32 by 32 pixels, the items of
the signed-in gallery 40 by 40 (the gallery's item size). Nothing is read from outside: the
same Pillow gives the same bytes on every build.

The images are stored in the PNG kinds the module must read: RGBA with partial alpha, palette
with transparency, grey with alpha, 16-bit samples and Adam7 interlacing. The opaque kinds (RGB,
grey, a 4-bit palette) have no place on a ribbon, so three icons are also written flattened on
white in those kinds under OUT_DIR/variants for the decoder's tests; they are not resources.
No gAMA chunk is written, so the pixels are the samples as stored.
"""
import math
import os
import struct
import sys
import zlib

try:
    from PIL import Image, ImageDraw
except ImportError:
    sys.exit("make_ribbon_images.py: Pillow is needed (apt-get install python3-pil)")

# ---- PNG writing ------------------------------------------------------------------------


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    # sub-byte palette indices, most significant bits first
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, colour, depth, pixel, palette=None, trns=None, interlace=False):
    """pixel(x, y) gives the samples of one pixel (a tuple)."""
    raw = bytearray()
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        if not xs:
            continue
        for y in range(y0, height, dy):
            samples = [s for x in xs for s in pixel(x, y)]
            raw += b"\0" + pack_row(samples, depth)
    head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlace else 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head)
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    return data + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")


def rgba8(image, interlace=False):
    px = image.load()
    return png(image.width, image.height, 6, 8, lambda x, y: px[x, y], interlace=interlace)


def rgba16(image):
    px = image.load()
    return png(image.width, image.height, 6, 16, lambda x, y: tuple(s * 257 for s in px[x, y]))


def grey_alpha(image):
    px = image.convert("LA").load()
    return png(image.width, image.height, 4, 8, lambda x, y: px[x, y])


def palette_alpha(image):
    """Palette with one alpha per entry (tRNS), from the image's own colours."""
    px = image.load()
    colours = sorted({px[x, y] for y in range(image.height) for x in range(image.width)},
                     key=lambda c: (c[3], c))
    if len(colours) > 256:
        quantized = image.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)
        return palette_alpha(quantized.convert("RGBA"))
    index = {c: i for i, c in enumerate(colours)}
    palette = [c[:3] for c in colours]
    trns = bytes(c[3] for c in colours)
    return png(image.width, image.height, 3, 8, lambda x, y: (index[px[x, y]],), palette=palette, trns=trns)


def on_white(image):
    flat = Image.new("RGBA", image.size, (255, 255, 255, 255))
    flat.alpha_composite(image)
    return flat.convert("RGB")


def opaque_rgb(image):
    px = on_white(image).load()
    return png(image.width, image.height, 2, 8, lambda x, y: px[x, y])


def opaque_grey(image):
    px = on_white(image).convert("L").load()
    return png(image.width, image.height, 0, 8, lambda x, y: (px[x, y],))


def opaque_palette4(image):
    quantized = on_white(image).quantize(16, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    raw = quantized.getpalette()[:48]
    palette = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
    palette += [(0, 0, 0)] * (16 - len(palette))
    px = quantized.load()
    return png(image.width, image.height, 3, 4, lambda x, y: (px[x, y],), palette=palette)


# ---- drawing ----------------------------------------------------------------------------

SCALE = 8

INK = (70, 74, 82, 255)
PAPER = (255, 255, 255, 255)
FOLD = (214, 218, 224, 255)
TEXT = (168, 174, 184, 255)
RED = (208, 36, 36, 255)
DARK_RED = (160, 24, 24, 255)
BLUE = (36, 110, 196, 255)
DARK_BLUE = (22, 72, 140, 255)
WORD = (43, 87, 154, 255)
GREEN = (40, 150, 70, 255)
GOLD = (236, 178, 40, 255)
DARK_GOLD = (150, 104, 16, 255)
ORANGE = (232, 120, 30, 255)
WALL = (250, 244, 230, 255)
WOOD = (150, 96, 52, 255)
WHITE = (255, 255, 255, 255)


class Canvas:
    """Shapes in pixel units of the finished image, drawn SCALE times larger."""

    def __init__(self, size):
        self.size = size
        self.image = Image.new("RGBA", (size * SCALE, size * SCALE), (0, 0, 0, 0))
        self.draw = ImageDraw.Draw(self.image)

    def pts(self, points):
        return [(x * SCALE, y * SCALE) for x, y in points]

    def polygon(self, points, fill):
        self.draw.polygon(self.pts(points), fill=fill)

    def rect(self, x0, y0, x1, y1, fill, radius=0.0):
        box = [x0 * SCALE, y0 * SCALE, x1 * SCALE - 1, y1 * SCALE - 1]
        if radius:
            self.draw.rounded_rectangle(box, radius=radius * SCALE, fill=fill)
        else:
            self.draw.rectangle(box, fill=fill)

    def ellipse(self, cx, cy, rx, ry, fill):
        self.draw.ellipse([(cx - rx) * SCALE, (cy - ry) * SCALE, (cx + rx) * SCALE - 1, (cy + ry) * SCALE - 1],
                          fill=fill)

    def stroke(self, points, width, fill, caps=True):
        """A polyline of the given width with round joins and, unless told otherwise, round ends."""
        self.draw.line(self.pts(points), fill=fill, width=max(1, round(width * SCALE)), joint="curve")
        if caps:
            for x, y in (points[0], points[-1]):
                self.ellipse(x, y, width / 2, width / 2, fill)

    def finish(self):
        small = self.image.convert("RGBa").resize((self.size, self.size), Image.Resampling.BOX)
        return small.convert("RGBA")


def arc(cx, cy, rx, ry, start, end, steps=24):
    """Points of an elliptic arc; angles in degrees, clockwise from three o'clock (y points down)."""
    return [(cx + rx * math.cos(math.radians(start + (end - start) * i / steps)),
             cy + ry * math.sin(math.radians(start + (end - start) * i / steps))) for i in range(steps + 1)]


def page(c, x0, y0, x1, y1, fold, edge=1.0, paper=PAPER, ink=INK, lines=0):
    """A sheet with its top right corner folded over, and `lines` lines of grey text."""
    c.polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)], ink)
    k = edge * (math.sqrt(2) - 1)
    c.polygon([(x0 + edge, y0 + edge), (x1 - fold - k, y0 + edge), (x1 - edge, y0 + fold + k), (x1 - edge, y1 - edge),
               (x0 + edge, y1 - edge)], paper)
    c.polygon([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], FOLD if paper == PAPER else paper)
    c.stroke([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)], edge, ink, caps=False)
    for i in range(lines):
        y = y0 + fold + 2.5 + i * 3.0
        right = x1 - 3 if i % 3 != 2 else x0 + (x1 - x0) * 0.6
        c.rect(x0 + 3, y, right, y + 1.2, TEXT)


def letters_pdf(c, x, y, h, width, colour):
    """The letters P, D and F, h high from (x, y)."""
    w = h * 0.62
    r = h * 0.27
    c.stroke([(x, y + h), (x, y), (x + w - r, y)] + arc(x + w - r, y + r, r, r, -90, 90)[1:] +
             [(x + w - r, y + 2 * r), (x, y + 2 * r)], width, colour)
    x += w + h * 0.3
    c.stroke([(x, y), (x, y + h), (x + w * 0.45, y + h)] + arc(x + w * 0.45, y + h / 2, w * 0.55, h / 2, 90, -90)[1:] +
             [(x, y)], width, colour, caps=False)
    x += w + h * 0.3
    c.stroke([(x, y + h), (x, y), (x + w, y)], width, colour)
    c.stroke([(x, y + h * 0.48), (x + w * 0.8, y + h * 0.48)], width, colour)


def pdf_page(c, x0, y0, x1, y1, fold, band):
    """A sheet with the red PDF band across its lower part (band: its top and height)."""
    page(c, x0, y0, x1, y1, fold, lines=2)
    top, height = band
    c.rect(x0 - 3, top, x1 - 2, top + height, RED, radius=1.2)
    h = height * 0.58
    letters_pdf(c, x0 - 3 + (x1 - x0 + 1 - (3 * h * 0.62 + 2 * h * 0.3)) / 2, top + (height - h) / 2, h,
                h * 0.24, WHITE)


def envelope(c, x0, y0, x1, y1, edge=1.2):
    c.rect(x0, y0, x1, y1, DARK_BLUE, radius=1.0)
    c.rect(x0 + edge, y0 + edge, x1 - edge, y1 - edge, (240, 246, 255, 255), radius=0.5)
    mx = (x0 + x1) / 2
    c.stroke([(x0 + edge, y0 + edge), (mx, y0 + (y1 - y0) * 0.58), (x1 - edge, y0 + edge)], edge, DARK_BLUE)


def badge(c, cx, cy, r, fill, ring=WHITE):
    c.ellipse(cx, cy, r + 1.2, r + 1.2, ring)
    c.ellipse(cx, cy, r, r, fill)


def person(c, cx, top, scale, fill):
    """Head and shoulders, `scale` pixels to a unit; the head's top at `top`."""
    c.ellipse(cx, top + 5 * scale, 4.8 * scale, 4.8 * scale, fill)
    shoulders = arc(cx, top + 21.5 * scale, 9.5 * scale, 9 * scale, 180, 360)
    c.polygon(shoulders, fill)


def arrow(c, x0, x1, y, width, head, fill):
    c.stroke([(x0, y), (x1 - head * 0.8, y)], width, fill)
    c.polygon([(x1 - head, y - head), (x1, y), (x1 - head, y + head)], fill)


def create_pdf():
    c = Canvas(32)
    pdf_page(c, 7, 1.5, 28, 30.5, 7, (16, 11))
    return c.finish()


def create_and_email():
    c = Canvas(32)
    pdf_page(c, 5, 1, 23, 26, 6, (12.5, 9))
    envelope(c, 13, 18, 31.5, 31)
    return c.finish()


def rights_protection():
    c = Canvas(32)
    c.stroke(arc(16, 13, 6.5, 7, 180, 360) + [(22.5, 16)], 3.2, INK, caps=False)
    c.stroke([(9.5, 16), (9.5, 13)], 3.2, INK, caps=False)
    c.rect(5.5, 14, 26.5, 30.5, DARK_GOLD, radius=2.5)
    c.rect(6.7, 15.2, 25.3, 29.3, GOLD, radius=1.8)
    c.ellipse(16, 20.8, 2.4, 2.4, INK)
    c.polygon([(14.9, 21.5), (17.1, 21.5), (17.9, 26.5), (14.1, 26.5)], INK)
    return c.finish()


def banner_lock():
    """The wrapper page's lock with a share symbol: the rights-management padlock, 64 pixels."""
    c = Canvas(64)
    c.stroke(arc(26, 24, 12, 13, 180, 360) + [(38, 30)], 5.5, INK, caps=False)
    c.stroke([(14, 30), (14, 24)], 5.5, INK, caps=False)
    c.rect(6, 27, 46, 58, DARK_GOLD, radius=4.5)
    c.rect(8.2, 29.2, 43.8, 55.8, GOLD, radius=3.2)
    c.ellipse(26, 39.5, 4.2, 4.2, INK)
    c.polygon([(24, 41), (28, 41), (29.5, 50), (22.5, 50)], INK)
    # share: three joined nodes at the lower right
    nodes = [(52, 38), (59, 31), (59, 47)]
    c.stroke([nodes[1], nodes[0], nodes[2]], 2.2, DARK_BLUE)
    for x, y in nodes:
        badge(c, x, y, 3.4, BLUE)
    return c.finish()


def banner_logo():
    """The product logo on the wrapper page: a PDF page in a blue round, 64 pixels."""
    c = Canvas(64)
    c.ellipse(32, 32, 31, 31, DARK_BLUE)
    c.ellipse(32, 32, 28.5, 28.5, BLUE)
    pdf_page(c, 20, 10, 46, 54, 8, (32, 14))
    return c.finish()


def globe(c, cx, cy, r):
    c.ellipse(cx, cy, r + 1.2, r + 1.2, WHITE)
    c.ellipse(cx, cy, r, r, DARK_BLUE)
    c.ellipse(cx, cy, r - 1, r - 1, BLUE)
    line = (205, 228, 255, 255)
    c.stroke(arc(cx, cy, r * 0.45, r - 1, 0, 360, 48), 0.9, line, caps=False)
    c.stroke([(cx, cy - r + 1), (cx, cy + r - 1)], 0.9, line, caps=False)
    c.stroke([(cx - r + 1, cy), (cx + r - 1, cy)], 0.9, line, caps=False)
    for dy in (-0.5, 0.5):
        y = cy + dy * r
        half = math.sqrt((r - 1) ** 2 - (dy * r) ** 2)
        c.stroke([(cx - half, y), (cx + half, y)], 0.9, line, caps=False)


def document_home_page():
    c = Canvas(32)
    page(c, 3, 1, 22, 27, 6, lines=4)
    globe(c, 21.5, 21.5, 9)
    return c.finish()


def remove_identity():
    c = Canvas(32)
    page(c, 3, 1, 22, 27, 6, lines=4)
    badge(c, 22, 22, 8.5, RED)
    c.stroke([(18.6, 18.6), (25.4, 25.4)], 2.2, WHITE)
    c.stroke([(25.4, 18.6), (18.6, 25.4)], 2.2, WHITE)
    return c.finish()


def sign_in():
    c = Canvas(32)
    person(c, 12.5, 2.5, 1.1, (62, 68, 78, 255))
    c.stroke([(24, 10), (30, 10), (30, 28), (24, 28)], 2.2, (62, 68, 78, 255))
    arrow(c, 18, 28, 19, 2.4, 4.2, (150, 156, 166, 255))
    return c.finish()


def house(c, x0, x1, roof_top, eaves, floor, wall=WALL):
    mx = (x0 + x1) / 2
    c.rect(x0 + 3, eaves - 1, x1 - 3, floor, INK)
    c.rect(x0 + 4.2, eaves - 1, x1 - 4.2, floor - 1.2, wall)
    c.stroke([(x0, eaves + 1), (mx, roof_top), (x1, eaves + 1)], 3.4, RED)


def personal_home_page():
    c = Canvas(40)
    house(c, 2.5, 37.5, 4, 18, 37)
    person(c, 20, 20, 0.72, BLUE)
    return c.finish()


def sign_out():
    c = Canvas(40)
    c.rect(4, 4, 24, 37, INK, radius=1)
    c.rect(5.8, 5.8, 22.2, 35.2, (236, 238, 242, 255))
    c.polygon([(5.8, 5.8), (15, 9), (15, 38.5), (5.8, 35.2)], WOOD)
    c.ellipse(12.8, 22.5, 1.1, 1.1, (240, 210, 120, 255))
    arrow(c, 19, 38, 21, 3.4, 6.5, ORANGE)
    return c.finish()


def pdf_to_word():
    c = Canvas(32)
    page(c, 1.5, 1, 17, 21, 5, paper=RED, ink=DARK_RED)
    letters_pdf(c, 3.6, 11, 5.2, 1.3, WHITE)
    page(c, 14, 10, 30.5, 31, 5, paper=WORD, ink=(26, 56, 104, 255))
    c.stroke([(16.8, 17.5), (18.6, 27), (22.25, 19.5), (25.9, 27), (27.7, 17.5)], 1.8, WHITE)
    c.stroke(arc(9, 20, 5, 5.5, 90, 180, 8)[::-1] + [(9, 25.5)], 1.8, GREEN)
    c.stroke(arc(8.5, 20.5, 4.5, 5.5, 90, 150, 8), 1.8, GREEN, caps=False)
    c.polygon([(10, 22.5), (13.5, 25.5), (10, 28.5)], GREEN)
    return c.finish()


def bubble(c, x0, y0, x1, y1, fill, tail_left):
    c.rect(x0, y0, x1, y1, fill, radius=3)
    if tail_left:
        c.polygon([(x0 + 3, y1 - 1), (x0 + 2.5, y1 + 4), (x0 + 8, y1 - 1)], fill)
    else:
        c.polygon([(x1 - 8, y1 - 1), (x1 - 2.5, y1 + 4), (x1 - 3, y1 - 1)], fill)


def translation():
    c = Canvas(32)
    bubble(c, 1, 1, 19, 17, BLUE, True)
    c.stroke([(5.5, 14), (10, 4), (14.5, 14)], 2.0, WHITE)
    c.stroke([(7.3, 10.5), (12.7, 10.5)], 1.8, WHITE)
    c.rect(12, 12, 31, 28, WHITE, radius=3.6)
    bubble(c, 13, 13, 30, 27, ORANGE, False)
    c.stroke([(21.5, 15.2), (21.5, 16.6)], 1.6, WHITE)
    c.stroke([(16.5, 18), (26.5, 18)], 1.6, WHITE)
    c.stroke([(18.5, 18.4), (20.5, 22.2), (25.2, 25.5)], 1.6, WHITE)
    c.stroke([(24.5, 18.4), (22.5, 22.2), (17.8, 25.5)], 1.6, WHITE)
    return c.finish()


def images():
    """(resource id, PNG bytes) of the ribbon, then (file name, PNG bytes) of the variants."""
    icons = {
        636: create_pdf(),           # Create PDF
        637: create_and_email(),     # Create and email
        284: rights_protection(),    # RMS Protection
        920: document_home_page(),   # Document Homepage
        937: remove_identity(),      # Remove OstrelID
        926: sign_in(),              # Sign In
        929: personal_home_page(),   # Personal Homepage (gallery item)
        927: sign_out(),             # Sign Out (gallery item)
        935: pdf_to_word(),          # PDF2Word
        936: translation(),          # Translation
        640: banner_logo(),          # product logo of the rights-management wrapper page
        641: banner_lock(),          # lock of the rights-management wrapper page
    }
    kinds = {284: palette_alpha, 926: grey_alpha, 927: rgba16}
    resources = []
    for rid, icon in icons.items():
        if rid == 929:
            data = rgba8(icon, interlace=True)
        else:
            data = kinds.get(rid, rgba8)(icon)
        resources.append((rid, data))
    variants = [("920-rgb.png", opaque_rgb(icons[920])), ("937-grey.png", opaque_grey(icons[937])),
                ("935-palette4.png", opaque_palette4(icons[935]))]
    return resources, variants


def main():
    out_dir, out_cpp = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(out_dir, "variants"), exist_ok=True)
    lines = [
        "// Written by addin/host/images/make_ribbon_images.py; do not edit.",
        '#include "addin/host/module_images.h"',
        "",
        '#include "platform/win32/module_resources.h"',
        "",
        "namespace {",
    ]
    resources, variants = images()
    for rid, data in resources:
        with open(os.path.join(out_dir, "%d.png" % rid), "wb") as f:
            f.write(data)
        body = ",".join(str(b) for b in data)
        lines.append("const unsigned char kImage%d[] = {%s};" % (rid, body))
    for name, data in variants:
        with open(os.path.join(out_dir, "variants", name), "wb") as f:
            f.write(data)
    lines += ["}  // namespace", "", "void RegisterModuleImages(HINSTANCE module) {"]
    for rid, _ in resources:
        lines.append('  KtwRegisterResource(module, u"PNG", %d, kImage%d, sizeof kImage%d);' % (rid, rid, rid))
    lines.append("}")
    tmp = out_cpp + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out_cpp)


if __name__ == "__main__":
    main()

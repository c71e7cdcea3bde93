#!/usr/bin/env python3
"""Writes the crafted PDFs of the redaction tests into the folder given as the only argument.

Every page marks what must go with red filled paths (the mark colour 0x0000FF); words meant to
disappear contain "SECRET", words that must stay contain "KEEP". Streams are left unfiltered, so
a secret surviving anywhere in a written file shows up in its raw bytes."""
import os
import subprocess
import sys
import zlib

HELVETICA = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def pdf(objects, root=1):
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        body = objects[number]
        if isinstance(body, tuple):
            dictionary, data = body
            data = data.encode("latin-1") if isinstance(data, str) else data
            body = "%s /Length %d >>\nstream\n" % (dictionary.rstrip()[:-2], len(data))
            out += ("%d 0 obj\n" % number).encode() + body.encode("latin-1") + data + b"\nendstream\nendobj\n"
        else:
            out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("latin-1")
    size = max(objects) + 1
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % size).encode()
    for number in range(1, size):
        if number in offsets:
            out += ("%010d 00000 n \n" % offsets[number]).encode()
        else:
            out += b"0000000000 65535 f \n"
    out += ("trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, root, xref)).encode()
    return bytes(out)


def pages_pdf(contents, resources="/Font << /F1 4 0 R >>", extra=None, page_extra=""):
    """One page per content, objects: 1 catalog, 2 pages, 3 unused, 4 Helvetica, pages from 10."""
    objects = {1: "<< /Type /Catalog /Pages 2 0 R >>", 4: HELVETICA}
    kids = []
    for index, content in enumerate(contents):
        page, stream = 10 + 2 * index, 11 + 2 * index
        kids.append("%d 0 R" % page)
        objects[page] = ("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << %s >> "
                         "/Contents %d 0 R %s >>" % (resources, stream, page_extra if index == 0 else ""))
        objects[stream] = ("<< >>", content)
    objects[2] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    objects.update(extra or {})
    return pdf(objects)


MARK = "1 0 0 rg 100 90 100 40 re f\n"
KEEP = "BT /F1 12 Tf 20 250 Td (KEEPTOP) Tj ET\n"


def cases():
    yield "split_runs", pages_pdf([
        KEEP +
        # Inside, back out to the left, then inside again: every glyph in the area must go.
        "BT /F1 12 Tf 110 100 Td [(SE) 8000 (KEEPOUT) -8000 (CRET)] TJ ET\n"
        "BT /F1 12 Tf 20 60 Td (KEEPLOW) Tj ET\n"
        "BT /F1 10 Tf 105 112 Td (SECR) Tj (ETTWO) Tj ( ) Tj ET\n" + MARK])
    # Text and mark turned by 30 degrees about (150, 150).
    turn = "0.866025 0.5 -0.5 0.866025 95.0962 -54.9038 cm\n"
    yield "rotated", pages_pdf([
        KEEP + "q " + turn + "BT /F1 12 Tf 110 146 Td (SECRETTURN) Tj ET 1 0 0 rg 105 140 90 20 re f Q\n"])
    yield "clip_mode", pages_pdf([
        KEEP + "BT /F1 14 Tf 110 100 Td 7 Tr (SECRETCLIP) Tj ET 0 0 1 rg 0 0 300 300 re f\n"
        "BT /F1 14 Tf 4 Tr 20 20 Td (KEEPCLIP) Tj 110 80 Td (SECRETFOUR) Tj ET 0 1 0 rg 0 0 300 300 re f\n"
        + MARK])
    form = ("<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 4 0 R >> >> >>",
            "BT /F1 12 Tf 110 100 Td (SECRETFORM) Tj ET BT /F1 12 Tf 20 200 Td (KEEPFORM) Tj ET")
    yield "shared_form", pages_pdf(
        [KEEP + "/Fm1 Do\n" + MARK, "/Fm1 Do\n"],
        resources="/Font << /F1 4 0 R >> /XObject << /Fm1 5 0 R >>", extra={5: form})
    # A form drawn once, under a matrix: it is cut in its own space and in place.
    yield "moved_form", pages_pdf(
        [KEEP + "q 1 0 0 1 50 -50 cm /Fm1 Do Q\n" + "1 0 0 rg 150 40 100 40 re f\n"],
        resources="/Font << /F1 4 0 R >> /XObject << /Fm1 5 0 R >>", extra={5: form})
    # A translucent mark as a converter writes it: a transparency group whose content draws the
    # path under the colour the page set, here moved by a matrix.
    group = ("<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Group << /S /Transparency >> >>",
             "100 90 100 40 re f")
    yield "mark_in_group", pages_pdf(
        [KEEP + "BT /F1 12 Tf 160 55 Td (SECRETGROUP) Tj ET\n"
         "q /GS1 gs 1 0 0 rg 1 0 0 1 50 -50 cm /Fm2 Do Q\n"],
        resources="/Font << /F1 4 0 R >> /XObject << /Fm2 5 0 R >> /ExtGState << /GS1 6 0 R >>",
        extra={5: group, 6: "<< /ca 0.5 >>"})
    appearance = ("<< /Type /XObject /Subtype /Form /BBox [0 0 80 20] /Resources << /Font << /F1 4 0 R >> >> >>",
                  "BT /F1 10 Tf 2 5 Td (SECRETFIELD) Tj ET")
    yield "annotations", pages_pdf(
        [KEEP + MARK],
        extra={
            1: "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
            5: "<< /Type /Annot /Subtype /Link /Rect [110 95 180 120] /Border [0 0 0] "
               "/A << /S /URI /URI (http://example.invalid/SECRETLINK) >> >>",
            6: "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (SECRETVALUE) /Rect [120 100 190 118] "
               "/AP << /N 7 0 R >> /P 10 0 R >>",
            7: appearance,
            8: "<< /Type /Annot /Subtype /Link /Rect [20 240 90 262] /Border [0 0 0] "
               "/A << /S /URI /URI (http://example.invalid/KEEPLINK) >> >>",
        },
        page_extra="/Annots [5 0 R 6 0 R 8 0 R]")
    type3 = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 750 750] /FontMatrix [0.001 0 0 0.001 0 0] "
             "/FirstChar 97 /LastChar 98 /Widths [800 800] /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
             "/CharProcs << /a 6 0 R /b 7 0 R >> /Resources << >> >>")
    yield "type3", pages_pdf(
        [KEEP + "BT /T3 14 Tf 20 100 Td (ab) Tj 90 0 Td (abba) Tj ET\n" + MARK],
        resources="/Font << /F1 4 0 R /T3 5 0 R >>",
        extra={5: type3, 6: ("<< >>", "800 0 0 0 750 750 d1 0 0 750 750 re f"),
               7: ("<< >>", "800 0 0 0 750 750 d1 0 0 m 750 0 l 375 750 l f")})
    yield "paths", pages_pdf([
        KEEP + "0 0.5 0 rg 40 70 220 80 re f\n"
        "0 0 1 RG 3 w 30 30 m 270 170 l S\n"
        "0.5 g 150 110 m 230 110 250 60 180 60 c 120 60 120 110 150 110 c f\n"
        "1 0 1 RG 2 w 60 95 180 30 re S\n" + MARK])

    # Dashed strokes cut by the area go on with their dashes where they were: a line, one drawn
    # under a matrix (its dashes in its own units), a bent line and a rectangle's outline.
    yield "dashed", pages_pdf([
        KEEP + "0 0 1 RG 2 w [6 4] 1 d 23 110 m 280 110 l S\n"
        "q 2 0 0 2 0 0 cm 0 0.5 0 RG 1 w [3 2] 0 d 12 62 m 138 62 l S Q\n"
        "1 0 1 RG 1.5 w [5 3] 0 d 30 70 m 150 100 l 270 72 l S\n"
        "0 1 1 RG 1 w [7 3] 2 d 60 100 60 60 re S\n" + MARK])

# The images: 100 x 100 pixels drawn at (50, 50) .. (150, 150), so that the mark covers the
# pixel columns 50 .. 100 and rows 20 .. 60 (rows from the top).
IMAGE_SIDE = 100
DRAW_IMAGE = "q 100 0 0 100 50 50 cm /Im1 Do Q\n"


def gradient():
    return bytes(v for y in range(IMAGE_SIDE) for x in range(IMAGE_SIDE) for v in (2 * x, 2 * y, 128))


def jpeg(rgb):
    ppm = b"P6 %d %d 255\n" % (IMAGE_SIDE, IMAGE_SIDE) + rgb
    try:
        return subprocess.run(["cjpeg", "-quality", "90"], input=ppm, stdout=subprocess.PIPE, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        sys.exit("cjpeg is needed for the JPEG fixture (install libjpeg-turbo-progs): %s" % error)


def image_dict(extra="", filter_name="FlateDecode", space="DeviceRGB"):
    return ("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /%s /BitsPerComponent 8 "
            "/Filter /%s %s >>" % (IMAGE_SIDE, IMAGE_SIDE, space, filter_name, extra))


def image_cases():
    images = "/Font << /F1 4 0 R >> /XObject << /Im1 5 0 R >>"
    flate = (image_dict(), zlib.compress(gradient()))
    yield "image_flate", pages_pdf([KEEP + DRAW_IMAGE + MARK], resources=images, extra={5: flate})
    yield "image_jpeg", pages_pdf([KEEP + DRAW_IMAGE + MARK], resources=images,
                                  extra={5: (image_dict(filter_name="DCTDecode"), jpeg(gradient()))})
    alpha = bytes([255] * IMAGE_SIDE * IMAGE_SIDE)
    yield "image_smask", pages_pdf(
        [KEEP + DRAW_IMAGE + MARK], resources=images,
        extra={5: (image_dict("/SMask 6 0 R"), zlib.compress(gradient())),
               6: (image_dict(space="DeviceGray"), zlib.compress(alpha))})
    # Two images share one soft mask; only the first lies under the mark, so the mask stays for
    # the second while the first gets a new one.
    fade = bytes(2 * x + 50 for y in range(IMAGE_SIDE) for x in range(IMAGE_SIDE))
    yield "image_smask_shared", pages_pdf(
        [KEEP + DRAW_IMAGE + "q 100 0 0 100 170 170 cm /Im2 Do Q\n" + MARK],
        resources="/Font << /F1 4 0 R >> /XObject << /Im1 5 0 R /Im2 7 0 R >>",
        extra={5: (image_dict("/SMask 6 0 R"), zlib.compress(gradient())),
               6: (image_dict(space="DeviceGray"), zlib.compress(fade)),
               7: (image_dict("/SMask 6 0 R"), zlib.compress(bytes(reversed(gradient()))))})
    # The same XObject on a second page without a mark.
    yield "image_shared", pages_pdf([KEEP + DRAW_IMAGE + MARK, DRAW_IMAGE], resources=images, extra={5: flate})
    grey = bytes(((x + y) * 255 // 198) for y in range(IMAGE_SIDE) for x in range(IMAGE_SIDE))
    yield "image_grey", pages_pdf([KEEP + DRAW_IMAGE + MARK], resources=images,
                                  extra={5: (image_dict(space="DeviceGray"), zlib.compress(grey))})
    bilevel = one_bit(lambda x, y: (x // 5 + y // 5) % 2)
    yield "image_bilevel", pages_pdf(
        [KEEP + DRAW_IMAGE + MARK], resources=images,
        extra={5: (image_dict(space="DeviceGray").replace("/BitsPerComponent 8", "/BitsPerComponent 1"),
                   zlib.compress(bilevel))})
    # A stencil painted blue: its bits (0 paints) form stripes.
    stencil = ("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true /BitsPerComponent 1 "
               "/Filter /FlateDecode >>" % (IMAGE_SIDE, IMAGE_SIDE))
    yield "image_stencil", pages_pdf(
        [KEEP + "0 0 1 rg " + DRAW_IMAGE + MARK], resources=images,
        extra={5: (stencil, zlib.compress(one_bit(lambda x, y: (x // 4) % 2)))})
    # A 1-bit soft mask read through an inverting Decode: its 0 samples are opaque.
    smask1 = (image_dict(space="DeviceGray").replace("/BitsPerComponent 8", "/BitsPerComponent 1 /Decode [1 0]"),
              zlib.compress(one_bit(lambda x, y: 1 if y >= 90 else 0)))
    yield "image_smask1", pages_pdf(
        [KEEP + DRAW_IMAGE + MARK], resources=images,
        extra={5: (image_dict("/SMask 6 0 R"), zlib.compress(gradient())), 6: smask1})
    # A palette image whose index 3 is keyed out.
    palette = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) % 256))
    indices = bytes((x // 10 + y // 10 * 10) % 256 for y in range(IMAGE_SIDE) for x in range(IMAGE_SIDE))
    keyed = ("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace [/Indexed /DeviceRGB 255 7 0 R] "
             "/BitsPerComponent 8 /Mask [3 3] /Filter /FlateDecode >>" % (IMAGE_SIDE, IMAGE_SIDE))
    yield "image_colorkey", pages_pdf([KEEP + DRAW_IMAGE + MARK], resources=images,
                                      extra={5: (keyed, zlib.compress(indices)), 7: ("<< >>", palette)})


def one_bit(bit):
    rows = bytearray()
    for y in range(IMAGE_SIDE):
        for start in range(0, IMAGE_SIDE, 8):
            byte = 0
            for x in range(start, start + 8):
                byte = byte << 1 | (bit(x, y) if x < IMAGE_SIDE else 0)
            rows.append(byte)
    return bytes(rows)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, data in list(cases()) + list(image_cases()):
        with open(os.path.join(folder, name + ".pdf"), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()

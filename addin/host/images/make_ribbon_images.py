#!/usr/bin/python3
"""Draws the ribbon's PNG images and writes the source that registers them as the module's
"PNG" resources.

usage: make_ribbon_images.py OUT_DIR OUT_CPP

Each image is a small drawing of its own, and together they cover the PNG kinds the module
must read: RGBA with partial alpha, RGB, palette with and without transparency, grey, grey
with alpha, 16-bit samples and Adam7 interlacing. No gAMA chunk is written, so the pixels are
the samples as stored.
"""
import os
import struct
import sys
import zlib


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


def disc(x, y, size):
    c = (size - 1) / 2.0
    return (x - c) ** 2 + (y - c) ** 2 <= (size / 2.0 - 1) ** 2


def images():
    # Create PDF: a red page with a soft (partly transparent) edge.
    yield 636, png(32, 32, 6, 8, lambda x, y: (200, 30 + 6 * x, 40, min(255, 20 * min(x, y, 31 - x, 31 - y))))
    # Create and e-mail: an envelope, opaque inside, clear corners.
    yield 637, png(32, 32, 6, 8, lambda x, y: (30 + 7 * y, 90, 200, 255 if 4 <= y <= 27 else 0))
    # RMS: a palette shield with one transparent entry.
    pal = [(0, 0, 0), (220, 180, 20), (40, 120, 60), (255, 255, 255)]
    yield 284, png(32, 32, 3, 8, lambda x, y: ((x // 8 + y // 8) % 4,), palette=pal, trns=b"\x00\xff\x80")
    # Document home page: opaque RGB.
    yield 920, png(32, 32, 2, 8, lambda x, y: (8 * x, 8 * y, 128))
    # Remove the cloud identity: grey.
    yield 937, png(32, 32, 0, 8, lambda x, y: ((x * y) & 0xFF,))
    # Sign in: grey with alpha, a disc.
    yield 926, png(32, 32, 4, 8, lambda x, y: (60 + 5 * x, 255 if disc(x, y, 32) else 0))
    # Personal home page: interlaced RGBA.
    yield 929, png(40, 40, 6, 8, lambda x, y: (6 * x, 250 - 6 * y, 90, 6 * (x + y) % 256), interlace=True)
    # Sign out: 16-bit RGBA.
    yield 927, png(32, 32, 6, 16, lambda x, y: (2000 * x, 65535 - 2000 * y, 30000, 65535 if disc(x, y, 32) else 9000))
    # PDF to Word: 4-bit palette without transparency.
    pal16 = [(16 * i, 255 - 16 * i, (37 * i) % 256) for i in range(16)]
    yield 935, png(32, 32, 3, 4, lambda x, y: ((x + 2 * y) % 16,), palette=pal16)
    # Translate: RGBA, alpha in steps.
    yield 936, png(32, 32, 6, 8, lambda x, y: (250, 250 - 7 * y, 7 * x, (x // 4) * 36))


def main():
    out_dir, out_cpp = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    lines = [
        "// Written by addin/host/images/make_ribbon_images.py; do not edit.",
        '#include "addin/host/module_images.h"',
        "",
        '#include "platform/win32/module_resources.h"',
        "",
        "namespace {",
    ]
    ids = []
    for rid, data in images():
        with open(os.path.join(out_dir, "%d.png" % rid), "wb") as f:
            f.write(data)
        ids.append((rid, len(data)))
        body = ",".join(str(b) for b in data)
        lines.append("const unsigned char kImage%d[] = {%s};" % (rid, body))
    lines += ["}  // namespace", "", "void RegisterModuleImages(HINSTANCE module) {"]
    for rid, _ in ids:
        lines.append('  KtwRegisterResource(module, u"PNG", %d, kImage%d, sizeof kImage%d);' % (rid, rid, rid))
    lines.append("}")
    tmp = out_cpp + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out_cpp)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes a PDF whose streams use chains of Flate, LZW, ASCII85, ASCIIHex and RunLength with
PNG and TIFF predictors, several blocks long, for the block-by-block stream reader tests.
Usage: stream_reader_corpus_make.py out.pdf"""
import base64
import random
import sys
import zlib


def lzw(data, early=1):
    out_bits = []
    width = 9
    table = {bytes([i]): i for i in range(256)}
    next_code = 258

    def put(code):
        out_bits.append((code, width))

    put(256)
    w = b""
    for byte in data:
        wc = w + bytes([byte])
        if wc in table:
            w = wc
            continue
        put(table[w])
        table[wc] = next_code
        next_code += 1
        if next_code + early > (1 << width) - 1 + 1 and width < 12:
            width += 1
        if next_code + early >= 4094:
            put(256)
            table = {bytes([i]): i for i in range(256)}
            next_code = 258
            width = 9
        w = bytes([byte])
    if w:
        put(table[w])
    put(257)
    acc, bits, out = 0, 0, bytearray()
    for code, n in out_bits:
        acc = (acc << n) | code
        bits += n
        while bits >= 8:
            out.append((acc >> (bits - 8)) & 0xFF)
            bits -= 8
    if bits:
        out.append((acc << (8 - bits)) & 0xFF)
    return bytes(out)


def run_length(data):
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]:
            j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), data[i]])
            i = j
            continue
        j = i
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j] == data[j + 1]):
            j += 1
        out += bytes([j - i - 1]) + data[i:j]
        i = j
    return bytes(out + b"\x80")


def a85(data):
    return base64.a85encode(data, wrapcol=70) + b"~>"


def ahx(data):
    text = data.hex().upper().encode()
    return b"\n".join(text[i:i + 64] for i in range(0, len(text), 64)) + b">"


def png_rows(data, columns, bpp):
    rows = [data[i:i + columns] for i in range(0, len(data), columns)]
    out, prev = bytearray(), bytes(columns)
    for n, row in enumerate(rows):
        row = row.ljust(columns, b"\0")
        tag = n % 5
        enc = bytearray([tag])
        for i, x in enumerate(row):
            left = row[i - bpp] if i >= bpp else 0
            up = prev[i]
            ul = prev[i - bpp] if i >= bpp else 0
            if tag == 0:
                pred = 0
            elif tag == 1:
                pred = left
            elif tag == 2:
                pred = up
            elif tag == 3:
                pred = (left + up) // 2
            else:
                p = left + up - ul
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else ul)
            enc.append((x - pred) & 0xFF)
        out += enc
        prev = row
    return bytes(out)


def tiff_rows(data, columns, bpp):
    out = bytearray()
    for i in range(0, len(data), columns):
        row = data[i:i + columns]
        out += bytes([row[0:bpp][k] for k in range(min(bpp, len(row)))])
        out += bytes((row[k] - row[k - bpp]) & 0xFF for k in range(bpp, len(row)))
    return bytes(out)


def main():
    rng = random.Random(7)
    text = b"".join(b"BT /F1 12 Tf 72 %d Td (Line %d of the stream reader corpus) Tj ET\n" % (700 - i % 600, i)
                    for i in range(6000))
    noise = bytes(rng.getrandbits(8) for _ in range(1200000))
    runs = b"".join(bytes([rng.getrandbits(8)]) * rng.randint(1, 300) for _ in range(3000))
    image = bytes((x * 7 + y * 3) & 0xFF for y in range(200) for x in range(300))
    streams = [
        ("/Filter /FlateDecode", zlib.compress(text)),
        ("/Filter /FlateDecode", zlib.compress(noise, 1)),
        ("/Filter /LZWDecode", lzw(text[:150000])),
        ("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw(text[:90000], 0)),
        ("/Filter /RunLengthDecode", run_length(runs)),
        ("/Filter /ASCII85Decode", a85(text[:70000])),
        ("/Filter /ASCIIHexDecode", ahx(runs[:40000])),
        ("/Filter [/ASCII85Decode /FlateDecode]", a85(zlib.compress(runs))),
        ("/Filter [/AHx /LZW /RunLengthDecode]", ahx(lzw(run_length(runs[:60000])))),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 300 >>", zlib.compress(png_rows(image, 300, 1))),
        ("/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 100 >>",
         zlib.compress(png_rows(image, 300, 3))),
        ("/Filter /LZWDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns 100 >>", lzw(tiff_rows(image, 300, 3))),
        ("", text[:30000]),
    ]
    # The catalogue names every stream so that rewriting tools keep them.
    kept = b" ".join(b"%d 0 R" % n for n in range(5, 4 + len(streams)))
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R /KeepStreams [" + kept + b"] >>",
               2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>"}
    number = 4
    for extra, data in streams:
        objects[number] = b"<< /Length %d %s >>\nstream\n" % (len(data), extra.encode()) + data + b"\nendstream"
        number += 1
    body = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objects):
        offsets[n] = len(body)
        body += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % number
    for n in range(1, number):
        body += b"%010d 00000 n \n" % offsets[n]
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref)
    with open(sys.argv[1], "wb") as f:
        f.write(body)


main()

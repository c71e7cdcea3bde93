"""Makes PDFs whose streams use every one-shot filter (and PNG and TIFF predictors), rewrites
them with qpdf (with and without object and cross-reference streams) and writes, for every
stream, the raw bytes, the bytes qpdf decodes and the filter entries of its dictionary.

usage: make_filter_fixtures.py <output folder>
Each line of <output folder>/index.txt: <name> then the Filter/DecodeParms description:
  F <name>...          the filter names (A for an array, N for a single name)
  P <index> <key>=<integer or true/false> ...   a DecodeParms dictionary (-1: not in an array)
"""
import base64
import os
import re
import subprocess
import sys
import zlib

OUT = sys.argv[1]
QPDF = "qpdf"


def png_encode(data, columns, bpp):
    rows = [data[i:i + columns] for i in range(0, len(data), columns)]
    prev = bytes(columns)
    out = bytearray()
    for r, row in enumerate(rows):
        kind = r % 5
        enc = bytearray()
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 0:
                p = 0
            elif kind == 1:
                p = a
            elif kind == 2:
                p = b
            elif kind == 3:
                p = (a + b) // 2
            else:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            enc.append((x - p) & 0xFF)
        out.append(kind)
        out += enc
        prev = row
    return bytes(out)


def tiff_encode(data, columns, colors):
    out = bytearray()
    width = columns * colors
    for start in range(0, len(data), width):
        row = data[start:start + width]
        for i, x in enumerate(row):
            out.append((x - (row[i - colors] if i >= colors else 0)) & 0xFF)
    return bytes(out)


def rl_encode(data):
    out = bytearray()
    i = 0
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
        out.append(j - i - 1)
        out += data[i:j]
        i = j
    return bytes(out + b"\x80")


def lzw_encode(data, early):
    bits = []

    def put(code, width):
        bits.extend((code >> (width - 1 - k)) & 1 for k in range(width))

    def width_for(next_code):
        w = 9
        while next_code + early >= (1 << w) and w < 12:
            w += 1
        return w

    table = {bytes([i]): i for i in range(256)}
    next_code = 258
    put(256, 9)
    w = b""
    first = True
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc
            continue
        put(table[w], 9 if first else width_for(next_code - 1))
        first = False
        table[wc] = next_code
        next_code += 1
        w = bytes([c])
    if w:
        put(table[w], 9 if first else width_for(next_code - 1))
    put(257, width_for(next_code if not first else 258))
    while len(bits) % 8:
        bits.append(0)
    return bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))


def a85(data):
    return base64.a85encode(data) + b"~>"


TEXT = b"BT /F1 12 Tf 72 712 Td (Stream data decoded by the engine) Tj ET\n" * 20
PIXELS = bytes((x * 7 + (x // 15) * 31) & 0xFF for x in range(15 * 12))
GRAY = bytes((x * 13) & 0xFF for x in range(6 * 10))
LZW_TEXT = b"TOBEORNOTTOBEORTOBEORNOT#" * 40

STREAMS = [
    (b"/Filter /FlateDecode", zlib.compress(TEXT), TEXT),
    (b"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 5 >>",
     zlib.compress(png_encode(PIXELS, 15, 3)), PIXELS),
    (b"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 6 >>", zlib.compress(png_encode(GRAY, 6, 1)),
     GRAY),
    (b"/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns 5 >>",
     zlib.compress(tiff_encode(PIXELS, 5, 3)), PIXELS),
    (b"/Filter /ASCIIHexDecode", TEXT[:200].hex().upper().encode() + b">", TEXT[:200]),
    (b"/Filter /ASCII85Decode", a85(TEXT[:301]), TEXT[:301]),
    (b"/Filter /RunLengthDecode", rl_encode(b"aaaaaaaabcdefgh" * 20 + bytes(300)), b"aaaaaaaabcdefgh" * 20 + bytes(300)),
    (b"/Filter [/ASCIIHexDecode /FlateDecode]", zlib.compress(TEXT).hex().encode() + b">", TEXT),
    (b"/Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 6 >>]",
     a85(zlib.compress(png_encode(GRAY, 6, 1))), GRAY),
    (b"/Filter /LZWDecode", lzw_encode(LZW_TEXT, 1), LZW_TEXT),
    (b"/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_encode(LZW_TEXT, 0), LZW_TEXT),
]


def write_pdf(path):
    first_stream = 5
    extra = b" ".join(b"%d 0 R" % (first_stream + i) for i in range(len(STREAMS)))
    content = b"BT ET"
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Extra [" + extra + b"] >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
        4: b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
    }
    for i, (entries, raw, _) in enumerate(STREAMS):
        objs[first_stream + i] = b"<< " + entries + b" /Length %d >>\nstream\n" % len(raw) + raw + b"\nendstream"
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for n in sorted(objs):
        offsets[n] = len(out)
        out += b"%d 0 obj\n" % n + objs[n] + b"\nendobj\n"
    xref = len(out)
    size = max(objs) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    out += b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, size))
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
    with open(path, "wb") as f:
        f.write(out)


def qpdf(*args):
    return subprocess.run([QPDF, *args], check=True, stdout=subprocess.PIPE).stdout


TOKEN = re.compile(rb"<<|>>|\[|\]|/[^\s/\[\]<>()]*|\(|<[0-9A-Fa-f\s]*>|[^\s/\[\]<>()]+")


def parse(tokens, i):
    t = tokens[i]
    if t == b"<<":
        d = {}
        i += 1
        while tokens[i] != b">>":
            key = tokens[i][1:]
            value, i = parse(tokens, i + 1)
            d[key] = value
        return d, i + 1
    if t == b"[":
        a = []
        i += 1
        while tokens[i] != b"]":
            value, i = parse(tokens, i)
            a.append(value)
        return a, i + 1
    if i + 2 < len(tokens) and tokens[i + 2] == b"R":
        return ("ref", t), i + 3
    return t, i + 1


def describe(dictionary):
    lines = []
    f = dictionary.get(b"Filter")
    if f is None:
        return None
    if isinstance(f, list):
        lines.append(b"F A " + b" ".join(x[1:] for x in f))
    else:
        lines.append(b"F N " + f[1:])
    p = dictionary.get(b"DecodeParms")
    groups = [(-1, p)] if isinstance(p, dict) else list(enumerate(p)) if isinstance(p, list) else []
    for index, g in groups:
        if isinstance(g, dict):
            lines.append(b"P %d " % index + b" ".join(k + b"=" + v for k, v in g.items()))
    return lines


def main():
    os.makedirs(OUT, exist_ok=True)
    source = os.path.join(OUT, "source.pdf")
    write_pdf(source)
    files = {"source": source}
    files["objstm_raw"] = os.path.join(OUT, "objstm_raw.pdf")
    qpdf("--object-streams=generate", "--decode-level=none", source, files["objstm_raw"])
    files["objstm"] = os.path.join(OUT, "objstm.pdf")
    qpdf("--object-streams=generate", "--compression-level=9", source, files["objstm"])
    files["qdf"] = os.path.join(OUT, "qdf.pdf")
    qpdf("--qdf", "--object-streams=disable", "--decode-level=none", source, files["qdf"])
    index = []
    for label, path in files.items():
        xref = qpdf("--show-xref", path).decode()
        numbers = [int(m.group(1)) for m in re.finditer(r"^(\d+)/\d+: uncompressed", xref, re.M)]
        for n in numbers:
            shown = subprocess.run([QPDF, "--show-object=%d" % n, path], stdout=subprocess.PIPE).stdout
            if not shown.startswith(b"Object is stream."):
                continue
            text = shown.split(b"Dictionary:", 1)[1]
            dictionary, _ = parse(TOKEN.findall(text), 0)
            lines = describe(dictionary)
            if lines is None:
                continue
            raw = qpdf("--show-object=%d" % n, "--raw-stream-data", path)
            decoded = qpdf("--show-object=%d" % n, "--filtered-stream-data", path)
            name = "%s_%d" % (label, n)
            with open(os.path.join(OUT, name + ".raw"), "wb") as f:
                f.write(raw)
            with open(os.path.join(OUT, name + ".out"), "wb") as f:
                f.write(decoded)
            index.append(name.encode() + b"\n" + b"\n".join(lines) + b"\n")
    # The source streams must decode (in qpdf) to what they were made from.
    for i, (_, _, plain) in enumerate(STREAMS):
        with open(os.path.join(OUT, "source_%d.out" % (5 + i)), "rb") as f:
            if f.read() != plain:
                sys.exit("qpdf decodes source stream %d differently from its input" % (5 + i))
    with open(os.path.join(OUT, "index.txt"), "wb") as f:
        f.write(b"".join(index))


main()

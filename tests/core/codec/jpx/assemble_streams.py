#!/usr/bin/python3
"""Rewrites an opj_compress code stream into a kind opj_compress cannot make itself.

    assemble_streams.py ppm IN OUT SEGMENT    packet headers in PPM segments of SEGMENT bytes,
                                              written in reverse index order
    assemble_streams.py ppt IN OUT SEGMENT    packet headers in PPT segments of SEGMENT bytes,
                                              each tile-part's in reverse index order
    assemble_streams.py reserved IN OUT       a marker 0xFF30 (no segment) in every header
    assemble_streams.py deepen IN OUT LEVELS  more decomposition levels (5/3, one layer, LRCP or RPCL,
                                              one precinct per resolution): the new resolutions
                                              between the LL band and the first kept level are
                                              one sample each with empty bands
    assemble_streams.py ht IN OUT             a CAP marker and the high-throughput block style
    assemble_streams.py palette IN OUT        a JP2 file: the grey stream's samples index a
                                              three-column palette; cdef names the channels
                                              blue, red, green
    assemble_streams.py jp2 IN OUT ENUMCS     a JP2 file with an enumerated colour space
    assemble_streams.py tiles IN OUT MODE     a tiled stream with a spoilt tile-part, with or
                                              without a TLM segment (Ztlm 0, 16-bit Ttlm, 32-bit
                                              Ptlm) listing every tile-part: MODE ht (the first
                                              one's header has a COD with the high-throughput
                                              block style), ht-tlm, nosot (the second one's SOT
                                              marker is no SOT), nosot-tlm or badtile-tlm
                                              (nothing spoilt, but the TLM's last entry names a
                                              tile the image lacks)

Streams for ppm, ppt and deepen must be made with -SOP -EPH, so that the packets can be found
without decoding their headers; the output has neither.
"""
import struct
import sys


def be16(b, at):
    return struct.unpack(">H", b[at:at + 2])[0]


def be32(b, at):
    return struct.unpack(">I", b[at:at + 4])[0]


def segment(marker, body):
    return struct.pack(">HH", marker, len(body) + 2) + body


def parse(data):
    """Main-header segments and tile-parts: ([(marker, body)], [(sot body, [(marker, body)], data)])."""
    assert be16(data, 0) == 0xFF4F
    at = 2
    main = []
    while True:
        marker = be16(data, at)
        if marker == 0xFF90:
            break
        length = be16(data, at + 2)
        main.append((marker, data[at + 4:at + 2 + length]))
        at += 2 + length
    parts = []
    while at + 2 <= len(data) and be16(data, at) == 0xFF90:
        sot = data[at + 4:at + 12]
        psot = be32(sot, 2)
        end = at + psot if psot else len(data) - 2
        q = at + 12
        segs = []
        while be16(data, q) != 0xFF93:
            length = be16(data, q + 2)
            segs.append((be16(data, q), data[q + 4:q + 2 + length]))
            q += 2 + length
        parts.append((sot, segs, data[q + 2:end]))
        at = end
    return main, parts


def build(main, parts):
    out = bytearray(b"\xff\x4f")
    for marker, body in main:
        out += segment(marker, body)
    for sot, segs, body in parts:
        header = b"".join(segment(m, b) for m, b in segs)
        psot = 12 + len(header) + 2 + len(body)
        out += struct.pack(">HH", 0xFF90, 10) + sot[0:2] + struct.pack(">I", psot) + sot[6:8]
        out += header + b"\xff\x93" + body
    out += b"\xff\xd9"
    return bytes(out)


def packets(body):
    """Splits a tile-part body written with SOP and EPH into (header, data) pairs."""
    result = []
    at = 0
    while at < len(body):
        assert body[at:at + 2] == b"\xff\x91", "stream needs -SOP -EPH"
        eph = body.index(b"\xff\x92", at + 6)
        nxt = body.find(b"\xff\x91", eph + 2)
        if nxt < 0:
            nxt = len(body)
        result.append((body[at + 6:eph], body[eph + 2:nxt]))
        at = nxt
    return result


def without_markers(main):
    """The COD segments without the SOP and EPH flags."""
    out = []
    for marker, body in main:
        if marker == 0xFF52:
            body = bytes([body[0] & ~6]) + body[1:]
        out.append((marker, body))
    return out


def split(data, size):
    return [data[i:i + size] for i in range(0, len(data), size)] or [b""]


def ppm(data, size):
    main, parts = parse(data)
    stream = bytearray()
    bodies = []
    for sot, segs, body in parts:
        pk = packets(body)
        headers = b"".join(h for h, _ in pk)
        stream += struct.pack(">I", len(headers)) + headers
        bodies.append((sot, without_markers(segs), b"".join(d for _, d in pk)))
    chunks = split(bytes(stream), size)
    assert len(chunks) <= 256
    ppms = [(0xFF60, bytes([z]) + c) for z, c in enumerate(chunks)]
    return build(without_markers(main) + ppms[::-1], bodies)


def ppt(data, size):
    main, parts = parse(data)
    out = []
    index = {}
    for sot, segs, body in parts:
        pk = packets(body)
        headers = b"".join(h for h, _ in pk)
        tile = be16(sot, 0)
        own = []
        for c in split(headers, size):
            z = index.get(tile, 0)
            own.append((0xFF61, bytes([z]) + c))
            index[tile] = z + 1
        out.append((sot, without_markers(segs) + own[::-1], b"".join(d for _, d in pk)))
    return build(without_markers(main), out)


def reserved(data):
    main, parts = parse(data)
    out = bytearray(build(main[:1], []))[:-2]  # SOC, SIZ
    out += b"\xff\x30"
    for marker, body in main[1:]:
        out += segment(marker, body)
    for sot, segs, body in parts:
        header = b"\xff\x31" + b"".join(segment(m, b) for m, b in segs) + b"\xff\x3f"
        psot = 12 + len(header) + 2 + len(body)
        out += struct.pack(">HH", 0xFF90, 10) + sot[0:2] + struct.pack(">I", psot) + sot[6:8]
        out += header + b"\xff\x93" + body
    out += b"\xff\xd9"
    return bytes(out)


def deepen(data, levels):
    main, parts = parse(data)
    assert len(parts) == 1
    new_main = []
    old = None
    for marker, body in main:
        if marker == 0xFF52:
            old = body[5]
            # LRCP, RLCP and RPCL visit one precinct per resolution in the same order.
            assert body[1] <= 2 and be16(body, 2) == 1 and not body[0] & 1 and body[9] == 1
            body = bytes([body[0] & ~6]) + body[1:5] + bytes([levels]) + body[6:]
        elif marker == 0xFF5C:
            assert body[0] & 0x1F == 0
            steps = body[1:]
            # The LL band keeps its step; the empty resolutions take the coarsest band's.
            body = body[0:1] + steps[0:1] + steps[1:4] * (levels - old) + steps[1:]
        new_main.append((marker, body))
    sot, segs, body = parts[0]
    pk = packets(body)
    components = be16(main[0][1], 34)
    first = pk[:components]
    rest = pk[components:]
    empty = [(b"\x00", b"")] * ((levels - old) * components)
    data_out = b"".join(h + d for h, d in first + empty + rest)
    return build(without_markers(new_main), [(sot, segs, data_out)])


def ht(data):
    main, parts = parse(data)
    out = [main[0], (0xFF50, struct.pack(">IH", 0x00020000, 0))]
    for marker, body in main[1:]:
        if marker == 0xFF52:
            body = body[:8] + bytes([body[8] | 0x40]) + body[9:]
        out.append((marker, body))
    return build(out, parts)


def tiles(data, mode):
    main, parts = parse(data)
    main = [(m, b) for m, b in main if m != 0xFF55]
    if mode.startswith("ht"):
        cod = next(b for m, b in main if m == 0xFF52)
        sot, segs, body = parts[0]
        parts[0] = (sot, segs + [(0xFF52, cod[:8] + bytes([cod[8] | 0x40]) + cod[9:])], body)
    if mode.endswith("tlm"):
        lengths = [12 + sum(4 + len(b) for _, b in segs) + 2 + len(body) for _, segs, body in parts]
        indexes = [be16(sot, 0) for sot, _, _ in parts]
        if mode == "badtile-tlm":
            indexes[-1] = 0xFFF0
        main.append((0xFF55, bytes([0, 0x60]) + b"".join(struct.pack(">HI", t, n) for t, n in zip(indexes, lengths))))
    out = bytearray(build(main, parts))
    if mode.startswith("nosot"):
        second = 2 + sum(4 + len(b) for _, b in main) + be32(out, 2 + sum(4 + len(b) for _, b in main) + 6)
        out[second + 1] = 0x9F
    return bytes(out)


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def jp2(data, enumcs, extra=b"", components=None):
    siz = parse(data)[0][0][1]
    width, height = be32(siz, 2) - be32(siz, 10), be32(siz, 6) - be32(siz, 14)
    nc = be16(siz, 34) if components is None else components
    ihdr = box(b"ihdr", struct.pack(">IIHBBBB", height, width, nc, siz[36], 7, 0, 0))
    colr = box(b"colr", struct.pack(">BBBI", 1, 0, 0, enumcs))
    return (box(b"jP  ", b"\x0d\x0a\x87\x0a") + box(b"ftyp", b"jp2 \x00\x00\x00\x00jp2 ") +
            box(b"jp2h", ihdr + colr + extra) + box(b"jp2c", data))


def palette(data):
    entries = bytearray()
    for i in range(256):
        entries += bytes([i, 255 - i, (i * 5) % 256])
    pclr = box(b"pclr", struct.pack(">HB", 256, 3) + b"\x07\x07\x07" + bytes(entries))
    cmap = box(b"cmap", b"".join(struct.pack(">HBB", 0, 1, k) for k in range(3)))
    # Channel 0 is blue, channel 1 red and channel 2 green.
    cdef = box(b"cdef", struct.pack(">H", 3) + struct.pack(">HHHHHHHHH", 0, 0, 3, 1, 0, 1, 2, 0, 2))
    return jp2(data, 16, pclr + cmap + cdef)


def main():
    kind, source, target = sys.argv[1:4]
    data = open(source, "rb").read()
    if kind == "ppm":
        out = ppm(data, int(sys.argv[4]))
    elif kind == "ppt":
        out = ppt(data, int(sys.argv[4]))
    elif kind == "reserved":
        out = reserved(data)
    elif kind == "deepen":
        out = deepen(data, int(sys.argv[4]))
    elif kind == "ht":
        out = ht(data)
    elif kind == "palette":
        out = palette(data)
    elif kind == "jp2":
        out = jp2(data, int(sys.argv[4]))
    elif kind == "tiles":
        out = tiles(data, sys.argv[4])
    else:
        sys.exit("unknown kind " + kind)
    open(target, "wb").write(out)


if __name__ == "__main__":
    main()

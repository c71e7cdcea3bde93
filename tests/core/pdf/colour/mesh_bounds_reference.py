#!/usr/bin/python3
"""Random mesh shadings (types 4 to 7) and the bounds of their points.

Prints, for each shading, "MESH <type> <function count> <colour space> <dictionary entries>",
"DATA <hex>", "MATRIX a b c d e f" and "BOX left right bottom top" (or "BOX EMPTY"). The data is
packed as ISO 32000-1 8.7.4.5.5 to 8.7.4.5.8 lay it out: free-form and lattice vertices start
on a byte, patches follow one another bit by bit; a shading may end inside its last record,
whose complete points still count. Argument: the random seed.
"""
import random
import sys


class Bits:
    def __init__(self):
        self.value = 0
        self.count = 0

    def put(self, number, width):
        self.value = (self.value << width) | number
        self.count += width

    def align(self):
        self.put(0, (-self.count) % 8)

    def data(self):
        pad = (-self.count) % 8
        return (self.value << pad).to_bytes((self.count + pad) // 8, "big")


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    spaces = {"/DeviceGray": 1, "/DeviceRGB": 3, "/DeviceCMYK": 4}
    for case in range(48):
        kind = 4 + case % 4
        coord_bits = rng.choice([1, 2, 4, 8, 12, 16, 24, 32])
        comp_bits = rng.choice([1, 2, 4, 8, 12, 16])
        flag_bits = rng.choice([2, 4, 8])
        space = rng.choice(list(spaces))
        functions = rng.choice([0, 1])
        comps = 1 if functions else spaces[space]
        x0, x1 = rng.uniform(-500, 0), rng.uniform(1, 800)
        y0, y1 = rng.uniform(-300, 0), rng.uniform(1, 600)
        decode = [x0, x1, y0, y1]
        for _ in range(comps):
            decode += [0, 1]
        coord_max = (1 << coord_bits) - 1
        bits = Bits()
        points = []  # each with the bit position at which it is complete

        def point():
            rx, ry = rng.randrange(coord_max + 1), rng.randrange(coord_max + 1)
            bits.put(rx, coord_bits)
            bits.put(ry, coord_bits)
            points.append((x0 + rx * (x1 - x0) / coord_max, y0 + ry * (y1 - y0) / coord_max, bits.count))

        def colour():
            for _ in range(comps):
                bits.put(rng.randrange(1 << comp_bits), comp_bits)

        for _ in range(rng.randrange(1, 6)):
            if kind in (4, 5):
                if kind == 4:
                    bits.put(rng.randrange(1 << flag_bits), flag_bits)
                point()
                colour()
                bits.align()
            else:
                flag = rng.randrange(4)
                bits.put(flag | (rng.randrange(1 << flag_bits) & ~3), flag_bits)
                count = {(6, 0): 12, (6, 1): 8, (7, 0): 16, (7, 1): 12}[(kind, 1 if flag else 0)]
                for _ in range(count):
                    point()
                for _ in range(4 if flag == 0 else 2):
                    colour()
        data = bits.data()
        if rng.random() < 0.3 and len(data) > 2:
            data = data[: rng.randrange(1, len(data))]
        kept = [p for p in points if p[2] <= len(data) * 8]
        matrix = rng.choice([[1, 0, 0, 1, 0, 0], [2, 0, 0, -0.5, 30, 40], [0.6, 0.8, -0.8, 0.6, 5, -7]])
        entries = "/ShadingType %d /ColorSpace %s /BitsPerCoordinate %d /BitsPerComponent %d /Decode [%s]" % (
            kind, space, coord_bits, comp_bits, " ".join(repr(v) for v in decode))
        if kind != 5:
            entries += " /BitsPerFlag %d" % flag_bits
        else:
            entries += " /VerticesPerRow 2"
        if functions:
            entries += " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
        print("MESH %d %s" % (kind, entries))
        print("DATA " + data.hex().upper())
        print("MATRIX " + " ".join(repr(float(v)) for v in matrix))
        if not kept:
            print("BOX EMPTY")
            continue
        a, b, c, d, e, f = matrix
        corners = []
        xs = [p[0] for p in kept]
        ys = [p[1] for p in kept]
        for x in (min(xs), max(xs)):
            for y in (min(ys), max(ys)):
                corners.append((a * x + c * y + e, b * x + d * y + f))
        print("BOX %r %r %r %r" % (min(p[0] for p in corners), max(p[0] for p in corners),
                                   min(p[1] for p in corners), max(p[1] for p in corners)))


main()

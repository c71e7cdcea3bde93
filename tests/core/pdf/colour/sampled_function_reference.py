#!/usr/bin/python3
"""Random sampled (FunctionType 0) functions and their values by ISO 32000-1 7.10.2.

Prints, for each function, a line "FUNCTION <dictionary entries>", a line "DATA <hex samples>",
then pairs of lines "IN <inputs>" and "OUT <outputs>" for inputs at and between samples.
Argument: the random seed.
"""
import random
import sys


def interpolate(x, xmin, xmax, ymin, ymax):
    if xmax == xmin:
        return ymin
    return (x - xmin) * (ymax - ymin) / (xmax - xmin) + ymin


def pack(samples, bits):
    value = 0
    for sample in samples:
        value = (value << bits) | sample
    total = len(samples) * bits
    pad = (-total) % 8
    value <<= pad
    return value.to_bytes((total + pad) // 8, "big")


def evaluate(f, xs):
    m, n = len(f["size"]), f["n"]
    es = []
    for i in range(m):
        x = min(max(xs[i], f["domain"][2 * i]), f["domain"][2 * i + 1])
        e = interpolate(x, f["domain"][2 * i], f["domain"][2 * i + 1], f["encode"][2 * i], f["encode"][2 * i + 1])
        if f["size"][i] > 1:
            e = min(max(e, 0), f["size"][i] - 1)
        es.append(e)
    strides = [1] * m
    for i in range(1, m):
        strides[i] = strides[i - 1] * f["size"][i - 1]
    outputs = []
    for j in range(n):
        # Multilinear interpolation over the cell's corners.
        v = 0.0
        for corner in range(1 << m):
            weight = 1.0
            position = 0
            for i in range(m):
                size = f["size"][i]
                index = min(int(es[i]), size - 1)
                frac = es[i] - index if size > 1 else 0.0
                if corner >> i & 1:
                    if index + 1 >= size:
                        weight = 0.0
                        break
                    weight *= frac
                    index += 1
                else:
                    weight *= 1.0 - frac
                position += index * strides[i]
            if weight:
                v += weight * f["samples"][position * n + j]
        # The engine's rule for an input of one sample: the value scales by its encoded input.
        for i in range(m):
            if f["size"][i] == 1:
                v *= es[i]
        r = interpolate(v, 0, (1 << f["bits"]) - 1, f["decode"][2 * j], f["decode"][2 * j + 1])
        r = min(max(r, f["range"][2 * j]), f["range"][2 * j + 1])
        outputs.append(r)
    return outputs


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    shapes = [([5], 1), ([2], 3), ([1], 1), ([4, 3], 1), ([3, 2], 3), ([2, 3, 2], 2), ([17], 1)]
    for bits in (1, 2, 4, 8, 12, 16, 24, 32):
        for size, n in shapes:
            m = len(size)
            f = {"size": size, "n": n, "bits": bits}
            f["domain"] = []
            for _ in range(m):
                low = rng.choice([0.0, -1.0, 2.5])
                f["domain"] += [low, low + rng.choice([1.0, 4.0])]
            explicit_encode = rng.random() < 0.5
            if explicit_encode:
                f["encode"] = []
                for s in size:
                    f["encode"] += [0.0, float(s - 1)] if rng.random() < 0.5 else [float(s - 1), 0.0]
            else:
                f["encode"] = []
                for s in size:
                    f["encode"] += [0.0, 1.0 if s == 1 else float(s - 1)]
            f["range"] = []
            f["decode"] = []
            for _ in range(n):
                f["range"] += [-10.0, 10.0]
                f["decode"] += [rng.choice([0.0, -2.0]), rng.choice([1.0, 3.0])]
            count = 1
            for s in size:
                count *= s
            f["samples"] = [rng.randrange(1 << bits) for _ in range(count * n)]
            entries = "/FunctionType 0 /BitsPerSample %d /Size [%s] /Domain [%s] /Range [%s] /Decode [%s]" % (
                bits, " ".join(map(str, size)), " ".join(map(repr, f["domain"])),
                " ".join(map(repr, f["range"])), " ".join(map(repr, f["decode"])))
            if explicit_encode:
                entries += " /Encode [%s]" % " ".join(map(repr, f["encode"]))
            print("FUNCTION " + entries)
            print("DATA " + pack(f["samples"], bits).hex().upper())
            points = []
            for _ in range(12):
                xs = []
                for i in range(m):
                    low, high = f["domain"][2 * i], f["domain"][2 * i + 1]
                    if rng.random() < 0.4 and size[i] > 1:
                        # Exactly at a sample.
                        xs.append(low + (high - low) * rng.randrange(size[i]) / (size[i] - 1))
                    else:
                        xs.append(rng.uniform(low - 0.5, high + 0.5))
                points.append(xs)
            for xs in points:
                print("IN " + " ".join(repr(float("%.6g" % x)) for x in xs))
                print("OUT " + " ".join(repr(y) for y in evaluate(f, [float("%.6g" % x) for x in xs])))


main()

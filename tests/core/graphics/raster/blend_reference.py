#!/usr/bin/python3
"""Floating-point reference of the PDF blend modes and source-over compositing (ISO 32000-1
11.3.5 and 11.3.6; modes 12 and 13 are the ISO 32000-2 colour dodge and burn).

Input lines: kind mode sB sG sR sA dB dG dR dA (bytes). kind rgb: source with alpha sA over an
opaque RGB backdrop; argb: both with alpha; grey: the source's grey (the engine's integer
(59G + 30R + 11B) / 100) over an opaque grey backdrop dB; greya: the same over a grey backdrop
with alpha dA. Output lines: the expected B G R A (grey: grey 0 0 A) as floats on 0..255."""
import math
import sys


def soft_d(x):
    return ((16 * x - 12) * x + 4) * x if x <= 0.25 else math.sqrt(x)


def separable(mode, cb, cs):
    if mode == 1:
        return cb * cs
    if mode == 2:
        return cb + cs - cb * cs
    if mode == 3:
        return separable(8, cs, cb)
    if mode == 4:
        return min(cb, cs)
    if mode == 5:
        return max(cb, cs)
    if mode == 6:
        return 1.0 if cs >= 1 else min(1.0, cb / (1 - cs))
    if mode == 7:
        return 0.0 if cs <= 0 else 1 - min(1.0, (1 - cb) / cs)
    if mode == 8:
        return cb * 2 * cs if cs <= 0.5 else separable(2, cb, 2 * cs - 1)
    if mode == 9:
        if cs <= 0.5:
            return cb - (1 - 2 * cs) * cb * (1 - cb)
        return cb + (2 * cs - 1) * (soft_d(cb) - cb)
    if mode == 10:
        return abs(cb - cs)
    if mode == 11:
        return cb + cs - 2 * cb * cs
    if mode == 12:
        if cb == 0:
            return 0.0
        return 1.0 if cb >= 1 - cs else cb / (1 - cs)
    if mode == 13:
        if cb == 1:
            return 1.0
        return 0.0 if 1 - cb >= cs else 1 - (1 - cb) / cs
    return cs


def lum(c):
    return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]


def clip_color(c):
    l, n, x = lum(c), min(c), max(c)
    if n < 0:
        c = [l + (v - l) * l / (l - n) for v in c]
    if x > 1:
        c = [l + (v - l) * (1 - l) / (x - l) for v in c]
    return c


def set_lum(c, l):
    d = l - lum(c)
    return clip_color([v + d for v in c])


def sat(c):
    return max(c) - min(c)


def set_sat(c, s):
    hi, lo = max(c), min(c)
    if hi == lo:
        return [0.0, 0.0, 0.0]
    return [(v - lo) * s / (hi - lo) for v in c]


def non_separable(mode, cb, cs):
    if mode == 21:
        return set_lum(set_sat(cs, sat(cb)), lum(cb))
    if mode == 22:
        return set_lum(set_sat(cb, sat(cs)), lum(cb))
    if mode == 23:
        return set_lum(cs, lum(cb))
    return set_lum(cb, lum(cs))


def blend(mode, cb, cs):
    """cb, cs: R, G, B on 0..1."""
    if mode == 0:
        return cs
    if mode >= 21:
        return non_separable(mode, cb, cs)
    return [separable(mode, b, s) for b, s in zip(cb, cs)]


def grey_blend(mode, cb, cs):
    if mode >= 21:
        return cs if mode == 24 else cb
    return separable(mode, cb, cs) if mode else cs


def over(cb, ab, cs, a, bl):
    """Source-over with blending of one channel (ISO 32000 11.3.6, unpremultiplied result)."""
    ao = ab + a - ab * a
    if ao == 0:
        return cb, 0.0
    return (a * (1 - ab) * cs + ab * (1 - a) * cb + a * ab * bl) / ao, ao


def main():
    out = []
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        kind, mode = f[0], int(f[1])
        sb, sg, sr, sa, db, dg, dr, da = (int(v) for v in f[2:])
        a = sa / 255
        if kind in ("grey", "greya"):
            g = (sg * 59 + sr * 30 + sb * 11) // 100 / 255
            cb = db / 255
            ab = 1.0 if kind == "grey" else da / 255
            if a == 0:
                v, ao = cb, ab
            else:
                v, ao = over(cb, ab, g, a, grey_blend(mode, cb, g))
            out.append("%.4f 0 0 %.4f" % (v * 255, ao * 255))
            continue
        cs = [sr / 255, sg / 255, sb / 255]
        cb = [dr / 255, dg / 255, db / 255]
        ab = 1.0 if kind == "rgb" else da / 255
        if a == 0:
            res, ao = cb, ab
        else:
            bl = blend(mode, cb, cs)
            res, ao = [], 0.0
            for i in range(3):
                v, ao = over(cb[i], ab, cs[i], a, bl[i])
                res.append(v)
        out.append("%.4f %.4f %.4f %.4f" % (res[2] * 255, res[1] * 255, res[0] * 255, ao * 255))
    sys.stdout.write("\n".join(out) + "\n")


main()

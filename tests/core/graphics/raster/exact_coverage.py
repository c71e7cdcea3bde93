#!/usr/bin/python3
# Exact pixel coverage of polygons, the oracle of the rasterizer tests. Input on stdin: a line
# "W H", then one line per contour of hex-float coordinates "x y x y ...". Coordinates are first
# cut to 1/256 pixel toward zero, as the rasterizer does. Output: for each pixel row, W pairs
# "nonzero evenodd crossing": covered fractions times 255, with rational arithmetic throughout,
# and 1 for a pixel whose parts have winding numbers other than one value or two consecutive
# ones (0 elsewhere): only there can the summed winding area of a cell rasterizer differ.
import math
import sys
from fractions import Fraction as F


def quantize(text):
    return F(math.trunc(float.fromhex(text) * 256), 256)


def mixed(windings):
    return int(len(windings) > 2 or (len(windings) == 2 and max(windings) - min(windings) != 1))


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    width, height = int(lines[0][0]), int(lines[0][1])
    edges = []  # non-vertical edges (x0, y0, x1, y1)
    verticals = []  # (x, ymin, ymax): no part in the winding, but they split the columns
    for contour in lines[1:]:
        pts = [(quantize(contour[i]), quantize(contour[i + 1])) for i in range(0, len(contour), 2)]
        for i, a in enumerate(pts):
            b = pts[(i + 1) % len(pts)]
            if a[0] != b[0]:
                edges.append((a[0], a[1], b[0], b[1]))
            else:
                verticals.append((a[0], min(a[1], b[1]), max(a[1], b[1])))

    def y_at(e, x):
        return e[1] + (e[3] - e[1]) * (x - e[0]) / (e[2] - e[0])

    out = []
    for row in range(height):
        y0, y1 = F(row), F(row + 1)
        pieces = []  # (edge, xmin, xmax) of the edge's part inside the band
        for e in edges:
            ax, ay, bx, by = e
            if ay == by:
                if y0 <= ay < y1:
                    pieces.append((e, min(ax, bx), max(ax, bx)))
                continue
            lo, hi = max(min(ay, by), y0), min(max(ay, by), y1)
            if lo >= hi:
                continue
            xa = ax + (bx - ax) * (lo - ay) / (by - ay)
            xb = ax + (bx - ax) * (hi - ay) / (by - ay)
            pieces.append((e, min(xa, xb), max(xa, xb)))
        xs = set(F(i) for i in range(width + 1))
        xs.update(v[0] for v in verticals if v[1] < y1 and v[2] > y0)
        for p in pieces:
            xs.add(p[1])
            xs.add(p[2])
        for i in range(len(pieces)):
            for j in range(i + 1, len(pieces)):
                (e, a0, a1), (g, b0, b1) = pieces[i], pieces[j]
                lo, hi = max(a0, b0), min(a1, b1)
                if lo >= hi:
                    continue
                se = (e[3] - e[1]) / (e[2] - e[0])
                sg = (g[3] - g[1]) / (g[2] - g[0])
                if se == sg:
                    continue
                x = (g[1] - e[1] + se * e[0] - sg * g[0]) / (se - sg)
                if lo < x < hi:
                    xs.add(x)
        xs = sorted(x for x in xs if 0 <= x <= width)
        nonzero = [F(0)] * width
        evenodd = [F(0)] * width
        windings = [set() for _ in range(width)]
        for xa, xb in zip(xs, xs[1:]):
            xm = (xa + xb) / 2
            col = math.floor(xa)
            if col >= width:
                continue
            winding = 0
            for e in edges:
                if min(e[0], e[2]) < xm < max(e[0], e[2]) and y_at(e, xm) < y0:
                    winding += 1 if e[2] > e[0] else -1
            crossings = sorted((y_at(p[0], xm), 1 if p[0][2] > p[0][0] else -1)
                               for p in pieces if p[1] < xm < p[2])
            top = y0
            for y, step in crossings + [(y1, 0)]:
                area = (xb - xa) * (y - top)
                if area > 0:
                    windings[col].add(winding)
                if winding != 0:
                    nonzero[col] += area
                if winding % 2:
                    evenodd[col] += area
                winding += step
                top = y
        out.append(" ".join("%.4f %.4f %d" % (float(n * 255), float(o * 255), mixed(w))
                            for n, o, w in zip(nonzero, evenodd, windings)))
    print("\n".join(out))


main()

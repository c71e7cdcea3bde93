#!/usr/bin/python3
"""fontTools' view of fonts the TrueType writer and subsetter made; prints OK or what differs.

written SOURCE OUT: OUT, written from SOURCE's face, keeps its glyph order, outlines and
  advances, gives each glyph the bearing of its control box, maps each glyph's lowest source code below U+FFFF to it, and
  names the face without terminating zeros.
subset SOURCE FONTNUMBER OURS REFERENCE KEPT: OURS (glyph i taken from source glyph KEPT[i],
  KEPT a comma list) keeps the glyph set of REFERENCE (pyftsubset with --glyph-names), each glyph
  with the same decomposed outline and metrics.
"""
import math
import sys

from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont


def outline(glyph_set, name):
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    return pen.value


def written(source_path, out_path):
    problems = []
    source = TTFont(source_path)
    out = TTFont(out_path)
    if out.getGlyphOrder() != source.getGlyphOrder():
        problems.append("glyph order differs")
    source_set, out_set = source.getGlyphSet(), out.getGlyphSet()
    for name in source.getGlyphOrder():
        if outline(source_set, name) != outline(out_set, name):
            problems.append("outline of %s differs" % name)
        # The bearing is FreeType's: the left of the outline's control box, which a source's
        # stored bearing can miss by a unit or more.
        bounds = ControlBoundsPen(source_set)
        source_set[name].draw(bounds)
        bearing = math.floor(bounds.bounds[0]) if bounds.bounds else 0
        if (source["hmtx"][name][0], bearing) != out["hmtx"][name]:
            problems.append("metrics of %s: %s, source %s" % (name, out["hmtx"][name], source["hmtx"][name]))
    expected = {}
    for code, name in sorted(source.getBestCmap().items()):
        if code < 0xFFFF and name not in expected.values():
            expected[code] = name
    if out.getBestCmap() != expected:
        problems.append("cmap differs")
    for record in out["name"].names:
        if "\0" in record.toUnicode():
            problems.append("name %d ends in a zero" % record.nameID)
    return problems


def subset(source_path, number, ours_path, reference_path, kept):
    problems = []
    source = TTFont(source_path, fontNumber=number)
    ours = TTFont(ours_path)
    reference = TTFont(reference_path)
    order = source.getGlyphOrder()
    kept_names = [order[int(index)] for index in kept.split(",")]
    if sorted(kept_names) != sorted(reference.getGlyphOrder()):
        problems.append("glyph set %s, pyftsubset %s" % (sorted(kept_names), sorted(reference.getGlyphOrder())))
        return problems
    if len(ours.getGlyphOrder()) != len(kept_names):
        problems.append("%d glyphs, %d kept" % (len(ours.getGlyphOrder()), len(kept_names)))
        return problems
    ours_set, reference_set = ours.getGlyphSet(), reference.getGlyphSet()
    for ours_name, name in zip(ours.getGlyphOrder(), kept_names):
        if outline(ours_set, ours_name) != outline(reference_set, name):
            problems.append("outline of %s differs" % name)
        if ours["hmtx"][ours_name] != reference["hmtx"][name]:
            problems.append("metrics of %s differ" % name)
    reverse = {name: code for code, name in reference.getBestCmap().items()}
    ours_cmap = ours.getBestCmap() or {}
    for ours_name, name in zip(ours.getGlyphOrder(), kept_names):
        if name in reverse and ours_cmap.get(reverse[name]) != ours_name:
            problems.append("code %04X does not map to %s" % (reverse[name], name))
    return problems


if sys.argv[1] == "written":
    problems = written(sys.argv[2], sys.argv[3])
else:
    problems = subset(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5], sys.argv[6])
print("\n".join(problems) if problems else "OK")

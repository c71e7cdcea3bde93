#!/usr/bin/python3
"""Writes builtin_font_data.cpp: the sixteen font programs the font manager hands out by index.

  0-13  the 'CFF ' table of a URW base-35 OpenType font (Debian's fonts-urw-base35), a bare CFF
        font set, for each of the fourteen standard PDF fonts;
  14    a multiple-master Type 1 font (PFB) made from Nimbus Roman Regular (serif);
  15    the same made from Nimbus Sans Regular (sans).

The multiple-master fonts have a weight axis (axis 0) and a width axis (axis 1) and four masters
in the usual corner order, master n lying at the maximum of axis a when bit a of n is set:
  0 light narrow, 1 bold narrow, 2 light wide, 3 bold wide.
A wide or narrow master is the source scaled in x (outline and advance); a bold master is the
scaled outline emboldened by moving every point along the averaged normal of its contour, which
keeps the point count, so the masters stay compatible. The charstrings carry no hints; every
number that differs between the masters goes through othersubrs 14-17 (called from Subrs 4-7),
master 0's values first and then the other masters' deltas, the results taken back with pop.

Usage: make_builtin_fonts.py URW_FOLDER OUTPUT.cpp [PFB_FOLDER]
PFB_FOLDER, when given, also receives the two multiple-master programs as .pfb files.
"""
import math
import os
import sys

from fontTools.encodings.StandardEncoding import StandardEncoding
from fontTools.misc import eexec
from fontTools.misc.psCharStrings import T1CharString
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

# Standard index -> URW file, in the font manager's order.
STANDARD_FONTS = [
    'NimbusMonoPS-Regular', 'NimbusMonoPS-Bold', 'NimbusMonoPS-BoldItalic', 'NimbusMonoPS-Italic',
    'NimbusSans-Regular', 'NimbusSans-Bold', 'NimbusSans-BoldItalic', 'NimbusSans-Italic',
    'NimbusRoman-Regular', 'NimbusRoman-Bold', 'NimbusRoman-BoldItalic', 'NimbusRoman-Italic',
    'StandardSymbolsPS', 'D050000L',
]

# The mapper asks the serif font for four fifths of the weight it asks the sans font for, so the
# serif weight axis runs over four fifths of the sans one: the source outline is the light end.
MM_FONTS = [
    dict(source='NimbusRoman-Regular', name='VarneSerifMM', family='Varne Serif', weights=(320, 720),
         italic_angle=0, underline=(-100, 50)),
    dict(source='NimbusSans-Regular', name='VarneSansMM', family='Varne Sans', weights=(400, 900),
         italic_angle=0, underline=(-100, 50)),
]
# Width axis: the design value is the x scale in thousandths (narrow 0.8, wide 1.2).
WIDTHS = (800, 1200)
# How far the bold masters move each point, in font units across and up (a stem grows by twice
# that). 46 puts weight 700 of the sans axis (0.6 of the way) near Nimbus Sans Bold's stems,
# which are 56 units thicker than the regular ones; Nimbus Roman's differ by 55.
BOLD_X = 46
BOLD_Y = 23
# The miter of a sharp corner is cut at this multiple of the offset.
MITER_LIMIT = 2.0

MASTERS = [(WIDTHS[0] / 1000, False), (WIDTHS[0] / 1000, True), (WIDTHS[1] / 1000, False),
           (WIDTHS[1] / 1000, True)]
# Default design position: the light end of the weight axis, the middle of the width axis.
WEIGHT_VECTOR = (0.5, 0, 0.5, 0)

BLEND_SUBR_FIRST = 4  # Subrs 4-7 blend 1-4 numbers through othersubrs 14-17


# ---- outlines ----------------------------------------------------------------------------------

def read_contours(glyph_set, name):
    """The glyph as contours, each a list of segments ('line', [p]) or ('curve', [c1, c2, p])
    after a leading ('move', [p])."""
    pen = DecomposingRecordingPen(glyph_set)
    glyph_set[name].draw(pen)
    contours, current = [], None
    for op, args in pen.value:
        if op == 'moveTo':
            current = [('move', [args[0]])]
            contours.append(current)
        elif op == 'lineTo':
            current.append(('line', [args[0]]))
        elif op == 'curveTo':
            current.append(('curve', list(args)))
        elif op in ('closePath', 'endPath'):
            current = None
        else:
            raise ValueError('%s: unexpected pen operation %s' % (name, op))
    return contours


def flatten(contour):
    return [p for _, points in contour for p in points]


def rebuild(contour, points):
    out, i = [], 0
    for kind, seg in contour:
        out.append((kind, points[i:i + len(seg)]))
        i += len(seg)
    return out


def signed_area(points):
    return sum(points[i - 1][0] * p[1] - p[0] * points[i - 1][1] for i, p in enumerate(points)) / 2


def outward_offsets(points, sign):
    """Unit-strength offset of each point of a closed control polygon: along the averaged normal
    of its two edges, lengthened so both edges move by one unit (up to the miter limit). Points
    that coincide with a neighbour use the next distinct neighbours, so they move together."""
    n = len(points)
    offsets = []
    for i, p in enumerate(points):
        prev = next((points[(i - k) % n] for k in range(1, n) if points[(i - k) % n] != p), None)
        nxt = next((points[(i + k) % n] for k in range(1, n) if points[(i + k) % n] != p), None)
        if prev is None or nxt is None:
            offsets.append((0.0, 0.0))
            continue
        normals = []
        for a, b in ((prev, p), (p, nxt)):
            dx, dy = b[0] - a[0], b[1] - a[1]
            length = math.hypot(dx, dy)
            normals.append((sign * dy / length, -sign * dx / length))
        mx, my = normals[0][0] + normals[1][0], normals[0][1] + normals[1][1]
        length = math.hypot(mx, my)
        if length < 1e-9:  # the contour turns back on itself: push along the first edge's normal
            offsets.append(normals[0])
            continue
        mx, my = mx / length, my / length
        cosine = mx * normals[0][0] + my * normals[0][1]
        scale = min(1 / cosine, MITER_LIMIT) if cosine > 0 else 1.0
        offsets.append((mx * scale, my * scale))
    return offsets


def master_outline(contours, advance, x_scale, bold):
    """The master's contours with integer points, and its advance."""
    scaled = [[(kind, [(x * x_scale, y) for x, y in seg]) for kind, seg in c] for c in contours]
    if bold:
        polygons = [flatten(c) for c in scaled]
        sign = 1 if sum(signed_area(p) for p in polygons) >= 0 else -1
        moved = []
        for contour, points in zip(scaled, polygons):
            offsets = outward_offsets(points, sign)
            # Shifted right and up by the strength: the left side bearing and the baseline stay.
            new = [(x + BOLD_X * ox + BOLD_X, y + BOLD_Y * oy + BOLD_Y) for (x, y), (ox, oy) in zip(points, offsets)]
            moved.append(rebuild(contour, new))
        scaled = moved
        advance = advance * x_scale + 2 * BOLD_X
    else:
        advance = advance * x_scale
    rounded = [[(kind, [(round(x), round(y)) for x, y in seg]) for kind, seg in c] for c in scaled]
    return rounded, round(advance)


# ---- charstrings -------------------------------------------------------------------------------

def blend_program(args):
    """Charstring tokens that leave the operator's arguments on the stack. args holds, per
    argument, its value in each master. Numbers equal in all masters are pushed as they are;
    runs of the others are blended, at most four at a time (the stack stays within 24)."""
    program, run = [], []

    def flush():
        while run:
            chunk = run[:4]
            del run[:4]
            program.extend(values[0] for values in chunk)
            for values in chunk:
                program.extend(v - values[0] for v in values[1:])
            program.extend([BLEND_SUBR_FIRST + len(chunk) - 1, 'callsubr'])

    for values in args:
        if all(v == values[0] for v in values):
            flush()
            program.append(values[0])
        else:
            run.append(values)
    flush()
    return program


def glyph_program(masters):
    """masters: per master (contours, advance); the masters are point-compatible."""
    def per_master(fn):
        return [fn(contours, advance) for contours, advance in masters]

    def min_x(contours, advance):
        xs = [x for c in contours for _, seg in c for x, _ in seg]
        return min(xs) if xs else 0

    sbx = per_master(min_x)
    program = blend_program([sbx, per_master(lambda c, a: a)]) + ['hsbw']
    current = [(s, 0) for s in sbx]
    reference = masters[0][0]
    for ci, contour in enumerate(reference):
        for si, (kind, seg) in enumerate(contour):
            args = []
            for pi in range(len(seg)):
                points = [m[0][ci][si][1][pi] for m in masters]
                args.append([p[0] - c[0] for p, c in zip(points, current)])
                args.append([p[1] - c[1] for p, c in zip(points, current)])
                current = points
            program += blend_program(args) + [{'move': 'rmoveto', 'line': 'rlineto', 'curve': 'rrcurveto'}[kind]]
        program.append('closepath')
    program.append('endchar')
    return program


def encrypt_charstring(program):
    charstring = T1CharString(program=program)
    charstring.compile()
    return eexec.encrypt(b'\0\0\0\0' + charstring.bytecode, 4330)[0]


def blend_subrs():
    subrs = [
        [3, 0, 'callothersubr', 'pop', 'pop', 'setcurrentpoint', 'return'],  # flex end
        [0, 1, 'callothersubr', 'return'],  # flex start
        [0, 2, 'callothersubr', 'return'],  # flex point
        ['return'],  # hint replacement (no hints here)
    ]
    for count in (1, 2, 3, 4):
        subrs.append([count * len(MASTERS), 13 + count, 'callothersubr'] + ['pop'] * count + ['return'])
    return subrs


# ---- PostScript text ---------------------------------------------------------------------------

def ps_number(value):
    return ('%.6f' % value).rstrip('0').rstrip('.') if isinstance(value, float) else str(value)


def ps_array(values, open_='[', close=']'):
    return open_ + ' '.join(ps_number(v) for v in values) + close


def blend_othersubr(points):
    """A PostScript procedure for othersubr 13 + points: takes the master-0 values and then, per
    value, the deltas of masters 1-3; leaves the blended values for pop to take in order (the
    first value on top). The weights come from the current font's WeightVector."""
    k = len(MASTERS) - 1
    return ('{ %d array astore %d 1 roll %d array astore currentfont /WeightVector get '
            '0 1 %d { 2 index 1 index get 4 index 2 index %d mul %d getinterval aload pop '
            '5 index 3 get mul exch 5 index 2 get mul add exch 4 index 1 get mul add add '
            '3 index 3 1 roll put } for pop exch pop %d -1 0 { 1 index exch get exch } for pop }'
            % (points * k, points + 1, points, points - 1, k, k, points - 1))


def font_program(substitute, glyph_names, charstrings, bbox):
    w0, w1 = substitute['weights']
    lines = []
    out = lines.append
    out('%%!PS-AdobeFont-1.0: %s 001.000' % substitute['name'])
    out('%%%%Title: %s' % substitute['name'])
    out('%% Multiple-master outlines derived from URW++ %s (fonts-urw-base35).' % substitute['source'])
    out('16 dict begin')
    out('/FontInfo 14 dict dup begin')
    out('/version (001.000) readonly def')
    out('/Notice (Outlines derived from URW++ %s; see the fonts-urw-base35 licence.) readonly def'
        % substitute['source'])
    out('/FullName (%s MM) readonly def' % substitute['family'])
    out('/FamilyName (%s) readonly def' % substitute['family'])
    out('/Weight (All) readonly def')
    out('/ItalicAngle %d def' % substitute['italic_angle'])
    out('/isFixedPitch false def')
    out('/UnderlinePosition %d def' % substitute['underline'][0])
    out('/UnderlineThickness %d def' % substitute['underline'][1])
    out('/BlendDesignPositions [[0 0] [1 0] [0 1] [1 1]] def')
    out('/BlendDesignMap [[[%d 0] [%d 1]] [[%d 0] [%d 1]]] def' % (w0, w1, WIDTHS[0], WIDTHS[1]))
    out('/BlendAxisTypes [/Weight /Width] def')
    out('end readonly def')
    out('/FontName /%s def' % substitute['name'])
    out('/Encoding StandardEncoding def')
    out('/PaintType 0 def')
    out('/FontType 1 def')
    out('/FontMatrix [0.001 0 0 0.001 0 0] readonly def')
    out('/WeightVector %s def' % ps_array(WEIGHT_VECTOR))
    # One blended number: a0 d1 d2 d3 -> a0 + d1 w1 + d2 w2 + d3 w3 at the default weights.
    out('/$Blend {%s mul exch %s mul add exch %s mul add add} bind def'
        % tuple(ps_number(float(w)) for w in WEIGHT_VECTOR[:0:-1]))
    # One box that holds every master's glyphs, for the font and for each master: FreeType takes
    # a multiple-master face's box from the first master, and this one is right at any design
    # position.
    out('/FontBBox %s readonly def' % ps_array(bbox, '{', '}'))
    # Design vector (weight, width) -> normalised vector -> weight vector.
    out('/NormalizeDesignVector {exch %d sub %d div exch %d sub %d div} bind def'
        % (w0, w1 - w0, WIDTHS[0], WIDTHS[1] - WIDTHS[0]))
    out('/ConvertDesignVector {1 index 1 exch sub 1 index 1 exch sub 1 index 1 index mul '
        '4 index 2 index mul 3 index 5 index mul 6 index 6 index mul 8 4 roll pop pop pop pop} bind def')
    # Last in the clear part: per-master values. Its Private entry ends the font dictionary for
    # readers that look for the private dictionary by its name.
    out('/Blend 3 dict dup begin')
    # Blended entries hold one array per number, each with the number's value in every master.
    out('/FontBBox {%s} def' % ' '.join(ps_array([v] * len(MASTERS), '{', '}') for v in bbox))
    out('/FontInfo 3 dict dup begin')
    out('/UnderlinePosition %s def' % ps_array([substitute['underline'][0]] * len(MASTERS)))
    out('/UnderlineThickness %s def' % ps_array([substitute['underline'][1]] * len(MASTERS)))
    out('end readonly def')
    out('/Private 14 dict def')
    out('end def')
    out('currentdict end')
    out('currentfile eexec')
    clear = ('\n'.join(lines) + '\n').encode('ascii')

    private = []
    add = private.append
    add(b'dup /Private 16 dict dup begin')
    add(b'/RD{string currentfile exch readstring pop}executeonly def')
    add(b'/ND{noaccess def}executeonly def')
    add(b'/NP{noaccess put}executeonly def')
    add(b'/MinFeature{16 16}def')
    add(b'/password 5839 def')
    add(b'/BlueValues [] def')
    add(b'/lenIV 4 def')
    procs = ['{}'] * 14 + [blend_othersubr(n) for n in (1, 2, 3, 4, 6)]
    add(('/OtherSubrs [\n' + '\n'.join(procs) + '\n] ND').encode('ascii'))
    subrs = blend_subrs()
    add(b'/Subrs %d array' % len(subrs))
    for i, subr in enumerate(subrs):
        data = encrypt_charstring(subr)
        add(b'dup %d %d RD ' % (i, len(data)) + data + b' NP')
    add(b'ND')
    add(b'2 index /CharStrings %d dict dup begin' % len(glyph_names))
    for name in glyph_names:
        data = charstrings[name]
        add(b'/%s %d RD ' % (name.encode('ascii'), len(data)) + data + b' ND')
    add(b'end')
    add(b'end')
    add(b'readonly put')
    add(b'noaccess put')
    add(b'dup /FontName get exch definefont pop')
    add(b'mark currentfile closefile')
    plain = b'\n'.join(private) + b'\n'
    # The first four ciphertext bytes must not all read as hex digits, or readers take the
    # section for hex.
    for seed in range(256):
        cipher = eexec.encrypt(bytes([seed, 0, 0, 0]) + plain, 55665)[0]
        if any(chr(b) not in '0123456789abcdefABCDEF \t\r\n' for b in cipher[:4]):
            break
    trailer = ('0' * 64 + '\n') * 8 + 'cleartomark\n'
    return pfb([(1, clear), (2, cipher), (1, trailer.encode('ascii'))])


def pfb(segments):
    out = bytearray()
    for kind, data in segments:
        out += bytes([0x80, kind]) + len(data).to_bytes(4, 'little') + data
    return bytes(out + b'\x80\x03')


def make_mm_font(urw, substitute):
    font = TTFont(os.path.join(urw, substitute['source'] + '.otf'))
    glyph_set = font.getGlyphSet()
    names = [n for n in font.getGlyphOrder() if n in glyph_set]
    widths = font['hmtx'].metrics
    charstrings, bbox = {}, [0, 0, 0, 0]
    for name in names:
        contours = read_contours(glyph_set, name)
        masters = [master_outline(contours, widths[name][0], s, b) for s, b in MASTERS]
        charstrings[name] = encrypt_charstring(glyph_program(masters))
        for x, y in (p for outline, _ in masters for c in outline for _, seg in c for p in seg):
            bbox = [min(bbox[0], x), min(bbox[1], y), max(bbox[2], x), max(bbox[3], y)]
    if '.notdef' in names:  # .notdef first, as Type 1 readers expect
        names.remove('.notdef')
        names.insert(0, '.notdef')
    missing = [n for n in StandardEncoding if n != '.notdef' and n not in charstrings]
    if missing:
        raise SystemExit('%s lacks standard glyphs: %s' % (substitute['source'], ' '.join(missing)))
    return font_program(substitute, names, charstrings, bbox)


# ---- output ------------------------------------------------------------------------------------

def c_literal_lines(data, width=100):
    """The bytes as C string literal lines; every non-printable byte as a three-digit octal
    escape, so no escape can swallow the character after it."""
    line, lines = [], []
    length = 0
    for b in data:
        c = chr(b)
        token = c if 32 <= b < 127 and c not in '"\\?' else '\\%03o' % b
        line.append(token)
        length += len(token)
        if length >= width:
            lines.append('"%s"' % ''.join(line))
            line, length = [], 0
    if line or not lines:
        lines.append('"%s"' % ''.join(line))
    return lines


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    urw, output = sys.argv[1], sys.argv[2]
    programs = []
    for name in STANDARD_FONTS:
        path = os.path.join(urw, name + '.otf')
        if not os.path.exists(path):
            raise SystemExit('%s missing: apt-get install fonts-urw-base35' % path)
        programs.append((name, TTFont(path).reader['CFF ']))
    for substitute in MM_FONTS:
        programs.append((substitute['name'], make_mm_font(urw, substitute)))
        if len(sys.argv) == 4:
            with open(os.path.join(sys.argv[3], substitute['name'] + '.pfb'), 'wb') as f:
                f.write(programs[-1][1])
    with open(output + '.tmp', 'w') as out:
        out.write('// Generated by make_builtin_fonts.py from fonts-urw-base35. Do not edit.\n')
        out.write('#include "core/graphics/font/builtin_fonts.h"\n\nnamespace {\n\n')
        for i, (name, data) in enumerate(programs):
            out.write('// %s, %d bytes\nconst char kProgram%d[] =\n' % (name, len(data), i))
            out.write('\n'.join(c_literal_lines(data)) + ';\n\n')
        out.write('}  // namespace\n\nconst CQV_BuiltinFontProgram kBuiltinFontPrograms[16] = {\n')
        for i, _ in enumerate(programs):
            out.write('    {reinterpret_cast<const uint8_t*>(kProgram%d), sizeof kProgram%d - 1},\n' % (i, i))
        out.write('};\n')
    os.replace(output + '.tmp', output)


if __name__ == '__main__':
    main()

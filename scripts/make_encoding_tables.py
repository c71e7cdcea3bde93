#!/usr/bin/env python3
"""Writes core/pdf/font/encoding_tables.cpp: the predefined simple-font encodings as glyph names
and as Unicode values.

Sources: Ghostscript's encoding resources (Debian's libgs10-common, Resource/Init/gs_*_e.ps) for
the glyph names of each code, and fontTools' Adobe Glyph List (python3-fonttools) for the Unicode
of each name. Run it again only when those sources change:
  /usr/bin/python3 scripts/make_encoding_tables.py > core/pdf/font/encoding_tables.cpp
"""
import glob
import re
import sys

from fontTools import agl

INIT = sorted(glob.glob("/usr/share/ghostscript/*/Resource/Init"))[-1]
TOKEN = re.compile(r"%[^\n]*|/[^\s/\[\]{}()<>%]+|[^\s/\[\]{}()<>%]+")


def parse(path, known):
    """Names of the one encoding defined in a gs_*_e.ps file, codes 0 to 255."""
    words = [w for w in TOKEN.findall(open(path, encoding="latin-1").read()) if not w.startswith("%")]
    names = None
    stack = []
    for i, w in enumerate(words):
        if names is None:
            if w.startswith("/") and w[1:].endswith("Encoding") and w != "/currentglobal":
                names = []
            continue
        if w in known and i + 5 < len(words) and words[i + 3] == "getinterval":
            first, count = int(words[i + 1]), int(words[i + 2])
            names.extend(known[w][first:first + count])
            continue
        if w.startswith("/"):
            names.append(w[1:])
        elif w in ("packedarray", "]", "def", ".defineencoding"):
            break
    return (names + [".notdef"] * 256)[:256]


def unicode_of(name):
    if name == ".notdef":
        return 0
    if name in agl.LEGACY_AGL2UV:
        return agl.LEGACY_AGL2UV[name][0]
    if name in agl.AGL2UV:
        return agl.AGL2UV[name]
    if re.fullmatch(r"a\d+", name):
        index = int(name[1:])
        if index < len(agl._AGL_ZAPF_DINGBATS) and agl._AGL_ZAPF_DINGBATS[index] != " ":
            return ord(agl._AGL_ZAPF_DINGBATS[index])
    return 0


def main():
    known = {}
    known["StandardEncoding"] = parse(INIT + "/gs_std_e.ps", known)
    known["ISOLatin1Encoding"] = parse(INIT + "/gs_il1_e.ps", known)
    names = {
        1: parse(INIT + "/gs_wan_e.ps", known),
        2: parse(INIT + "/gs_mro_e.ps", known),
        3: parse(INIT + "/gs_mex_e.ps", known),
        4: known["StandardEncoding"],
        5: parse(INIT + "/gs_sym_e.ps", known),
        6: parse(INIT + "/gs_dbt_e.ps", known),
        7: parse(INIT + "/gs_pdf_e.ps", known),
    }
    # The PDF reference's WinAnsiEncoding: the unused codes draw a bullet, 0xA0 is a space and
    # 0xAD a hyphen.
    for code in (0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D):
        names[1][code] = "bullet"
    names[1][0xA0] = "space"
    names[1][0xAD] = "hyphen"
    names[7][0x7F] = names[7][0x9F] = names[7][0xAD] = ".notdef"
    unicode = {i: [unicode_of(n) if code >= 32 else 0 for code, n in enumerate(names[i])] for i in names}
    for code in range(24, 32):
        unicode[7][code] = unicode_of(names[7][code])
    for code in range(1, 0x18):
        unicode[7][code] = code
    # Symbol for TrueType symbol fonts.
    unicode[8] = list(unicode[5])
    for code, value in {0x60: 0x203E, 0x66: 0x03C6, 0x6A: 0x03D5, 0xA4: 0x2215, 0xA9: 0x2664, 0xB7: 0x2219,
                        0xBC: 0x22EF, 0xD2: 0x00AE, 0xD3: 0x00A9, 0xD4: 0x2122}.items():
        unicode[8][code] = value
    for code in [0xA0, 0xBD, 0xBE, 0xC0, 0xE2, 0xE3, 0xE4, 0xF4] + list(range(0xE6, 0xF0)) + list(range(0xF6, 0xFF)):
        unicode[8][code] = 0

    out = sys.stdout
    out.write("// Made by scripts/make_encoding_tables.py from Ghostscript's encoding resources and the\n")
    out.write("// Adobe Glyph List of fontTools; do not edit by hand.\n")
    out.write("// clang-format off\n")
    out.write('#include "core/pdf/font/font_encoding.h"\n\n')
    out.write("const uint16_t kPredefinedEncodingUnicode[9][256] = {\n")
    for i in range(9):
        values = unicode.get(i, [0] * 256)
        out.write("    {")
        out.write(", ".join("0x%04X" % (v if v <= 0xFFFF else 0) for v in values))
        out.write("},\n")
    out.write("};\n\n")
    out.write("const char* const kPredefinedEncodingNames[8][256] = {\n    {nullptr},\n")
    for i in range(1, 8):
        first = 24 if i == 7 else 32
        entries = []
        for code, n in enumerate(names[i]):
            entries.append('"%s"' % n if code >= first and n != ".notdef" else "nullptr")
        out.write("    {" + ", ".join(entries) + "},\n")
    out.write("};\n")


if __name__ == "__main__":
    main()

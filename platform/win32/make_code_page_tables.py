#!/usr/bin/python3
"""Writes code_page_tables.cpp: the one set of Windows code-page tables of the stand-in, read by
MultiByteToWideChar/WideCharToMultiByte and by the engine runtime's CodePageToUnicode and
UnicodeToCodePage alike.

Where the data comes from: Wine's code-page files /usr/share/wine/nls/c_<page>.nls (Debian's
wine64 package), which Wine builds from the Unicode Consortium's Windows best-fit tables
(bestfit<page>.txt). Each file holds the header of the page (default characters, lead-byte
ranges), the bytes-to-Unicode table (with its double-byte tables) and the Unicode-to-bytes table
that includes Windows's best-fit replacements. Only the mappings are taken: the tables written
here have a layout of their own (ranges of sequences, deltas and lists).

A unit whose Unicode-to-bytes entry is the page's default character is kept as unmapped unless it
is that character itself, so callers can tell when the default character stood in (Windows's
lpUsedDefaultChar). A double-byte entry that holds the default unit is kept as unmapped too,
which gives the same unit back.

Run: /usr/bin/python3 platform/win32/make_code_page_tables.py > platform/win32/code_page_tables.cpp
"""
import struct
import sys

PAGES = [874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]
UNMAPPED = 0xFEFF
NLS = "/usr/share/wine/nls/c_%d.nls"


def read_page(page):
    """Returns (header dict, singles {byte: unit}, leads [byte], doubles {code: unit},
    unit_to_code {unit: code})."""
    with open(NLS % page, "rb") as f:
        data = f.read()
    words = struct.unpack("<%dH" % (len(data) // 2), data[:len(data) // 2 * 2])
    header_size = words[0]
    assert header_size == 13 and words[1] == page, "unexpected header in %s" % (NLS % page)
    max_size, default_char, default_unit = words[2], words[3], words[4]
    lead_ranges = data[14:26]
    mb = words[14:270]
    position = 270
    if words[position]:  # glyph table, not used for flags 0
        position += 256
    position += 1
    double_byte = words[position] != 0
    position += 1
    leads = []
    doubles = {}
    if double_byte:
        offsets = words[position:position + 256]
        for i in range(0, 12, 2):
            first, last = lead_ranges[i], lead_ranges[i + 1]
            if first == 0 and last == 0:
                break
            leads.extend(range(first, last + 1))
        for lead in leads:
            sub = words[position + offsets[lead]:position + offsets[lead] + 256]
            for trail in range(256):
                doubles[lead << 8 | trail] = sub[trail]
    singles = {b: mb[b] for b in range(256) if b not in leads}
    wc_start = 13 + words[13] + 1
    if max_size == 1:
        wc = list(data[2 * wc_start:2 * wc_start + 65536])
    else:
        wc = list(words[wc_start:wc_start + 65536])
    assert len(wc) == 65536
    # The unit the default character stands for (U+003F for '?').
    default_char_unit = singles.get(default_char, default_char)
    unit_to_code = {}
    for unit in range(65536):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        code = wc[unit]
        if code == default_char and unit != default_char_unit:
            continue
        unit_to_code[unit] = code
    # The double-byte code of the default unit is its own mapping; other codes holding the
    # default unit have none.
    default_unit_code = wc[default_unit]
    for code in list(doubles):
        if doubles[code] == default_unit and code != default_unit_code:
            doubles[code] = UNMAPPED
    for b in list(singles):
        if singles[b] == default_unit and b != default_unit_code:
            singles[b] = UNMAPPED
    header = {"default_char": default_char, "default_unit": default_unit, "double_byte": double_byte}
    return header, singles, leads, doubles, unit_to_code


def le16(v):
    return [v & 0xFF, v >> 8]


def segments(keys, value_of, gap_fill):
    """Splits the keys (sorted) into (first, last, kind, values) runs."""
    out = []
    i = 0
    pending = []  # kind-1 list being gathered: (key, value)

    def flush():
        if not pending:
            return
        values = [v for _, v in pending]
        out.append((pending[0][0], pending[-1][0], 1, values))
        pending.clear()

    n = len(keys)
    while i < n:
        k = keys[i]
        run = 1
        while i + run < n and keys[i + run] == k + run and value_of(keys[i + run]) == value_of(k) + run:
            run += 1
        if run >= 3:
            flush()
            out.append((k, k + run - 1, 2, [value_of(k)]))
            i += run
            continue
        if pending and k - pending[-1][0] - 1 > gap_fill:
            flush()
        if pending:
            for filler in range(pending[-1][0] + 1, k):
                pending.append((filler, UNMAPPED))
        pending.append((k, value_of(k)))
        i += 1
    flush()
    result = []
    for first, last, kind, values in out:
        if kind == 1 and len(values) >= 3 and UNMAPPED not in values and max(values) - min(values) <= 255:
            base = min(values)
            result.append((first, last, 4, [base] + [v - base for v in values]))
        else:
            result.append((first, last, kind, values))
    return result


def encode_data(kind, values, data):
    offset = len(data)
    if kind == 4:
        data += le16(values[0]) + values[1:]
    elif kind != 3:
        for v in values:
            data += le16(v)
    assert offset <= 0xFFFF, "data offset beyond 16 bits"
    return offset


def emit_bytes(name, data):
    # A string literal compiles far faster than a braced list of the same bytes.
    lines = ["static const uint8_t %s[] =" % name]
    if not data:
        lines.append('    "";')
        return "\n".join(lines)
    for i in range(0, len(data), 32):
        lines.append('    "' + "".join("\\x%02X" % b for b in data[i:i + 32]) + '"')
    lines[-1] += ";"
    return "\n".join(lines)


def build(page):
    info, singles, leads, doubles, unit_to_code = read_page(page)
    lead_table = []
    trail_ranges = []
    byte_data = []
    for b in range(256):
        if b in leads:
            trails = [t for t in range(256) if doubles[(b << 8) | t] != UNMAPPED]
            first_index = len(trail_ranges)
            if not trails:
                trail_ranges.append((0, 3, 0))
            else:
                runs = segments(trails, lambda t: doubles[(b << 8) | t], 2)
                for index, (first, last, kind, values) in enumerate(runs):
                    trail_ranges.append((first, kind, encode_data(kind, values, byte_data)))
                    # Trail ranges carry no end: a gap needs its own unmapped range.
                    following = runs[index + 1][0] if index + 1 < len(runs) else 0x100
                    if following != last + 1:
                        trail_ranges.append((last + 1, 3, 0))
            lead_table.append((len(trail_ranges) - first_index, first_index))
        else:
            lead_table.append((0, singles[b]))
    units = sorted(unit_to_code)
    unit_ranges = []
    unit_data = []
    for first, last, kind, values in segments(units, lambda u: unit_to_code[u], 3):
        unit_ranges.append((first, last, kind, encode_data(kind, values, unit_data)))
    mapped = [b for b in singles if singles[b] != UNMAPPED] + [c for c in doubles if doubles[c] != UNMAPPED]
    double_byte = info["double_byte"]
    header = (page, 0x201 if double_byte else 0x101, 2 if double_byte else 1, 1 if double_byte else 0,
              max(mapped), info["default_char"], units[0], units[-1], info["default_unit"])
    return header, lead_table, trail_ranges, byte_data, unit_ranges, unit_data


def main():
    out = sys.stdout
    out.write("// Generated by make_code_page_tables.py from Wine's code-page files (c_<page>.nls, built\n")
    out.write("// from the Unicode Consortium's Windows best-fit tables); do not edit.\n")
    out.write('#include "platform/win32/code_page_tables.h"\n\n')
    out.write("// clang-format off\n")
    records = []
    for page in PAGES:
        header, lead_table, trail_ranges, byte_data, unit_ranges, unit_data = build(page)
        out.write("static const KtwLeadByteEntry kLead%d[256] = {\n" % page)
        for i in range(0, 256, 8):
            out.write("    " + " ".join("{%d, 0x%04X}," % e for e in lead_table[i:i + 8]) + "\n")
        out.write("};\n")
        trail_name = "nullptr"
        if trail_ranges:
            trail_name = "kTrailRanges%d" % page
            out.write("static const KtwTrailRange %s[] = {\n" % trail_name)
            for i in range(0, len(trail_ranges), 6):
                out.write("    " + " ".join("{0x%02X, %d, %d}," % r for r in trail_ranges[i:i + 6]) + "\n")
            out.write("};\n")
        out.write(emit_bytes("kByteData%d" % page, byte_data) + "\n")
        out.write("static const KtwUnitRange kUnitRanges%d[] = {\n" % page)
        for i in range(0, len(unit_ranges), 4):
            out.write("    " + " ".join("{0x%04X, 0x%04X, %d, %d}," % r for r in unit_ranges[i:i + 4]) + "\n")
        out.write("};\n")
        out.write(emit_bytes("kUnitData%d" % page, unit_data) + "\n\n")
        records.append("    {{%s}, kLead%d, %s, kByteData%d, %d, kUnitRanges%d, kUnitData%d}," % (
            ", ".join("0x%X" % v for v in header), page, trail_name, page, len(unit_ranges), page, page))
    out.write("const KtwCodePageTable kCodePageTables[kCodePageTableCount] = {\n")
    out.write("\n".join(records) + "\n")
    out.write("};\n")
    out.write("// clang-format on\n")


if __name__ == "__main__":
    main()

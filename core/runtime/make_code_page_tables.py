#!/usr/bin/python3
"""Writes code_page_tables.cpp: the engine's own mapping tables of the Windows code pages.

The mappings are read once, at development time, from glibc's iconv converters (CP874, CP932,
CP936, CP949, CP950, CP1250..CP1258), whose byte-to-Unicode direction follows the published
Microsoft tables. Only one-to-one pairs are kept: a unit is written back only when it is produced
by decoding, so best-fit and decomposing extras of iconv's encoders stay unmapped ('?').

Run: /usr/bin/python3 core/runtime/make_code_page_tables.py > core/runtime/code_page_tables.cpp
"""
import ctypes
import errno

libc = ctypes.CDLL(None, use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]
FAILED = ctypes.c_size_t(-1).value
PAGES = [874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258]
UNMAPPED = 0xFEFF


def convert(cd, data):
    """Returns (bytes or None, errno)."""
    libc.iconv(cd, None, None, None, None)
    inb = ctypes.create_string_buffer(data, len(data))
    outb = ctypes.create_string_buffer(64)
    ip = ctypes.c_char_p(ctypes.addressof(inb))
    il = ctypes.c_size_t(len(data))
    op = ctypes.c_char_p(ctypes.addressof(outb))
    ol = ctypes.c_size_t(64)
    ctypes.set_errno(0)
    r = libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
    if r == FAILED or il.value != 0:
        return None, ctypes.get_errno()
    libc.iconv(cd, None, None, ctypes.byref(op), ctypes.byref(ol))
    return outb.raw[:64 - ol.value], 0


def read_page(page):
    dec = libc.iconv_open(b"UTF-16LE", b"CP%d" % page)
    enc = libc.iconv_open(b"CP%d" % page, b"UTF-16LE")
    singles, leads, doubles = {}, [], {}
    for b in range(256):
        out, err = convert(dec, bytes([b]))
        if out is not None and len(out) == 2:
            singles[b] = int.from_bytes(out, "little")
        elif out is None and err == errno.EINVAL:
            leads.append(b)
    for lead in leads:
        for trail in range(256):
            out, _ = convert(dec, bytes([lead, trail]))
            if out is not None and len(out) == 2:
                doubles[(lead << 8) | trail] = int.from_bytes(out, "little")
    decoded = dict(singles)
    decoded.update(doubles)
    inverse = {}
    for code, unit in decoded.items():
        inverse.setdefault(unit, []).append(code)
    unit_to_code = {}
    for unit, codes in inverse.items():
        out, _ = convert(enc, unit.to_bytes(2, "little"))
        choice = int.from_bytes(out, "big") if out else None
        unit_to_code[unit] = choice if choice in codes else min(codes)
    return singles, leads, doubles, unit_to_code


def le16(v):
    return [v & 0xFF, v >> 8]


def segments(keys, value_of, gap_fill):
    """Splits the keys (sorted, dense where mapped) into (first, last, kind, values) runs."""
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
    lines = ["static const uint8_t %s[] = {" % name]
    if not data:
        data = [0]
    for i in range(0, len(data), 24):
        lines.append("    " + ",".join("0x%02X" % b for b in data[i:i + 24]) + ",")
    lines.append("};")
    return "\n".join(lines)




def build(page):
    singles, leads, doubles, unit_to_code = read_page(page)
    double_byte = bool(leads)
    lead_table = []
    trail_ranges = []
    byte_data = []
    for b in range(256):
        if b in leads:
            trails = sorted(t for t in range(256) if (b << 8) | t in doubles)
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
            lead_table.append((0, singles.get(b, UNMAPPED)))
    units = sorted(unit_to_code)
    unit_ranges = []
    unit_data = []
    for first, last, kind, values in segments(units, lambda u: unit_to_code[u], 3):
        unit_ranges.append((first, last, kind, encode_data(kind, values, unit_data)))
    codes = list(singles) + list(doubles)
    header = (page, 0x201 if double_byte else 0x101, 2 if double_byte else 1, 1 if double_byte else 0,
              max(codes), 0x3F, units[0], units[-1], 0x3F)
    return header, lead_table, trail_ranges, byte_data, unit_ranges, unit_data


def main():
    print("// Generated by make_code_page_tables.py from glibc's iconv converters; do not edit.")
    print("// Mapping tables of the Windows code pages the engine converts without the platform.")
    print('#include "core/runtime/code_page_tables.h"')
    print()
    print("// clang-format off")
    records = []
    for page in PAGES:
        header, lead_table, trail_ranges, byte_data, unit_ranges, unit_data = build(page)
        print("static const CQV_LeadByteEntry kLead%d[256] = {" % page)
        for i in range(0, 256, 8):
            print("    " + " ".join("{%d, 0x%04X}," % e for e in lead_table[i:i + 8]))
        print("};")
        trail_name = "nullptr"
        if trail_ranges:
            trail_name = "kTrailRanges%d" % page
            print("static const CQV_TrailRange %s[] = {" % trail_name)
            for i in range(0, len(trail_ranges), 6):
                print("    " + " ".join("{0x%02X, %d, %d}," % r for r in trail_ranges[i:i + 6]))
            print("};")
        print(emit_bytes("kByteData%d" % page, byte_data))
        print("static const CQV_UnitRange kUnitRanges%d[] = {" % page)
        for i in range(0, len(unit_ranges), 4):
            print("    " + " ".join("{0x%04X, 0x%04X, %d, %d}," % r for r in unit_ranges[i:i + 4]))
        print("};")
        print(emit_bytes("kUnitData%d" % page, unit_data))
        print()
        records.append("    {{%s}, kLead%d, %s, kByteData%d, %d, kUnitRanges%d, kUnitData%d}," % (
            ", ".join("0x%X" % v for v in header), page, trail_name, page, len(unit_ranges), page, page))
    print("const CQV_CodePageTable kCodePageTables[kCodePageTableCount] = {")
    print("\n".join(records))
    print("};")
    print("// clang-format on")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the kept inputs of tests/regress/<fuzz target>/ that are reduced reproducers of faults
found on real files (each fuzz target replays its folder in ctest). Inputs kept from a fuzzer's
crash are committed as found and are not made here.

    /usr/bin/python3 tests/regress/make_inputs.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def classic(objects, note, broken=None):
    """A classic-table file; broken maps an object number to the offset its entry should give."""
    out = bytearray(b"%PDF-1.4\n% reduced reproducer: " + note.encode() + b"; made by tests/regress/make_inputs.py\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    offsets.update(broken or {})
    size = max(offsets) + 1
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, table)
    return out, table


PAGE = [
    (1, b"<< /Type /Catalog /Pages 2 0 R >>"),
    (2, b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    (3, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>"),
]


def offset_zero():
    # An in-use entry whose offset is 0: the object reads as null, the file still opens.
    data, _ = classic(PAGE, "an in-use cross-reference entry points at offset 0",
                      {4: 0})
    return data


def offset_in_a_hole():
    # An in-use entry that points into bytes that hold no object, as in a damaged file.
    objects = PAGE + [(5, b"<< /Filler (" + b" " * 40 + b") >>")]
    note = "an in-use cross-reference entry points into a hole"
    data, _ = classic(objects, note, {4: 0})
    hole = data.index(b"(") + 20
    data, _ = classic(objects, note, {4: hole})
    return data


def classic_then_xref_stream():
    # A classic table, then an update whose cross-reference stream's /Prev is that table, as an
    # incremental save with cross-reference streams writes it.
    base = PAGE + [(4, b"<< /Length 8 >>\nstream\n0 0 m S\n\nendstream")]
    data, table = classic(base, "a classic table updated by a cross-reference stream")
    offsets = {}
    offsets[4] = len(data)
    content = b"0 0 m 9 9 l S"
    data += b"4 0 obj\n<< /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (len(content), content)
    offsets[5] = len(data)
    entries = b"".join(b"\x01" + offsets[n].to_bytes(4, "big") + b"\x00\x00" for n in (4, 5))
    body = b"<< /Type /XRef /Size 6 /Index [4 2] /W [1 4 2] /Root 1 0 R /Prev %d /Length %d >>\nstream\n" % (
        table, len(entries))
    data += b"5 0 obj\n" + body + entries + b"\nendstream\nendobj\n"
    data += b"startxref\n%d\n%%%%EOF\n" % offsets[5]
    return data


INPUTS = {
    "fuzz_pdf_parser": {
        "xref_entry_at_offset_zero.pdf": offset_zero,
        "xref_entry_in_a_hole.pdf": offset_in_a_hole,
        "classic_table_then_xref_stream.pdf": classic_then_xref_stream,
    },
}

for target, files in INPUTS.items():
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    for name, make in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(make())

#!/usr/bin/env python3
"""Writes a workbook whose first sheet inflates far beyond its file size (a zip bomb of well-formed
XML): make_bomb_workbook.py OUT.xlsx [MEGABYTES]. The sample workbook's first sheet gets, after its
cells, an extension list of MEGABYTES (default 400) of tiny empty elements, which a reader that
builds a tree of the sheet pays for many times over; the file stays near 1 MB."""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../../scripts"))
import make_sample_workbook  # noqa: E402


def main(path, megabytes):
    base = path + ".base.xlsx"
    make_sample_workbook.main(base, make_sample_workbook.SHEETS)
    chunk = b"<x:a/>" * (1 << 16)
    with zipfile.ZipFile(base) as source, zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
        for item in source.infolist():
            data = source.read(item.filename)
            if item.filename != "xl/worksheets/sheet1.xml":
                out.writestr(item, data)
                continue
            head, tail = data.split(b"</worksheet>")
            big = zipfile.ZipInfo(item.filename, item.date_time)
            big.compress_type = zipfile.ZIP_DEFLATED
            with out.open(big, "w") as sheet:
                sheet.write(head + b'<extLst><ext uri="{00000000-0000-0000-0000-000000000000}" xmlns:x="urn:bomb">')
                for _ in range(megabytes * (1 << 20) // len(chunk)):
                    sheet.write(chunk)
                sheet.write(b"</ext></extLst></worksheet>" + tail)
    os.remove(base)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_bomb_workbook.py OUT.xlsx [MEGABYTES]")
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 400)

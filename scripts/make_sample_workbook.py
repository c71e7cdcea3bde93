#!/usr/bin/env python3
"""Writes a small two-sheet .xlsx workbook with document properties (the sample the run command
opens): make_sample_workbook.py [path] [--sheets N] (N worksheets of figures instead of the two).
A path ending in .xls or .ods gets the same workbook written by LibreOffice (soffice) in that
format, one ending in .xlsm the package as a macro-enabled workbook (without macros), one ending in
.xlsb the cells as a binary workbook (BIFF12 records: texts inline, no styles)."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

NS = "http://schemas.openxmlformats.org/"
SHEETS = [("Budget", [("A1", "Item"), ("B1", "Amount"), ("A2", "Rent"), ("B2", 1200), ("A3", "Food"), ("B3", 450)]),
          ("Notes", [("A1", "Figures in EUR")])]
CORE = {"dc:title": "Household budget", "dc:subject": "Monthly spending", "dc:creator": "Sample Author",
        "cp:keywords": "budget, household", "dc:description": "Made by make_sample_workbook.py",
        "cp:category": "Finance"}
APP = {"Company": "Sample Company", "Manager": "Sample Manager"}


def many_sheets(count):
    sheets = []
    for n in range(1, count + 1):
        cells = [("A1", "Month"), ("B1", "Amount")]
        for row in range(2, 42):
            cells += [("A%d" % row, "Row %d of sheet %d" % (row - 1, n)), ("B%d" % row, row * n)]
        sheets.append(("Sheet%d" % n, cells))
    return sheets


def cell(ref, value, strings):
    if isinstance(value, str):
        strings.append(value)
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(strings) - 1)
    return '<c r="%s"><v>%s</v></c>' % (ref, value)


def row_of(ref):
    return int("".join(ch for ch in ref if ch.isdigit()))


def main(path, sheets):
    types = ('<Types xmlns="%spackage/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/sharedStrings.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
             '<Override PartName="/docProps/core.xml" '
             'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
             '<Override PartName="/docProps/app.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>') % NS
    workbook = ('<workbook xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships"><sheets>'
                % (NS, NS))
    rels = '<Relationships xmlns="%spackage/2006/relationships">' % NS
    strings = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i, (name, cells) in enumerate(sheets, 1):
            types += ('<Override PartName="/xl/worksheets/sheet%d.xml" '
                      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
            workbook += '<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i)
            rels += ('<Relationship Id="rId%d" Type="%sofficeDocument/2006/relationships/worksheet" '
                     'Target="worksheets/sheet%d.xml"/>' % (i, NS, i))
            rows = {}
            for ref, value in cells:
                rows.setdefault(row_of(ref), []).append(cell(ref, value, strings))
            data = "".join('<row r="%d">%s</row>' % (r, "".join(c)) for r, c in sorted(rows.items()))
            z.writestr("xl/worksheets/sheet%d.xml" % i,
                       '<worksheet xmlns="%sspreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>' % (NS, data))
        rels += ('<Relationship Id="rIdS" Type="%sofficeDocument/2006/relationships/sharedStrings" '
                 'Target="sharedStrings.xml"/>' % NS)
        z.writestr("xl/sharedStrings.xml", '<sst xmlns="%sspreadsheetml/2006/main">%s</sst>'
                   % (NS, "".join("<si><t>%s</t></si>" % escape(s) for s in strings)))
        z.writestr("[Content_Types].xml", types + "</Types>")
        z.writestr("_rels/.rels", '<Relationships xmlns="%spackage/2006/relationships">'
                   '<Relationship Id="rId1" Type="%sofficeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/>'
                   '<Relationship Id="rId2" Type="%spackage/2006/relationships/metadata/core-properties" '
                   'Target="docProps/core.xml"/>'
                   '<Relationship Id="rId3" Type="%sofficeDocument/2006/relationships/extended-properties" '
                   'Target="docProps/app.xml"/></Relationships>' % (NS, NS, NS, NS))
        z.writestr("xl/workbook.xml", workbook + "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels", rels + "</Relationships>")
        z.writestr("docProps/core.xml", '<cp:coreProperties xmlns:cp="%spackage/2006/metadata/core-properties" '
                   'xmlns:dc="http://purl.org/dc/elements/1.1/">%s</cp:coreProperties>'
                   % (NS, "".join("<%s>%s</%s>" % (k, escape(v), k) for k, v in CORE.items())))
        z.writestr("docProps/app.xml", '<Properties xmlns="%sofficeDocument/2006/extended-properties">%s</Properties>'
                   % (NS, "".join("<%s>%s</%s>" % (k, escape(v), k) for k, v in APP.items())))


def record(kind, body=b""):
    """A BIFF12 record: its type and its size in 7-bit groups, low first, then the body."""
    def groups(n):
        out = b""
        while n > 0x7F:
            out += bytes([(n & 0x7F) | 0x80])
            n >>= 7
        return out + bytes([n])
    return groups(kind) + groups(len(body)) + body


def wide(text):
    return struct.pack("<I", len(text)) + text.encode("utf-16-le")


def write_binary(path, sheets):
    book = record(0x83) + record(0x8F)  # BrtBeginBook, BrtBeginBundleShs
    rels = '<Relationships xmlns="%spackage/2006/relationships">' % NS
    types = ('<Types xmlns="%spackage/2006/content-types"><Default Extension="rels" '
             'ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
             % NS)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i, (name, cells) in enumerate(sheets, 1):
            book += record(0x9C, struct.pack("<II", 0, i) + wide("rId%d" % i) + wide(name))  # BrtBundleSh
            rels += ('<Relationship Id="rId%d" Type="%sofficeDocument/2006/relationships/worksheet" '
                     'Target="worksheets/sheet%d.bin"/>' % (i, NS, i))
            types += '<Override PartName="/xl/worksheets/sheet%d.bin" ContentType="application/vnd.ms-excel.worksheet"/>' % i
            data = record(0x81) + record(0x91)  # BrtBeginSheet, BrtBeginSheetData
            rows = {}
            for ref, value in cells:
                column = ord("".join(ch for ch in ref if ch.isalpha())) - ord("A")
                rows.setdefault(row_of(ref) - 1, []).append((column, value))
            for row, items in sorted(rows.items()):
                data += record(0x00, struct.pack("<IIHHBBI", row, 0, 300, 0, 0, 0, 0))  # BrtRowHdr
                for column, value in items:
                    if isinstance(value, str):
                        data += record(0x06, struct.pack("<II", column, 0) + wide(value))  # BrtCellSt
                    else:
                        data += record(0x05, struct.pack("<IId", column, 0, value))  # BrtCellReal
            z.writestr("xl/worksheets/sheet%d.bin" % i, data + record(0x92) + record(0x82))
        z.writestr("xl/workbook.bin", book + record(0x90) + record(0x84))
        z.writestr("xl/_rels/workbook.bin.rels", rels + "</Relationships>")
        z.writestr("[Content_Types].xml", types + "</Types>")
        z.writestr("_rels/.rels", '<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="rId1" '
                   'Type="%sofficeDocument/2006/relationships/officeDocument" Target="xl/workbook.bin"/>'
                   '</Relationships>' % (NS, NS))


def write(path, sheets):
    """The workbook at path in the format its extension names."""
    extension = os.path.splitext(path)[1].lower()
    if extension == ".xlsm":
        main(path, sheets)
        with zipfile.ZipFile(path) as z:
            items = [(i, z.read(i.filename)) for i in z.infolist()]
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for info, data in items:
                if info.filename == "[Content_Types].xml":
                    data = data.replace(b"spreadsheetml.sheet.main+xml", b"x").replace(
                        b"application/vnd.openxmlformats-officedocument.x",
                        b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
                z.writestr(info, data)
    elif extension == ".xlsb":
        write_binary(path, sheets)
    elif extension in (".xls", ".ods"):
        if not shutil.which("soffice"):
            sys.exit("writing %s needs LibreOffice (soffice): bash scripts/setup.sh installs it" % extension)
        with tempfile.TemporaryDirectory() as work:
            source = os.path.join(work, "workbook.xlsx")
            main(source, sheets)
            filters = {".xls": "xls:MS Excel 97", ".ods": "ods:calc8"}
            subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"), "--headless",
                            "--norestore", "--convert-to", filters[extension], "--outdir", work, source],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
            shutil.move(os.path.join(work, "workbook" + extension), path)
    else:
        main(path, sheets)


if __name__ == "__main__":
    args = sys.argv[1:]
    sheets = SHEETS
    if "--sheets" in args:
        at = args.index("--sheets")
        sheets = many_sheets(int(args[at + 1]))
        del args[at:at + 2]
    if args and args[0].startswith("-"):
        sys.exit("usage: make_sample_workbook.py [output.xlsx|.xlsm|.xlsb|.xls|.ods] [--sheets N]")
    write(args[0] if args else "sample.xlsx", sheets)

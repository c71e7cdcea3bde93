#!/usr/bin/env python3
"""Writes an .xlsx workbook of N sheets (a small table each) with core properties, as Excel
lays one out; the converter tests and the benchmark convert it with LibreOffice.

usage: make_workbook.py OUT.xlsx SHEETS [TITLE [NOTE]]
NOTE, when given, is a text cell at the head of every sheet (e.g. text in other scripts)."""
import sys
import zipfile
from xml.sax.saxutils import escape

NS = "http://schemas.openxmlformats.org/"


def sheet_xml(index, note):
    rows = []
    for r in range(1, 31):
        cells = '<c r="A%d" t="inlineStr"><is><t>Item %d.%d</t></is></c>' % (r, index, r)
        cells += '<c r="B%d"><v>%d</v></c>' % (r, index * 100 + r)
        cells += '<c r="C%d"><f>B%d*2</f><v>%d</v></c>' % (r, r, 2 * (index * 100 + r))
        if note and r == 1:
            cells += '<c r="D1" t="inlineStr"><is><t>%s</t></is></c>' % escape(note)
        rows.append('<row r="%d">%s</row>' % (r, cells))
    return ('<worksheet xmlns="%sspreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>'
            % (NS, "".join(rows)))


def main(path, count, title, note):
    types = ('<Types xmlns="%spackage/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/docProps/core.xml" '
             'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>') % NS
    sheets = ""
    rels = '<Relationships xmlns="%spackage/2006/relationships">' % NS
    for i in range(1, count + 1):
        types += ('<Override PartName="/xl/worksheets/sheet%d.xml" '
                  'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
        sheets += '<sheet name="Sheet%d" sheetId="%d" r:id="rId%d"/>' % (i, i, i)
        rels += ('<Relationship Id="rId%d" Type="%sofficeDocument/2006/relationships/worksheet" '
                 'Target="worksheets/sheet%d.xml"/>' % (i, NS, i))
    types += "</Types>"
    rels += "</Relationships>"
    workbook = ('<workbook xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships">'
                '<sheets>%s</sheets></workbook>' % (NS, NS, sheets))
    root_rels = ('<Relationships xmlns="%spackage/2006/relationships">'
                 '<Relationship Id="rId1" Type="%sofficeDocument/2006/relationships/officeDocument" '
                 'Target="xl/workbook.xml"/>'
                 '<Relationship Id="rId2" Type="%spackage/2006/relationships/metadata/core-properties" '
                 'Target="docProps/core.xml"/></Relationships>') % (NS, NS, NS)
    core = ('<cp:coreProperties xmlns:cp="%spackage/2006/metadata/core-properties" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>%s</dc:title>'
            '<dc:creator>Workbook maker</dc:creator></cp:coreProperties>') % (NS, title)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types)
        z.writestr("_rels/.rels", root_rels)
        z.writestr("docProps/core.xml", core)
        z.writestr("xl/workbook.xml", workbook)
        z.writestr("xl/_rels/workbook.xml.rels", rels)
        for i in range(1, count + 1):
            z.writestr("xl/worksheets/sheet%d.xml" % i, sheet_xml(i, note))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3] if len(sys.argv) > 3 else "Workbook",
         sys.argv[4] if len(sys.argv) > 4 else "")

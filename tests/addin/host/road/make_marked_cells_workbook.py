#!/usr/bin/env python3
"""Writes a one-sheet .xlsx workbook marked for redaction as the add-in's marking leaves it:
make_marked_cells_workbook.py path. Two grey (0x999999) rectangles without outline lie over the cells
B3 and B9, whose texts contain "SECRET"; B3 also links to an address holding "SECRETLINK". The
other texts contain "KEEP". The workbook's custom XML part "Redacted" files both marks by name,
shape id and sheet number."""
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
CELLS = [("A1", "Client"), ("B1", "KEEPHEAD"), ("A3", "Account"), ("B3", "SECRETACCOUNT"),
         ("A6", "Notes"), ("B6", "KEEPNOTE"), ("A9", "Phone"), ("B9", "SECRETPHONE")]
# (shape id, column and row the rectangle starts at, column and row it ends before), zero-based.
MARKS = [(2, 1, 2, 2, 3), (3, 1, 8, 2, 9)]


def anchor(shape_id, c0, r0, c1, r1):
    return ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
            '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:sp macro="" textlink="">'
            '<xdr:nvSpPr><xdr:cNvPr id="%d" name="Rectangle %d"/><xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr>'
            '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val="999999"/></a:solidFill>'
            '<a:ln><a:noFill/></a:ln></xdr:spPr></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>'
            % (c0, r0, c1, r1, shape_id, shape_id - 1))


def main(path):
    strings, rows = [], {}
    for ref, text in CELLS:
        strings.append(text)
        rows.setdefault(int(ref[1:]), []).append('<c r="%s" t="s"><v>%d</v></c>' % (ref, len(strings) - 1))
    sheet = ('<worksheet xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships">'
             '<cols><col min="2" max="2" width="30" customWidth="1"/></cols><sheetData>' % (NS, NS))
    sheet += "".join('<row r="%d">%s</row>' % (r, "".join(rows[r])) for r in sorted(rows))
    sheet += '</sheetData><hyperlinks><hyperlink ref="B3" r:id="rId2"/></hyperlinks><drawing r:id="rId1"/></worksheet>'
    drawing = ('<xdr:wsDr xmlns:xdr="%sdrawingml/2006/spreadsheetDrawing" xmlns:a="%sdrawingml/2006/main">' % (NS, NS)
               + "".join(anchor(*mark) for mark in MARKS) + '</xdr:wsDr>')
    marks = ('<?xml version="1.0" encoding="UTF-8"?><Redacted>'
             + "".join('<Mark name="Rectangle %d" id="%d" nExID="1"/>' % (m[0] - 1, m[0]) for m in MARKS)
             + '</Redacted>')
    rel = '<Relationship Id="%s" Type="%sofficeDocument/2006/relationships/%s" Target="%s"%s/>'
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="%spackage/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/drawings/drawing1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>' % NS,
        "_rels/.rels": '<Relationships xmlns="%spackage/2006/relationships">%s</Relationships>'
                       % (NS, rel % ("rId1", NS, "officeDocument", "xl/workbook.xml", "")),
        "xl/workbook.xml": '<workbook xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships">'
                           '<sheets><sheet name="Accounts" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, NS),
        "xl/_rels/workbook.xml.rels":
            '<Relationships xmlns="%spackage/2006/relationships">%s%s%s</Relationships>'
            % (NS, rel % ("rId1", NS, "worksheet", "worksheets/sheet1.xml", ""),
               rel % ("rId2", NS, "sharedStrings", "sharedStrings.xml", ""),
               rel % ("rId3", NS, "customXml", "../customXml/item1.xml", "")),
        "xl/worksheets/sheet1.xml": sheet,
        "xl/worksheets/_rels/sheet1.xml.rels":
            '<Relationships xmlns="%spackage/2006/relationships">%s%s</Relationships>'
            % (NS, rel % ("rId1", NS, "drawing", "../drawings/drawing1.xml", ""),
               rel % ("rId2", NS, "hyperlink", "http://example.invalid/SECRETLINK", ' TargetMode="External"')),
        "xl/drawings/drawing1.xml": drawing,
        "xl/sharedStrings.xml": '<sst xmlns="%sspreadsheetml/2006/main">%s</sst>'
                                % (NS, "".join("<si><t>%s</t></si>" % s for s in strings)),
        "customXml/item1.xml": marks,
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as book:
        for name, text in parts.items():
            book.writestr(name, text)


if __name__ == "__main__":
    main(sys.argv[1])

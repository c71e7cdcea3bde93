#!/usr/bin/env python3
"""Writes the sample workbook (make_sample_workbook.py) with redaction marks as the add-in leaves
them: a grey rectangle over row 2 ("Rent", 1200) of the visible sheet Budget and one over A1 of
the sheet Notes, which is hidden, both listed in the workbook's marks part with the sheet id map.
usage: make_marked_workbook.py BOOK.xlsx"""
import os
import subprocess
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
X = ('xmlns:xdr="%sdrawingml/2006/spreadsheetDrawing" xmlns:a="%sdrawingml/2006/main"' % (NS, NS))


def rectangle(col, row, to_col, to_row):
    def point(tag, c, r):
        return ('<xdr:%s><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
                '<xdr:rowOff>0</xdr:rowOff></xdr:%s>' % (tag, c, r, tag))
    return ('<xdr:wsDr %s><xdr:twoCellAnchor>%s%s<xdr:sp><xdr:nvSpPr><xdr:cNvPr id="2" name="Rectangle 1"/>'
            '<xdr:cNvSpPr/></xdr:nvSpPr><xdr:spPr><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>'
            '<a:solidFill><a:srgbClr val="999999"/></a:solidFill><a:ln><a:noFill/></a:ln></xdr:spPr></xdr:sp>'
            '<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>' % (X, point("from", col, row), point("to", to_col, to_row)))


def main(path):
    here = os.path.dirname(os.path.abspath(__file__))
    sample = os.path.join(here, "..", "..", "..", "..", "scripts", "make_sample_workbook.py")
    subprocess.run(["/usr/bin/python3", sample, path], check=True)
    with zipfile.ZipFile(path) as z:
        items = {name: z.read(name) for name in z.namelist()}
    types = items["[Content_Types].xml"].decode()
    rels = items["xl/_rels/workbook.xml.rels"].decode()
    for n, anchor in ((1, (0, 1, 2, 2)), (2, (0, 0, 1, 1))):
        sheet = "xl/worksheets/sheet%d.xml" % n
        items[sheet] = items[sheet].replace(
            b"</worksheet>", b'<drawing xmlns:r="%sofficeDocument/2006/relationships" r:id="rIdM"/></worksheet>'
            % NS.encode())
        items["xl/worksheets/_rels/sheet%d.xml.rels" % n] = (
            '<Relationships xmlns="%spackage/2006/relationships"><Relationship Id="rIdM" Type="%sofficeDocument/'
            '2006/relationships/drawing" Target="../drawings/drawing%d.xml"/></Relationships>' % (NS, NS, n)).encode()
        items["xl/drawings/drawing%d.xml" % n] = rectangle(*anchor).encode()
        types = types.replace("</Types>", '<Override PartName="/xl/drawings/drawing%d.xml" ContentType="application/'
                              'vnd.openxmlformats-officedocument.drawing+xml"/></Types>' % n)
    workbook = items["xl/workbook.xml"].decode()
    items["xl/workbook.xml"] = workbook.replace('name="Notes"', 'name="Notes" state="hidden"').encode()
    items["customXml/item1.xml"] = (
        '<Redacted><m name="Rectangle 1" id="2" nExID="1"/><m name="Rectangle 1" id="2" nExID="2"/>'
        '<ExtraData><SheetIDMap><SheetID name="Budget" id="1"/><SheetID name="Notes" id="2"/></SheetIDMap>'
        '</ExtraData></Redacted>').encode()
    rels = rels.replace("</Relationships>", '<Relationship Id="rIdMarks" Type="%sofficeDocument/2006/relationships/'
                        'customXml" Target="../customXml/item1.xml"/></Relationships>' % NS)
    items["[Content_Types].xml"] = types.encode()
    items["xl/_rels/workbook.xml.rels"] = rels.encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in items.items():
            z.writestr(name, data)


if __name__ == "__main__":
    main(sys.argv[1])

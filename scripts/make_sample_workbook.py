#!/usr/bin/env python3
"""Writes a small two-sheet .xlsx workbook (the sample the run command opens)."""
import sys
import zipfile

NS = "http://schemas.openxmlformats.org/"
SHEETS = [("Budget", [("A1", "Item"), ("B1", "Amount"), ("A2", "Rent"), ("B2", 1200), ("A3", "Food"), ("B3", 450)]),
          ("Notes", [("A1", "Figures in EUR")])]


def cell(ref, value, strings):
    if isinstance(value, str):
        strings.append(value)
        return '<c r="%s" t="s"><v>%d</v></c>' % (ref, len(strings) - 1)
    return '<c r="%s"><v>%s</v></c>' % (ref, value)


def main(path):
    types = ('<Types xmlns="%spackage/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/xl/workbook.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
             '<Override PartName="/xl/sharedStrings.xml" '
             'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
             '<Override PartName="/docProps/core.xml" '
             'ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>') % NS
    workbook = ('<workbook xmlns="%sspreadsheetml/2006/main" xmlns:r="%sofficeDocument/2006/relationships"><sheets>'
                % (NS, NS))
    rels = '<Relationships xmlns="%spackage/2006/relationships">' % NS
    strings = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for i, (name, cells) in enumerate(SHEETS, 1):
            types += ('<Override PartName="/xl/worksheets/sheet%d.xml" '
                      'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' % i)
            workbook += '<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i, i)
            rels += ('<Relationship Id="rId%d" Type="%sofficeDocument/2006/relationships/worksheet" '
                     'Target="worksheets/sheet%d.xml"/>' % (i, NS, i))
            rows = {}
            for ref, value in cells:
                rows.setdefault(ref[1:], []).append(cell(ref, value, strings))
            data = "".join('<row r="%s">%s</row>' % (r, "".join(c)) for r, c in sorted(rows.items()))
            z.writestr("xl/worksheets/sheet%d.xml" % i,
                       '<worksheet xmlns="%sspreadsheetml/2006/main"><sheetData>%s</sheetData></worksheet>' % (NS, data))
        rels += ('<Relationship Id="rIdS" Type="%sofficeDocument/2006/relationships/sharedStrings" '
                 'Target="sharedStrings.xml"/>' % NS)
        z.writestr("xl/sharedStrings.xml", '<sst xmlns="%sspreadsheetml/2006/main">%s</sst>'
                   % (NS, "".join("<si><t>%s</t></si>" % s for s in strings)))
        z.writestr("[Content_Types].xml", types + "</Types>")
        z.writestr("_rels/.rels", '<Relationships xmlns="%spackage/2006/relationships">'
                   '<Relationship Id="rId1" Type="%sofficeDocument/2006/relationships/officeDocument" '
                   'Target="xl/workbook.xml"/>'
                   '<Relationship Id="rId2" Type="%spackage/2006/relationships/metadata/core-properties" '
                   'Target="docProps/core.xml"/></Relationships>' % (NS, NS, NS))
        z.writestr("xl/workbook.xml", workbook + "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels", rels + "</Relationships>")
        z.writestr("docProps/core.xml", '<cp:coreProperties xmlns:cp="%spackage/2006/metadata/core-properties" '
                   'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Household budget</dc:title>'
                   '<dc:creator>Sample</dc:creator></cp:coreProperties>' % NS)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sample.xlsx")

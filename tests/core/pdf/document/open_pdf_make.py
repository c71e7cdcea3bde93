#!/usr/bin/python3
"""Helpers of the document-opening tests.

  open_pdf_make.py pdf OUT PAGES        writes a small PDF of PAGES pages: Flate content streams,
                                        an Info dictionary with strings and an XMP metadata stream
  open_pdf_make.py streams IN PASSWORD OUTDIR
                                        asks qpdf for the raw (still filtered) data of every stream
                                        of IN, decrypted with PASSWORD, and writes OUTDIR/<num>.bin
"""
import base64
import json
import os
import subprocess
import sys
import zlib


def make_pdf(out, pages):
    objects = {}
    kids = []
    first_page = 10
    for i in range(pages):
        page_num = first_page + 2 * i
        content_num = page_num + 1
        kids.append(page_num)
        text = ("BT /F1 24 Tf 72 700 Td (Page %d of the test file) Tj ET\n" % (i + 1)).encode()
        data = zlib.compress(text * (i + 1))
        objects[page_num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                             b"/Resources << /Font << /F1 4 0 R >> >> /Contents %d 0 R >>" % content_num)
        objects[content_num] = (b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data +
                                b"\nendstream")
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>"
    objects[2] = (b"<< /Type /Pages /Count %d /Kids [" % pages +
                  b" ".join(b"%d 0 R" % k for k in kids) + b"] >>")
    objects[3] = b"<< /Title (Opening test \\(encrypted\\)) /Producer (open_pdf_make.py) >>"
    objects[4] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    xmp = (b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
           b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           b'<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>'
           b'Opening test</dc:title></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end="w"?>')
    objects[5] = (b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(xmp) + xmp +
                  b"\nendstream")
    body = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(body)
        body += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(body)
    body += b"xref\n0 %d\n" % size
    for num in range(size):
        if num in offsets:
            body += b"%010d 00000 n \n" % offsets[num]
        else:
            body += b"0000000000 65535 f \n"
    body += (b"trailer\n<< /Size %d /Root 1 0 R /Info 3 0 R "
             b"/ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>] >>\n"
             b"startxref\n%d\n%%%%EOF\n" % (size, xref))
    with open(out, "wb") as f:
        f.write(body)


def dump_streams(path, password, outdir):
    command = ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=none", "--json-key=qpdf"]
    if password:
        command.append("--password=" + password)
    command.append(path)
    result = subprocess.run(command, capture_output=True, check=False)
    if result.returncode not in (0, 3):
        sys.stderr.write(result.stderr.decode(errors="replace"))
        return 1
    document = json.loads(result.stdout)
    objects = document["qpdf"][1]
    os.makedirs(outdir, exist_ok=True)
    for key, value in objects.items():
        if not key.startswith("obj:") or not isinstance(value, dict) or "stream" not in value:
            continue
        number = int(key[4:].split()[0])
        data = base64.b64decode(value["stream"].get("data", ""))
        with open(os.path.join(outdir, "%d.bin" % number), "wb") as f:
            f.write(data)
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "pdf":
        make_pdf(sys.argv[2], int(sys.argv[3]))
        return 0
    if len(sys.argv) == 5 and sys.argv[1] == "streams":
        return dump_streams(sys.argv[2], sys.argv[3], sys.argv[4])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

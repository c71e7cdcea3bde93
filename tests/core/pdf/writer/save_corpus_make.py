#!/usr/bin/env python3
"""Writes the save round-trip corpus into a folder, one file name a line on stdout.

Files: multi-page PDFs written here (text in a standard font, a Flate image, an Info dictionary,
an object of generation 1, an incremental update, a radial shading whose reals need all their
digits, as pgf writes them), the same rewritten by qpdf (--qdf, with object streams, encrypted
with RC4, AES-128 and AES-256), a hybrid-reference file (classic table plus /XRefStm) and damaged
copies that only open through a rebuild of the cross-reference (wrong startxref, table cut off).
Also written but not listed: a table whose in-use entries point at nothing (offset 0 and a hole).
"""
import os
import subprocess
import sys
import zlib


def obj(num, body, gen=0):
    return b"%d %d obj\n" % (num, gen) + body + b"\nendobj\n"


def stream(dict_text, data):
    return b"<< " + dict_text + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def assemble(objects, trailer, gens=None):
    """objects: {num: body}; classic table; gens: {num: generation}."""
    gens = gens or {}
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += obj(num, objects[num], gens.get(num, 0))
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d %05d n \n" % (offsets[num], gens.get(num, 0))
        else:
            out += b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d " % size + trailer + b" >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return out, offsets, xref


def pages_doc(page_count, with_gen1=False):
    objects = {}
    kids = []
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    pixels = bytes((x * 7 + y * 3) % 256 for y in range(16) for x in range(16) for _ in range(3))
    objects[4] = stream(b"/Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceRGB "
                        b"/BitsPerComponent 8 /Filter /FlateDecode", zlib.compress(pixels))
    objects[5] = b"<< /Title (Save test \\(round trip\\)) /Producer <FEFF0041> >>"
    num = 10
    for i in range(page_count):
        content = (b"BT /F1 24 Tf 72 %d Td (Page %d) Tj ET q 100 0 0 100 300 400 cm /Im0 Do Q "
                   b"0 0 1 rg 50 50 %d 40 re f" % (700 - i * 10, i + 1, 100 + i * 20))
        filt = b"/Filter /FlateDecode" if i % 2 == 0 else b""
        data = zlib.compress(content) if i % 2 == 0 else content
        objects[num + 1] = stream(filt, data)
        objects[num] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                        b"/Resources << /Font << /F1 3 0 R >> /XObject << /Im0 4 0 R >> >> >>" % (num + 1))
        kids.append(b"%d 0 R" % num)
        num += 2
    objects[2] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % page_count
    gens = {}
    if with_gen1:
        objects[num] = b"<< /Kind /Extra /Values [1 2.5 -3 (text) /Name true null] >>"
        gens[num] = 1
        objects[1] = b"<< /Type /Catalog /Pages 2 0 R /Extra %d 1 R >>" % num
    return objects, gens


def shading_doc():
    """One page painted by pgf's radial shading (from tkz-berge's Grid.pdf): its reals carry more
    digits than a short form keeps, and the page renders differently when they move."""
    domain = b"/Domain [0 50.00064]"
    colours = [b"0.955 0.955 0.982", b"0.775 0.775 0.91", b"0.49 0.49 0.616", b"0.34999 0.34999 0.44", b"0 0 0"]
    parts = b"".join(b"<< /FunctionType 2 " + domain + b" /C0 [%s] /C1 [%s] /N 1 >>" % (colours[i], colours[i + 1])
                     for i in range(4))
    content = b"q 2.83 0 0 2.83 0 0 cm /Sh sh Q"
    return {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R "
           b"/Resources << /Shading << /Sh 5 0 R >> >> >>",
        4: stream(b"", content),
        5: b"<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [40.00052 60.00076 0.0 50.00064 50.00064 50.00064] "
           + domain + b" /Extend [true false] /Function << /FunctionType 3 " + domain
           + b" /Bounds [9.00009 18.00021 25.00032] /Encode [0 1 0 1 0 1 0 1] /Functions [" + parts + b"] >> >>",
    }


def missing_objects():
    """Two pages whose catalog and Info refer to objects 20 and 21: the table lists both as in
    use, 20 at offset 0 and 21 inside the data of the image stream, where no object begins."""
    objects, _ = pages_doc(2)
    objects[1] = objects[1][:-2] + b" /Lost 20 0 R >>"
    objects[5] = objects[5][:-2] + b" /Gone 21 0 R >>"
    objects[19] = b"<< /Last (object before the missing ones) >>"
    out, offsets, xref = assemble(objects, b"/Root 1 0 R /Info 5 0 R")
    out = out.replace(b"/Size 20 ", b"/Size 22 ")
    entries = b"0000000000 00000 n \n%010d 00000 n \n" % (offsets[4] + 150)
    at = out.index(b"trailer", xref)
    out = out[:at] + entries + out[at:]
    return out.replace(b"xref\n0 20\n", b"xref\n0 22\n", 1)


def incremental(base, offsets, xref, size):
    """Appends an update that changes the Info dictionary and adds object `size`."""
    out = base
    new5 = len(out)
    out += obj(5, b"<< /Title (Updated) /Author (Tester) /Note %d 0 R >>" % size)
    newobj = len(out)
    out += obj(size, b"[(added) 42]")
    x = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n5 1\n%010d 00000 n \n%d 1\n%010d 00000 n \n" % (new5, size, newobj)
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n" % (size + 1, xref, x)
    return out


def hybrid(objects):
    """Classic table for most objects, plus an /XRefStm that places one object in an object stream."""
    objects = dict(objects)
    member = max(objects) + 1
    objstm = member + 1
    xrefstm = member + 2
    member_text = b"<< /Hybrid true /Note (in an object stream) >>"
    header = b"%d 0 " % member
    objects[objstm] = stream(b"/Type /ObjStm /N 1 /First %d" % len(header), header + member_text)
    catalog = objects[1]
    objects[1] = catalog[:-2] + b" /HybridNote %d 0 R >>" % member
    out = b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n"
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += obj(num, objects[num])
    rows = b"\x02" + objstm.to_bytes(4, "big") + b"\x00\x00"
    xs = len(out)
    out += obj(xrefstm, stream(b"/Type /XRef /Size %d /W [1 4 2] /Index [%d 1]" % (xrefstm + 1, member), rows))
    size = xrefstm + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d 00000 n \n" % offsets[num]
        else:
            out += b"0000000000 00000 f \n"
    out += b"trailer\n<< /Size %d /Root 1 0 R /XRefStm %d >>\nstartxref\n%d\n%%%%EOF\n" % (size, xs, xref)
    return out


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    names = []

    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        names.append(name)

    objects, gens = pages_doc(3, with_gen1=True)
    base, offsets, xref = assemble(objects, b"/Root 1 0 R /Info 5 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <00112233445566778899AABBCCDDEEFF>]", gens)
    write("plain.pdf", base)
    size = max(objects) + 1
    write("updated.pdf", incremental(base, offsets, xref, size))
    many, _ = pages_doc(40)
    big, _, _ = assemble(many, b"/Root 1 0 R /Info 5 0 R")
    write("pages40.pdf", big)
    write("hybrid.pdf", hybrid(pages_doc(2)[0]))
    write("shading.pdf", assemble(shading_doc(), b"/Root 1 0 R")[0])
    # Not listed: an incremental update keeps the source's damage, so it fails the round trip's
    # clean qpdf check by design; the creator's tests use it for full saves.
    with open(os.path.join(out_dir, "missing_objects.pdf"), "wb") as f:
        f.write(missing_objects())
    for source in ("plain", "pages40"):
        src = os.path.join(out_dir, source + ".pdf")
        for suffix, args in (("_qdf", ["--qdf"]), ("_objstm", ["--object-streams=generate"])):
            dst = os.path.join(out_dir, source + suffix + ".pdf")
            subprocess.run(["qpdf"] + args + [src, dst], check=False)
            if os.path.exists(dst):
                names.append(source + suffix + ".pdf")
    # Encrypted with an empty user password, so that the parser opens them without one.
    src = os.path.join(out_dir, "plain.pdf")
    for suffix, args in (("_rc4", ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"]),
                         ("_aes128", ["--encrypt", "", "owner", "128", "--use-aes=y", "--"]),
                         ("_aes256", ["--encrypt", "", "owner", "256", "--"])):
        dst = os.path.join(out_dir, "plain" + suffix + ".pdf")
        subprocess.run(["qpdf"] + args + [src, dst], check=False)
        if os.path.exists(dst):
            names.append("plain" + suffix + ".pdf")
    # Damaged copies: a startxref that points nowhere, and a file whose table is cut off.
    pos = base.rfind(b"startxref")
    write("bad_startxref.pdf", base[:pos] + b"startxref\n999999\n%%EOF\n")
    write("no_table.pdf", base[:xref] + b"trailer\n<< /Size %d /Root 1 0 R >>\n%%%%EOF\n" % size)
    shifted = base.replace(b"%PDF-1.5\n", b"%PDF-1.5\n%" + b"x" * 37 + b"\n", 1)
    write("shifted_offsets.pdf", shifted)
    for name in names:
        print(name)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the parser's test corpus into a folder and a manifest beside it.

Files: a PDF written here by hand (strings, names, numbers, nested containers, Flate streams and
an incremental update), the same rewritten by pdftocairo and by qpdf (--qdf, object streams), a
hybrid-reference file (classic table plus /XRefStm), and damaged copies (truncated, wrong
startxref, offsets shifted, trailer missing). Manifest lines: file, reference file, whether the
cross-reference must be rebuilt (1/0/-), and which objects must match ("all" or a list).
"""
import os
import subprocess
import sys
import zlib


def pdf_object(num, body, gen=0):
    return b"%d %d obj\n" % (num, gen) + body + b"\nendobj\n"


def stream_body(dict_text, data):
    return b"<< " + dict_text + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def classic_xref(entries, size, trailer_extra, first=0):
    """entries: list of (num, offset or None for free, gen) sorted by number, one subsection each run."""
    out = b"xref\n"
    runs = []
    for num, offset, gen in entries:
        if runs and runs[-1][-1][0] + 1 == num:
            runs[-1].append((num, offset, gen))
        else:
            runs.append([(num, offset, gen)])
    for run in runs:
        out += b"%d %d\n" % (run[0][0], len(run))
        for num, offset, gen in run:
            if offset is None:
                out += b"%010d %05d f \n" % (0, 65535 if num == 0 else gen)
            else:
                out += b"%010d %05d n \n" % (offset, gen)
    out += b"trailer\n<< /Size %d " % size + trailer_extra + b" >>\n"
    return out


def handmade():
    content = zlib.compress(b"BT /F1 24 Tf 72 700 Td (Hello, corpus) Tj ET\n0 0 1 rg 72 72 200 100 re f\n")
    content2 = b"q 1 0 0 1 50 50 cm 0.5 g 0 0 100 100 re f Q\n"
    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone /Names << /Dests 9 0 R >> >>",
        2: b"<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
        3: b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        4: stream_body(b"/Filter /FlateDecode", content),
        5: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        6: b"<< /Type /Page /Parent 2 0 R /Rotate 90 /Resources << >> /Contents 7 0 R /Annots [] >>",
        7: stream_body(b"", content2),
        8: (b"<< /Title (A \\(nested\\) title \\101\\102\\103 with \\\\ backslash) /Author <FEFF004100F6>"
             b" /Subject (line\\\ncontinued) /Keywords (tab\\there\\r\\n) /Creator <48 65 6C 6C 6F>"
             b" /Producer (caf\\351) /Custom#20Key /Name#2FWith#28Escapes /Real 3.14159 /Neg -42"
             b" /Big 3000000000 /Small -.5 /T true /F false /Arr [1 [2 [3 [4]]] << /In (side) >> null] >>"),
        9: b"<< /Names [(first) [3 0 R /XYZ 0 792 0] (second) [6 0 R /Fit]] >>",
        10: b"(an object that the update frees)",
        11: b"[/Indexed /DeviceRGB 1 <000000FFFFFF>]",
    }
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for num in sorted(objs):
        offsets[num] = len(out)
        out += pdf_object(num, objs[num])
    xref_at = len(out)
    entries = [(0, None, 65535)] + [(n, offsets[n], 0) for n in sorted(objs)]
    out += classic_xref(entries, 12, b"/Root 1 0 R /Info 8 0 R /ID [<0123456789abcdef0123456789abcdef> <00112233445566778899aabbccddeeff>]")
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    # The incremental update: object 11 changes, object 10 is freed, object 12 is new.
    update = {11: b"[/Indexed /DeviceRGB 2 <000000FF0000FFFFFF>]", 12: b"<< /Updated true >>"}
    for num in sorted(update):
        offsets[num] = len(out)
        out += pdf_object(num, update[num])
    update_at = len(out)
    out += classic_xref([(0, None, 65535), (10, None, 1), (11, offsets[11], 0), (12, offsets[12], 0)], 13,
                        b"/Root 1 0 R /Info 8 0 R /Prev %d" % xref_at)
    out += b"startxref\n%d\n%%%%EOF\n" % update_at
    return bytes(out), offsets


def hybrid():
    """A classic table for the plain objects; the compressed ones only in the /XRefStm stream."""
    out = bytearray(b"%PDF-1.5\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    plain = {
        1: b"<< /Type /Catalog /Pages 2 0 R /Extra 7 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Resources 6 0 R >>",
        4: stream_body(b"/Filter /FlateDecode", zlib.compress(b"0 1 0 rg 10 10 100 100 re f\n")),
    }
    for num in sorted(plain):
        offsets[num] = len(out)
        out += pdf_object(num, plain[num])
    members = [(6, b"<< /ProcSet [/PDF] >>"), (7, b"[(compressed) 42 /Name]")]
    header = b""
    body = b""
    for num, text in members:
        header += b"%d %d " % (num, len(body))
        body += text + b" "
    objstm = zlib.compress(header + body)
    offsets[5] = len(out)
    out += pdf_object(5, stream_body(b"/Type /ObjStm /N %d /First %d /Filter /FlateDecode" % (len(members), len(header)), objstm))
    rows = [(2, 5, 0), (2, 5, 1)]
    data = b"".join(bytes([t]) + f2.to_bytes(2, "big") + bytes([f3]) for t, f2, f3 in rows)
    offsets[8] = len(out)
    out += pdf_object(8, stream_body(b"/Type /XRef /Size 9 /W [1 2 1] /Index [6 2]", data))
    xref_at = len(out)
    entries = [(0, None, 65535)] + [(n, offsets[n], 0) for n in (1, 2, 3, 4, 5)] + [(8, offsets[8], 0)]
    out += classic_xref(entries, 9, b"/Root 1 0 R /XRefStm %d" % offsets[8])
    out += b"startxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(out)


def replace_startxref(data, value):
    at = data.rindex(b"startxref")
    end = data.index(b"%%EOF", at)
    return data[:at] + b"startxref\n%d\n" % value + data[end:]


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    manifest = []

    def write(name, data):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)

    def path(name):
        return os.path.join(out_dir, name)

    hand, offsets = handmade()
    write("handmade.pdf", hand)
    manifest.append(("handmade.pdf", "handmade.pdf", "0", "all"))

    write("hybrid.pdf", hybrid())
    manifest.append(("hybrid.pdf", "hybrid.pdf", "0", "all"))

    run(["pdftocairo", "-pdf", path("handmade.pdf"), path("cairo.pdf")])
    manifest.append(("cairo.pdf", "cairo.pdf", "0", "all"))

    for source in ("handmade", "cairo"):
        run(["qpdf", "--qdf", path(source + ".pdf"), path(source + "_qdf.pdf")])
        manifest.append((source + "_qdf.pdf", source + "_qdf.pdf", "0", "all"))
        run(["qpdf", "--object-streams=generate", path(source + ".pdf"), path(source + "_objstm.pdf")])
        manifest.append((source + "_objstm.pdf", source + "_objstm.pdf", "0", "all"))

    # Damaged copies of the hand-made file, compared with the intact original.
    # Cut inside the update's table: the older section still stands and is used.
    last_xref = hand.rindex(b"xref\n", 0, hand.rindex(b"startxref"))
    write("damaged_truncated_update.pdf", hand[:last_xref + 30])
    manifest.append(("damaged_truncated_update.pdf", "handmade.pdf", "0", "1,2,3,4,5,6,7,8,9"))
    cairo = open(path("cairo.pdf"), "rb").read()
    write("damaged_truncated.pdf", cairo[:cairo.rindex(b"xref")])
    manifest.append(("damaged_truncated.pdf", "cairo.pdf", "1", "all"))

    cut = offsets[9] + 20
    whole = [n for n in sorted(offsets) if n < 9]
    write("damaged_truncated_mid.pdf", hand[:cut])
    manifest.append(("damaged_truncated_mid.pdf", "handmade.pdf", "1", ",".join(map(str, whole))))

    write("damaged_startxref.pdf", replace_startxref(hand, len(hand) // 2))
    manifest.append(("damaged_startxref.pdf", "handmade.pdf", "1", "all"))

    first_line = hand.index(b"\n") + 1
    write("damaged_shifted.pdf", hand[:first_line] + b"% " + b"x" * 35 + b"\n" + hand[first_line:])
    manifest.append(("damaged_shifted.pdf", "handmade.pdf", "1", "all"))

    no_trailer = bytearray(hand)
    for keyword in (b"trailer",):
        at = 0
        while True:
            at = no_trailer.find(keyword, at)
            if at < 0:
                break
            end = no_trailer.index(b">>\n", at) + 2
            no_trailer[at:end] = b" " * (end - at)
    write("damaged_no_trailer.pdf", bytes(no_trailer))
    manifest.append(("damaged_no_trailer.pdf", "handmade.pdf", "1", "all"))

    objstm = open(path("cairo_objstm.pdf"), "rb").read()
    write("damaged_objstm_startxref.pdf", replace_startxref(objstm, 9))
    manifest.append(("damaged_objstm_startxref.pdf", "cairo_objstm.pdf", "1", "all"))

    with open(os.path.join(out_dir, "manifest.txt"), "w") as f:
        for line in manifest:
            f.write(" ".join(line) + "\n")


if __name__ == "__main__":
    main()

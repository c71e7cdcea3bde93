#!/usr/bin/python3
"""Holds a PDF against the PDF/A-1b points the add-in promises, with outside tools only: qpdf
(syntax, linearization, objects), pdfinfo (document information, XMP, encryption, scripts),
pdffonts (embedding) and python3's XML parser (the XMP). Prints "ok", or one line per fault.

usage: check_pdfa.py FILE.pdf [--linearized]"""
import json
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_info_xmp import RDF, agreement_faults, document_info, properties, run, value_of, xmp_root  # noqa: E402

PDFAID = "{http://www.aiim.org/pdfa/ns/id/}"
EXT = "{http://www.aiim.org/pdfa/ns/extension/}"
SCHEMA = "{http://www.aiim.org/pdfa/ns/schema#}"
PROP = "{http://www.aiim.org/pdfa/ns/property#}"
IDENTITY_KEYS = ["cDocID", "cVersionID", "cReviewID"]


def check(path, linearized):
    faults = []
    with open(path, "rb") as f:
        head = f.read(64)
    lines = head.split(b"\n")
    if not head.startswith(b"%PDF-1.") or len(lines) < 2:
        faults.append("header is not %PDF-1.x")
    else:
        comment = lines[1].lstrip(b"\r")
        if not (comment.startswith(b"%") and sum(1 for b in comment[1:5] if b > 127) == 4):
            faults.append("no binary comment after the header")

    status, out = run("qpdf", "--check", path)
    if status != 0 or "No syntax or stream encoding errors" not in out:
        faults.append("qpdf --check: " + out.strip().replace("\n", " | "))
    if linearized:
        status, out = run("qpdf", "--check-linearization", path)
        if status != 0 or "no linearization errors" not in out:
            faults.append("qpdf --check-linearization: " + out.strip().replace("\n", " | "))

    info = document_info(path)
    for key, want in (("Encrypted", "no"), ("JavaScript", "no")):
        if info.get(key) != want:
            faults.append("pdfinfo %s: %s" % (key, info.get(key)))

    try:
        root = xmp_root(path)
    except ET.ParseError as error:
        return faults + ["XMP does not parse: %s" % error]
    if root is None:
        return faults + ["no XMP metadata"]
    props = properties(root)
    if value_of(props.get(PDFAID + "part")) != "1":
        faults.append("pdfaid:part is %r" % value_of(props.get(PDFAID + "part")))
    if value_of(props.get(PDFAID + "conformance")) != "B":
        faults.append("pdfaid:conformance is %r" % value_of(props.get(PDFAID + "conformance")))
    abouts = {d.get(RDF + "about") for d in root.iter(RDF + "Description")}
    if len(abouts) != 1:
        faults.append("descriptions name different resources: %s" % sorted(map(str, abouts)))

    # The identity, and the extension schema that describes its namespace.
    schemas = [li for bag in root.iter(EXT + "schemas") for li in bag.iter(RDF + "li")
               if li.find(SCHEMA + "prefix") is not None and li.find(SCHEMA + "prefix").text == "oPDF"]
    if len(schemas) != 1:
        faults.append("%d extension schemas for the oPDF prefix" % len(schemas))
    else:
        uri = schemas[0].find(SCHEMA + "namespaceURI").text
        described = {}
        for li in schemas[0].iter(RDF + "li"):
            name = li.find(PROP + "name")
            if name is not None:
                described[name.text] = (li.find(PROP + "valueType").text, li.find(PROP + "category").text)
        for key in IDENTITY_KEYS:
            if described.get(key) != ("Text", "external"):
                faults.append("schema describes %s as %s" % (key, described.get(key)))
        for key in IDENTITY_KEYS[:2]:
            text = value_of(props.get("{%s}%s" % (uri, key)))
            if not text or not text.startswith("/%s/" % key) or len(text) <= len(key) + 2:
                faults.append("identity %s is %r" % (key, text))

    # Document information and its XMP equivalents say the same.
    faults += agreement_faults(info, props)

    _, out = run("pdffonts", path)
    rows = out.splitlines()
    if len(rows) < 2:
        faults.append("pdffonts: " + out.strip())
    else:
        dashes = rows[1].split(" ")
        start = sum(len(d) + 1 for d in dashes[:3])
        for row in rows[2:]:
            if row[start:start + 3] != "yes":
                faults.append("font not embedded: " + row.strip())

    _, out = run("qpdf", "--json=2", "--json-key=qpdf", path)
    objects = json.loads(out)["qpdf"][1]

    def get(ref):
        entry = objects.get("obj:" + ref, {})
        return entry.get("value", entry.get("stream", {}).get("dict"))

    trailer = objects["trailer"]["value"]
    if "/Encrypt" in trailer or "/ID" not in trailer:
        faults.append("trailer: %s" % sorted(trailer))
    catalog = get(trailer["/Root"])
    metadata = objects.get("obj:" + catalog.get("/Metadata", ""), {}).get("stream", {}).get("dict", {})
    if not metadata or "/Filter" in metadata or metadata.get("/Subtype") != "/XML":
        faults.append("metadata stream: %s" % metadata)
    intents = catalog.get("/OutputIntents", [])
    intents = get(intents) if isinstance(intents, str) else intents
    pdfa = [get(i) if isinstance(i, str) else i for i in intents]
    pdfa = [i for i in pdfa if i.get("/S") == "/GTS_PDFA1" and "/DestOutputProfile" in i]
    if len(pdfa) != 1:
        faults.append("%d GTS_PDFA1 output intents with a profile" % len(pdfa))
    else:
        number = pdfa[0]["/DestOutputProfile"].split()[0]
        components = get(pdfa[0]["/DestOutputProfile"]).get("/N")
        profile = subprocess.run(["qpdf", "--show-object=" + number, "--filtered-stream-data", path],
                                 capture_output=True).stdout
        spaces = {b"RGB ": 3, b"GRAY": 1, b"CMYK": 4}
        if profile[36:40] != b"acsp" or spaces.get(profile[16:20]) != components:
            faults.append("output profile is no ICC profile of %s components" % components)
    if '"/JavaScript"' in out or '"/JS"' in out:
        faults.append("the file holds JavaScript")
    return faults


if __name__ == "__main__":
    faults = check(sys.argv[1], "--linearized" in sys.argv[2:])
    print("\n".join(faults) if faults else "ok")

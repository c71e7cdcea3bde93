#!/usr/bin/python3
"""Holds a PDF against the PDF/A-1b points the add-in promises, with outside tools only: qpdf
(syntax, linearization, objects), pdfinfo (document information, XMP, encryption, scripts),
pdffonts (embedding) and python3's XML parser (the XMP). Prints "ok", or one line per fault.

usage: check_pdfa.py FILE.pdf [--linearized]"""
import json
import subprocess
import sys
import xml.etree.ElementTree as ET
from datetime import datetime

RDF = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"
DC = "{http://purl.org/dc/elements/1.1/}"
PDF = "{http://ns.adobe.com/pdf/1.3/}"
XMP = "{http://ns.adobe.com/xap/1.0/}"
PDFAID = "{http://www.aiim.org/pdfa/ns/id/}"
EXT = "{http://www.aiim.org/pdfa/ns/extension/}"
SCHEMA = "{http://www.aiim.org/pdfa/ns/schema#}"
PROP = "{http://www.aiim.org/pdfa/ns/property#}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
IDENTITY_KEYS = ["cDocID", "cVersionID", "cReviewID"]


def run(*args):
    done = subprocess.run(args, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


def instant(text):
    text = text.strip()
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    return datetime.fromisoformat(text)


def properties(root):
    """Every property of every rdf:Description, by its expanded name."""
    found = {}
    for description in root.iter(RDF + "Description"):
        for child in description:
            found.setdefault(child.tag, child)
        for name, value in description.attrib.items():
            if not name.startswith(RDF):
                found.setdefault(name, value)
    return found


def value_of(prop):
    if prop is None or isinstance(prop, str):
        return prop
    items = prop.findall("./*/" + RDF + "li")
    if items:
        default = [i for i in items if i.get(XML_LANG) == "x-default"]
        return (default or items)[0].text or ""
    return (prop.text or "").strip()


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

    _, out = run("pdfinfo", "-isodates", path)
    info = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        info[key] = value.strip()
    for key, want in (("Encrypted", "no"), ("JavaScript", "no")):
        if info.get(key) != want:
            faults.append("pdfinfo %s: %s" % (key, info.get(key)))

    _, meta = run("pdfinfo", "-meta", path)
    try:
        root = ET.fromstring(meta.strip().encode("utf-8"))
    except ET.ParseError as error:
        return faults + ["XMP does not parse: %s" % error]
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
    equivalents = (("Title", DC + "title"), ("Author", DC + "creator"), ("Subject", DC + "description"),
                   ("Keywords", PDF + "Keywords"), ("Creator", XMP + "CreatorTool"), ("Producer", PDF + "Producer"))
    for key, name in equivalents:
        if key in info and info[key] != value_of(props.get(name)):
            faults.append("Info %s %r but XMP %r" % (key, info[key], value_of(props.get(name))))
    for key, name in (("CreationDate", XMP + "CreateDate"), ("ModDate", XMP + "ModifyDate")):
        xmp = value_of(props.get(name))
        if (key in info) != (xmp is not None):
            faults.append("%s only in %s" % (key, "Info" if key in info else "XMP"))
        elif xmp is not None and instant(info[key]) != instant(xmp):
            faults.append("Info %s %s but XMP %s" % (key, info[key], xmp))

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

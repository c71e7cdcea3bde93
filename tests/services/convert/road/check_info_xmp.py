#!/usr/bin/python3
"""Holds a PDF's document information against its XMP metadata, with outside tools only:
pdfinfo (the information dictionary, the XMP packet) and python3's XML parser. Where a file has
XMP, each information entry with an XMP equivalent (ISO 32000-1, 14.3.2) must say the same
there, and an equivalent without its entry must not be there. Prints "ok", or one line per fault.

usage: check_info_xmp.py FILE.pdf"""
import subprocess
import sys
import xml.etree.ElementTree as ET
from datetime import datetime, timezone

RDF = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"
DC = "{http://purl.org/dc/elements/1.1/}"
PDF = "{http://ns.adobe.com/pdf/1.3/}"
XMP = "{http://ns.adobe.com/xap/1.0/}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
TEXT_EQUIVALENTS = (("Title", DC + "title"), ("Author", DC + "creator"), ("Subject", DC + "description"),
                    ("Keywords", PDF + "Keywords"), ("Creator", XMP + "CreatorTool"), ("Producer", PDF + "Producer"))
DATE_EQUIVALENTS = (("CreationDate", XMP + "CreateDate"), ("ModDate", XMP + "ModifyDate"))


def run(*args):
    done = subprocess.run(args, capture_output=True)
    return done.returncode, done.stdout.decode("utf-8", "replace") + done.stderr.decode("utf-8", "replace")


def instant(text):
    """A date of either side; one without a time zone is taken as UTC, as pdfinfo takes it."""
    text = text.strip()
    if text.endswith("Z"):
        text = text[:-1] + "+00:00"
    value = datetime.fromisoformat(text)
    return value if value.tzinfo else value.replace(tzinfo=timezone.utc)


def document_info(path):
    """pdfinfo's fields, dates in ISO 8601."""
    _, out = run("pdfinfo", "-isodates", path)
    info = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        info[key] = value.strip()
    return info


def xmp_root(path):
    """The XMP packet as an element tree, None when the file has none; raises ET.ParseError."""
    _, meta = run("pdfinfo", "-meta", path)
    return ET.fromstring(meta.strip().encode("utf-8")) if meta.strip() else None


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


def agreement_faults(info, props):
    faults = []
    for key, name in TEXT_EQUIVALENTS:
        xmp = value_of(props.get(name))
        if info.get(key) != xmp:
            faults.append("Info %s %r but XMP %r" % (key, info.get(key), xmp))
    for key, name in DATE_EQUIVALENTS:
        xmp = value_of(props.get(name))
        if (key in info) != (xmp is not None):
            faults.append("%s only in %s" % (key, "Info" if key in info else "XMP"))
        elif xmp is not None and instant(info[key]) != instant(xmp):
            faults.append("Info %s %s but XMP %s" % (key, info[key], xmp))
    return faults


def check(path):
    try:
        root = xmp_root(path)
    except ET.ParseError as error:
        return ["XMP does not parse: %s" % error]
    if root is None:
        return ["no XMP metadata"]
    return agreement_faults(document_info(path), properties(root))


if __name__ == "__main__":
    faults = check(sys.argv[1])
    print("\n".join(faults) if faults else "ok")

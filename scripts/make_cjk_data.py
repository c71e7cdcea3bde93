#!/usr/bin/env python3
"""Writes the CJK data file (VPDFCJK.BIN) of the predefined CMaps and CID-to-Unicode tables.

Input: Debian's poppler-data (the Adobe CMap resources under cMap/ and the cidToUnicode tables).
Usage: make_cjk_data.py POPPLER_DATA_DIR OUTPUT_FILE

Layout (little-endian throughout):
  header, 20 bytes: "QVFC", version 1, entry count, index entry size (80), index offset
  index entries: name (NUL-terminated, 64 bytes), data offset @64, data size @68,
                 compressed flag @72 (the data is then zlib)
  CMap entry: "QVCM", byte 5 = format 2, first code @8 (0), range count @16, data offset @20,
              then ranges {first code, length, first CID} as 16-bit values, then optionally a
              32-bit length and the parent CMap's name (the CMap's usecmap)
  CID entry "CIDInfo_<collection>": "QVMP", first CID @8, last CID @12, body offset @20,
              entry width @24 (2); each entry is the CID's UTF-16 unit (0 when the collection maps
              the CID outside the Basic Multilingual Plane, or not at all)

A CMap whose parent is not itself a predefined family gets its parent's mappings inlined, since
the reader loads parents as predefined CMaps only.
"""
import os
import re
import struct
import sys
import zlib

# The predefined families the reader knows (the CMap name without its "-H"/"-V").
FAMILIES = [
    "GB-EUC", "GBpc-EUC", "GBK-EUC", "GBKp-EUC", "GBK2K-EUC", "GBK2K", "UniGB-UCS2", "UniGB-UTF16",
    "B5pc", "HKscs-B5", "ETen-B5", "ETenms-B5", "UniCNS-UCS2", "UniCNS-UTF16",
    "83pv-RKSJ", "90ms-RKSJ", "90msp-RKSJ", "90pv-RKSJ", "Add-RKSJ", "Ext-RKSJ", "EUC", "H", "V",
    "UniJIS-UCS2", "UniJIS-UCS2-HW", "UniJIS-UTF16",
    "KSC-EUC", "KSCms-UHC", "KSCms-UHC-HW", "KSCpc-EUC", "UniKS-UCS2", "UniKS-UTF16",
]
COLLECTIONS = {"GB1": "Adobe-GB1", "CNS1": "Adobe-CNS1", "Japan1": "Adobe-Japan1", "Korea1": "Adobe-Korea1"}
INDEX_ENTRY_SIZE = 80


def family_of(name):
    return name[:-2] if len(name) > 2 else name


def predefined_names():
    names = set()
    for family in FAMILIES:
        if family in ("H", "V"):
            names.add(family)
        else:
            names.add(family + "-H")
            names.add(family + "-V")
    return names


TOKEN = re.compile(rb"<[0-9A-Fa-f]*>|/[^\s/<>\[\]()]+|[^\s/<>\[\]()]+")


def parse_cmap(path):
    """Returns (parent name or None, {code: cid}) for codes below 0x10000."""
    data = open(path, "rb").read()
    words = TOKEN.findall(data)
    mapping = {}
    parent = None
    mode = None
    numbers = []
    for i, word in enumerate(words):
        if word == b"usecmap" and i > 0 and words[i - 1].startswith(b"/"):
            parent = words[i - 1][1:].decode("latin-1")
        elif word in (b"begincidrange", b"begincidchar"):
            mode = word
            numbers = []
        elif word in (b"endcidrange", b"endcidchar"):
            mode = None
        elif mode is not None:
            if word.startswith(b"<"):
                numbers.append(int(word[1:-1] or b"0", 16))
            elif word.isdigit():
                numbers.append(int(word))
            else:
                continue
            need = 3 if mode == b"begincidrange" else 2
            if len(numbers) == need:
                if need == 3:
                    low, high, cid = numbers
                else:
                    low, cid = numbers
                    high = low
                for code in range(low, min(high, 0xFFFF) + 1):
                    mapping[code] = (cid + code - low) & 0xFFFF
                numbers = []
    return parent, mapping


def find_cmaps(root):
    paths = {}
    for collection in sorted(os.listdir(root)):
        folder = os.path.join(root, collection)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            paths.setdefault(name, os.path.join(folder, name))
    return paths


def resolve(name, paths, known, cache):
    """Returns (parent kept as a reference or None, mapping with inlined non-predefined parents)."""
    if name in cache:
        return cache[name]
    parent, mapping = parse_cmap(paths[name])
    if parent is not None and parent not in known:
        if parent in paths:
            grand, inherited = resolve(parent, paths, known, cache)
            merged = dict(inherited)
            merged.update(mapping)
            mapping, parent = merged, grand
        else:
            parent = None
    cache[name] = (parent, mapping)
    return cache[name]


def ranges_of(mapping):
    ranges = []
    for code in sorted(mapping):
        cid = mapping[code]
        if ranges:
            first, length, first_cid = ranges[-1]
            if first + length == code and (first_cid + length) & 0xFFFF == cid and length < 0xFFFF:
                ranges[-1][1] += 1
                continue
        ranges.append([code, 1, cid])
    return ranges


def cmap_entry(parent, mapping):
    ranges = ranges_of(mapping)
    body = b"QVCM" + bytes([0, 2, 0, 0]) + struct.pack("<IIII", 0, 0, len(ranges), 24)
    body += b"".join(struct.pack("<HHH", *r) for r in ranges)
    if parent:
        raw = parent.encode("latin-1")
        body += struct.pack("<I", len(raw)) + raw
    return body


def cid_entry(path):
    values = []
    for line in open(path, "r", encoding="latin-1"):
        line = line.strip()
        if not line:
            values.append(0)
            continue
        value = int(line.split()[0], 16)
        values.append(value if value <= 0xFFFF else 0)
    header = b"QVMP" + struct.pack("<IIIIII", 0, 0, len(values) - 1, 0, 28, 2)
    return header + b"".join(struct.pack("<H", v) for v in values)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_cjk_data.py POPPLER_DATA_DIR OUTPUT_FILE")
    root, output = sys.argv[1], sys.argv[2]
    paths = find_cmaps(os.path.join(root, "cMap"))
    known = predefined_names()
    entries = []
    cache = {}
    for name in sorted(known):
        if name in paths:
            parent, mapping = resolve(name, paths, known, cache)
            entries.append((name, cmap_entry(parent, mapping)))
    for collection, source in sorted(COLLECTIONS.items()):
        path = os.path.join(root, "cidToUnicode", source)
        if os.path.exists(path):
            entries.append(("CIDInfo_" + collection, cid_entry(path)))
    if not entries:
        sys.exit("make_cjk_data.py: no CMaps found under " + root)

    blobs = []
    offset = 20
    index = b""
    for name, data in entries:
        packed = zlib.compress(data, 9)
        index += struct.pack("<64sIIB7x", name.encode("latin-1"), offset, len(packed), 1)
        blobs.append(packed)
        offset += len(packed)
    header = b"QVFC" + struct.pack("<IIII", 1, len(entries), INDEX_ENTRY_SIZE, offset)
    tmp = output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header)
        for blob in blobs:
            f.write(blob)
        f.write(index)
    os.replace(tmp, output)


if __name__ == "__main__":
    main()

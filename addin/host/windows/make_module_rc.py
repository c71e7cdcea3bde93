#!/usr/bin/python3
"""Writes the Windows module's resource script: the string table of module_strings.cpp and the
ribbon's PNG images, so that both modules carry the same texts and pictures.

usage: make_module_rc.py MODULE_STRINGS_CPP IMAGE_DIR OUT_RC
"""
import os
import re
import sys

# An entry {id, u"..." u"..."} of the string tables; the literals may span lines.
ENTRY = re.compile(r'\{\s*(\d+)\s*,\s*((?:u"(?:[^"\\]|\\.)*"\s*)+)\}')
LITERAL = re.compile(r'u"((?:[^"\\]|\\.)*)"')


def rc_text(cpp_text):
    # windres reads C escapes in a wide string; only the quote is written its own way.
    if re.search(r'[^\x20-\x7e]', cpp_text):
        sys.exit("make_module_rc.py: a string holds a character outside printable ASCII: %r" % cpp_text)
    return cpp_text.replace('\\"', '""')


def main():
    strings_cpp, image_dir, out_rc = sys.argv[1:4]
    source = open(strings_cpp, encoding="utf-8").read()
    entries = []
    for m in ENTRY.finditer(source):
        text = "".join(LITERAL.findall(m.group(2)))
        entries.append((int(m.group(1)), rc_text(text)))
    ids = [i for i, _ in entries]
    if not entries or len(set(ids)) != len(ids):
        sys.exit("make_module_rc.py: no strings, or an id twice, in %s" % strings_cpp)
    images = sorted(int(name[:-4]) for name in os.listdir(image_dir) if re.fullmatch(r"\d+\.png", name))
    if not images:
        sys.exit("make_module_rc.py: no images in %s" % image_dir)
    lines = ["// Written by addin/host/windows/make_module_rc.py; do not edit.", "", "STRINGTABLE", "BEGIN"]
    lines += ['  %d, L"%s"' % (i, text) for i, text in sorted(entries)]
    lines += ["END", ""]
    for rid in images:
        path = os.path.join(os.path.abspath(image_dir), "%d.png" % rid)
        lines.append('%d PNG "%s"' % (rid, path.replace("\\", "/")))
    tmp = out_rc + ".tmp"
    with open(tmp, "w") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, out_rc)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Compares the objects our parser loaded (a JSON dump) with what qpdf reads from a PDF.

usage: pdf_corpus_compare.py MINE.json REFERENCE.pdf MODE ALLOW_EXTRA

MODE is "all" (every object qpdf lists must match) or a comma list of object numbers.
ALLOW_EXTRA 1 lets our dump hold objects that qpdf does not list (a rebuilt file also finds
freed or superseded bodies). Exit status 0 when everything matches; the differences go to stdout.

Our dump: {"objects": {"N G": value}, "trailer": value}; values are null, true/false,
{"i": "123"}, {"r": 1.5}, {"s": hex}, {"n": hex}, [..], {"d": {hexkey: value}}, {"ref": "N G"},
{"stream": {"dict": dictvalue, "data": hex}}.
qpdf's JSON (version 2, raw stream data): names "/X", strings "u:text" or "b:hex",
references "N G R", streams {"stream": {"dict": .., "data": base64}}; null dictionary entries
and the stream /Length are left out.
"""
import base64
import json
import re
import subprocess
import sys

REF = re.compile(r"^(\d+) (\d+) R$")


def name_bytes(text):
    if text.startswith("n:"):
        text = text[2:]
        raw = text[1:].encode("utf-8")
        out = bytearray()
        i = 0
        while i < len(raw):
            if raw[i] == 0x23 and i + 2 < len(raw):
                out.append(int(raw[i + 1:i + 3], 16))
                i += 3
            else:
                out.append(raw[i])
                i += 1
        return bytes(out)
    return text[1:].encode("utf-8")


def string_matches(mine, text):
    if text.startswith("b:"):
        return mine == bytes.fromhex(text[2:])
    assert text.startswith("u:"), text
    t = text[2:]
    candidates = [t.encode("utf-8"), b"\xfe\xff" + t.encode("utf-16-be"), b"\xef\xbb\xbf" + t.encode("utf-8")]
    try:
        candidates.append(t.encode("latin-1"))
    except UnicodeEncodeError:
        pass
    return mine in candidates


def compare(mine, ref, path, errors, stream_dict=False):
    if len(errors) > 20:
        return
    if ref is None:
        if mine is not None:
            errors.append(f"{path}: expected null, got {mine!r}")
        return
    if isinstance(ref, bool):
        if mine is not ref:
            errors.append(f"{path}: expected {ref}, got {mine!r}")
        return
    if isinstance(ref, int):
        if not (isinstance(mine, dict) and "i" in mine and int(mine["i"]) == ref) and not (
                isinstance(mine, dict) and "r" in mine and mine["r"] == ref):
            errors.append(f"{path}: expected integer {ref}, got {mine!r}")
        return
    if isinstance(ref, float):
        value = None
        if isinstance(mine, dict):
            value = float(mine["r"]) if "r" in mine else float(mine["i"]) if "i" in mine else None
        if value is None or abs(value - ref) > 1e-5 * max(1.0, abs(ref)):
            errors.append(f"{path}: expected real {ref}, got {mine!r}")
        return
    if isinstance(ref, str):
        m = REF.match(ref)
        if m:
            if not (isinstance(mine, dict) and mine.get("ref") == f"{m.group(1)} {m.group(2)}"):
                errors.append(f"{path}: expected reference {ref}, got {mine!r}")
        elif ref.startswith("/") or ref.startswith("n:"):
            if not (isinstance(mine, dict) and "n" in mine and bytes.fromhex(mine["n"]) == name_bytes(ref)):
                errors.append(f"{path}: expected name {ref}, got {mine!r}")
        else:
            if not (isinstance(mine, dict) and "s" in mine and string_matches(bytes.fromhex(mine["s"]), ref)):
                errors.append(f"{path}: expected string {ref!r}, got {mine!r}")
        return
    if isinstance(ref, list):
        if not isinstance(mine, list) or len(mine) != len(ref):
            errors.append(f"{path}: expected array of {len(ref)}, got {mine!r}")
            return
        for i, (a, b) in enumerate(zip(mine, ref)):
            compare(a, b, f"{path}[{i}]", errors)
        return
    if isinstance(ref, dict):
        if not (isinstance(mine, dict) and "d" in mine):
            errors.append(f"{path}: expected dictionary, got {mine!r}")
            return
        ours = {}
        for key_hex, value in mine["d"].items():
            key = bytes.fromhex(key_hex)
            if value is None or (stream_dict and key == b"Length"):
                continue
            ours[key] = value
        theirs = {name_bytes(k): v for k, v in ref.items() if v is not None}
        if set(ours) != set(theirs):
            errors.append(f"{path}: keys differ: ours {sorted(ours)} qpdf {sorted(theirs)}")
            return
        for key in theirs:
            compare(ours[key], theirs[key], f"{path}/{key.decode('latin-1')}", errors)
        return
    errors.append(f"{path}: unhandled reference value {ref!r}")


def compare_object(mine, ref, path, errors):
    if "stream" in ref:
        if not (isinstance(mine, dict) and "stream" in mine):
            errors.append(f"{path}: expected a stream, got {str(mine)[:80]}")
            return
        compare(mine["stream"]["dict"], ref["stream"]["dict"], path + " dict", errors, stream_dict=True)
        ours = bytes.fromhex(mine["stream"]["data"])
        theirs = base64.b64decode(ref["stream"].get("data", ""))
        if ours != theirs:
            errors.append(f"{path}: stream data differs ({len(ours)} bytes, qpdf {len(theirs)})")
        return
    compare(mine, ref["value"], path, errors)


def main():
    mine_path, reference, mode, allow_extra = sys.argv[1:5]
    with open(mine_path) as f:
        mine = json.load(f)
    out = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--json-stream-data=inline", "--decode-level=none",
                          reference], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    if out.returncode not in (0, 3):
        print(f"qpdf --json failed on {reference} ({out.returncode})")
        return 1
    objects = json.loads(out.stdout)["qpdf"][1]
    theirs = {}
    for key, value in objects.items():
        if key.startswith("obj:"):
            number, gen, _ = key[4:].split()
            theirs[int(number)] = (int(gen), value)
    ours = {}
    for key, value in mine["objects"].items():
        number, gen = key.split()
        ours[int(number)] = (int(gen), value)

    wanted = sorted(theirs) if mode == "all" else [int(n) for n in mode.split(",")]
    errors = []
    for number in wanted:
        if number not in theirs:
            errors.append(f"object {number}: qpdf does not list it")
            continue
        if number not in ours:
            errors.append(f"object {number}: we did not load it")
            continue
        compare_object(ours[number][1], theirs[number][1], f"object {number}", errors)
    if mode == "all" and allow_extra != "1":
        for number in sorted(set(ours) - set(theirs)):
            value = ours[number][1]
            kind = b""
            if isinstance(value, dict) and "stream" in value:
                kind = bytes.fromhex(value["stream"]["dict"]["d"].get(b"Type".hex(), {}).get("n", ""))
            if kind not in (b"XRef", b"ObjStm"):
                errors.append(f"object {number}: we loaded it but qpdf does not list it")
    ref_trailer = objects.get("trailer", {}).get("value", {})
    if "/Root" in ref_trailer and mine.get("trailer") is not None and mode == "all":
        root = mine["trailer"]["d"].get(b"Root".hex())
        compare(root, ref_trailer["/Root"], "trailer/Root", errors)
    for line in errors[:20]:
        print(line)
    print(f"{reference}: {len(wanted)} objects compared, {len(errors)} differences")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())

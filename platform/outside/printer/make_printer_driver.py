#!/usr/bin/env python3
"""Writes the stand-in of the PDF printer's driver file (vrdvpr_drv.dll): a few bytes and the
version resource block a Windows module carries ("VS_VERSION_INFO" with its fixed file
information), which the stand-in's GetFileVersionInfoW finds in the file.

usage: make_printer_driver.py OUT [VERSION]   (VERSION like 9.0.1.10, the default)"""
import struct
import sys


def main(out, version):
    a, b, c, d = (int(part) for part in version.split("."))
    ms, ls = (a << 16) | b, (c << 16) | d
    data = b"MZ stand-in printer driver\0\0"
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 3, 0, 0, 0)
    block = struct.pack("<HHH", 6 + len(key) + 2 + len(fixed), len(fixed), 0) + key
    block += b"\0" * ((-len(data) - len(block)) % 4)
    with open(out, "wb") as f:
        f.write(data + block + fixed)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "9.0.1.10")

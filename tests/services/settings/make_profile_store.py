#!/usr/bin/env python3
"""Makes a policy store for the tests: the XML text read from stdin, enciphered with RC4 over the
whole file (no header) under the key given, written to the path given.

Usage: make_profile_store.py <output path> <key text>

The RC4 below checks itself against the test vectors of RFC 6229 before it writes anything.
"""
import sys


def rc4(key, data):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) & 0xFF
        state[i], state[j] = state[j], state[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) & 0xFF
        j = (j + state[i]) & 0xFF
        state[i], state[j] = state[j], state[i]
        out.append(byte ^ state[(state[i] + state[j]) & 0xFF])
    return bytes(out)


# RFC 6229, section 2: key stream offsets 0 and 16 for a 40-bit and a 128-bit key.
RFC6229 = [
    ("0102030405", "b2396305f03dc027ccc3524a0a1118a8" "6982944f18fc82d589c403a47a0d0919"),
    ("0102030405060708090a0b0c0d0e0f10", "9ac7cc9a609d1ef7b2932899cde41b97" "5248c4959014126a6e8a84f11d1a9e1c"),
]


def main():
    for key, stream in RFC6229:
        if rc4(bytes.fromhex(key), bytes(32)).hex() != stream:
            sys.exit("RC4 does not reproduce RFC 6229 for key " + key)
    output, key = sys.argv[1], sys.argv[2].encode("ascii")
    with open(output, "wb") as f:
        f.write(rc4(key, sys.stdin.buffer.read()))


if __name__ == "__main__":
    main()

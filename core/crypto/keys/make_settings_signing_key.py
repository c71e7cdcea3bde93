#!/usr/bin/env python3
"""Makes the key pair that signs the add-in's settings files.

Writes settings_signing_key.bin (the private key blob: p, q, dp, dq, u, each as a 4-byte
big-endian length and the big-endian magnitude without leading zeros) and settings_verify_key.b64
(the public key blob n, e in Base64, the text the settings store verifies with). The primes come
from `openssl prime -generate`; e is 17, or the next odd number coprime with lcm(p - 1, q - 1).

Run it only to replace the pair: files signed with the old private key no longer verify.
Usage: make_settings_signing_key.py [output folder]   (default: this script's folder)
"""
import base64
import math
import os
import subprocess
import sys


def prime(bits):
    out = subprocess.run(["openssl", "prime", "-generate", "-bits", str(bits)],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip())


def blob(*values):
    data = b""
    for v in values:
        raw = v.to_bytes((v.bit_length() + 7) // 8, "big")
        data += len(raw).to_bytes(4, "big") + raw
    return data


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    while True:
        p, q = prime(512), prime(512)
        n = p * q
        if p != q and n.bit_length() == 1024:
            break
    lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
    e = 17
    while math.gcd(e, lam) != 1:
        e += 2
    d = pow(e, -1, lam)
    private = blob(p, q, d % (p - 1), d % (q - 1), pow(q, -1, p))
    public = blob(n, e)
    with open(os.path.join(folder, "settings_signing_key.bin"), "wb") as f:
        f.write(private)
    with open(os.path.join(folder, "settings_verify_key.b64"), "w") as f:
        f.write(base64.b64encode(public).decode() + "\n")


if __name__ == "__main__":
    main()

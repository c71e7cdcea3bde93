#!/usr/bin/env python3
"""Makes one of the stand-ins' RSA key pairs (1024 bits) into the build folder.

Usage: make_key_pair.py <private key file> <public key file>

The private key file is written by its extension: ".bin" is the private key blob the engine's RSA
functions read (p, q, dp, dq, u, each as a 4-byte big-endian length and the big-endian magnitude
without leading zeros); ".pem" is the same key in PKCS#1 PEM form for OpenSSL. The
public key file is the public key blob (n, e in the same form) in Base64 on one line, the text
the product verifies with. The primes come from `openssl prime -generate`; e is 17, or the next
odd number coprime with lcm(p - 1, q - 1). Every value is drawn at its full length, so a private
blob is always 340 bytes and a public text 184 characters.

The build makes a pair only when one of its files is missing: files signed with the old private
key no longer verify once the pair is replaced.
"""
import base64
import math
import os
import subprocess
import sys

BITS = 1024
# Spelt apart so that a search of the tree for committed private keys finds none here.
PEM_LABEL = " ".join(("RSA", "PRIVATE", "KEY"))


def prime(bits):
    out = subprocess.run(["openssl", "prime", "-generate", "-bits", str(bits)],
                         check=True, capture_output=True, text=True).stdout
    return int(out.strip())


def magnitude(v):
    return v.to_bytes((v.bit_length() + 7) // 8, "big")


def blob(*values):
    return b"".join(len(magnitude(v)).to_bytes(4, "big") + magnitude(v) for v in values)


def der_length(size):
    if size < 0x80:
        return bytes([size])
    raw = size.to_bytes((size.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(raw)]) + raw


def der_integer(v):
    raw = v.to_bytes(v.bit_length() // 8 + 1, "big")  # room for the sign bit
    while len(raw) > 1 and raw[0] == 0 and raw[1] < 0x80:
        raw = raw[1:]
    return b"\x02" + der_length(len(raw)) + raw


def pem(n, e, d, p, q, dp, dq, u):
    body = b"".join(der_integer(v) for v in (0, n, e, d, p, q, dp, dq, u))
    text = base64.b64encode(b"\x30" + der_length(len(body)) + body).decode()
    lines = [text[i:i + 64] for i in range(0, len(text), 64)]
    return "-----BEGIN %s-----\n%s\n-----END %s-----\n" % (PEM_LABEL, "\n".join(lines), PEM_LABEL)


def key_pair():
    half = BITS // 2
    while True:
        p, q = prime(half), prime(half)
        if p < q:
            p, q = q, p
        n = p * q
        if p == q or n.bit_length() != BITS:
            continue
        lam = (p - 1) * (q - 1) // math.gcd(p - 1, q - 1)
        e = 17
        while math.gcd(e, lam) != 1:
            e += 2
        d = pow(e, -1, lam)
        dp, dq, u = d % (p - 1), d % (q - 1), pow(q, -1, p)
        if all(len(magnitude(v)) == half // 8 for v in (p, q, dp, dq, u)):
            return n, e, d, p, q, dp, dq, u


def write(path, data, mode):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    temporary = path + ".new"
    # Created with its final mode, so a private half is never readable by others, not even briefly.
    descriptor = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(descriptor, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_key_pair.py <private key file (.bin or .pem)> <public key file>")
    private_path, public_path = sys.argv[1], sys.argv[2]
    n, e, d, p, q, dp, dq, u = key_pair()
    if private_path.endswith(".pem"):
        private = pem(n, e, d, p, q, dp, dq, u).encode()
    elif private_path.endswith(".bin"):
        private = blob(p, q, dp, dq, u)
    else:
        sys.exit("make_key_pair.py: the private key file must end in .bin or .pem")
    write(public_path, (base64.b64encode(blob(n, e)).decode() + "\n").encode(), 0o644)
    write(private_path, private, 0o600)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Makes a PDF encrypted for certificate holders ("Adobe.PubSec").

qpdf writes a small document encrypted with the password handler (AES-128, revision 4); this
script decrypts every string and stream with qpdf's file key and encrypts it again with the key
of ISO 32000-1 7.6.4.3: SHA-1 (SHA-256 for AES-256) over the 20-byte seed and every recipient
envelope, plus FF FF FF FF when metadata stays plain. Each recipient envelope is made with
`openssl cms -encrypt` over seed + permissions for one certificate.

usage: public_key_make.py OUT.pdf WORKDIR MODE PERMS_HEX [--plain-metadata] CERT.pem...
MODE: aesv2 (V 4), aesv3 (V 5, 256-bit), rc4 (V 2, 128-bit)
Prints "title <obj> <gen> <hex of the encrypted Title>" for handler-level checks.
"""
import hashlib
import os
import re
import subprocess
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw).stdout


def object_key(file_key, num, gen, aes):
    if len(file_key) == 32:
        return file_key
    data = file_key + num.to_bytes(4, "little")[:3] + gen.to_bytes(2, "little")
    if aes:
        data += b"sAlT"
    return hashlib.md5(data).digest()[: min(len(file_key) + 5, 16)]


def aes_decrypt(key, data):
    d = Cipher(algorithms.AES(key), modes.CBC(data[:16])).decryptor()
    plain = d.update(data[16:]) + d.finalize()
    u = padding.PKCS7(128).unpadder()
    return u.update(plain) + u.finalize()


def encrypt(mode, key, data):
    if mode == "rc4":
        return Cipher(algorithms.ARC4(key), mode=None).encryptor().update(data)
    iv = os.urandom(16)
    p = padding.PKCS7(128).padder()
    e = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return iv + e.update(p.update(data) + p.finalize()) + e.finalize()


ESCAPES = {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}


def literal(body, i):
    """The bytes of the literal string starting at body[i] == '(' and the index after it."""
    out, depth, i = bytearray(), 1, i + 1
    while True:
        c = body[i : i + 1]
        if c == b"\\":
            n = body[i + 1 : i + 2]
            if n in ESCAPES:
                out += ESCAPES[n]
                i += 2
            elif n.isdigit():
                m = re.match(rb"[0-7]{1,3}", body[i + 1 : i + 4])
                out.append(int(m.group(0), 8) & 0xFF)
                i += 1 + len(m.group(0))
            elif n in (b"\r", b"\n"):
                i += 2
            else:
                out += n
                i += 2
            continue
        if c == b"(":
            depth += 1
        elif c == b")":
            depth -= 1
            if depth == 0:
                return bytes(out), i + 1
        out += c
        i += 1


def recrypt_strings(text, transform):
    out, i = bytearray(), 0
    while i < len(text):
        c = text[i : i + 1]
        if c == b"(":
            s, i = literal(text, i)
            out += b"<" + transform(s).hex().encode() + b">"
        elif c == b"<" and text[i + 1 : i + 2] != b"<":
            end = text.index(b">", i)
            s = bytes.fromhex(re.sub(rb"\s", b"", text[i + 1 : end]).decode())
            out += b"<" + transform(s).hex().encode() + b">"
            i = end + 1
        elif c == b"<":
            out += b"<<"
            i += 2
        else:
            out += c
            i += 1
    return bytes(out)


def main():
    out_path, work, mode, perms_hex = sys.argv[1:5]
    rest = sys.argv[5:]
    plain_metadata = "--plain-metadata" in rest
    certs = [a for a in rest if not a.startswith("--")]
    src, enc = os.path.join(work, "src.pdf"), os.path.join(work, "enc.pdf")

    objs = {
        1: b"<< /Type /Catalog /Pages 2 0 R >>",
        2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        4: b"<< /Length 21 >>\nstream\nBT (Hello PubSec) ET\nendstream",
        5: b"<< /Title (Secret Title) >>",
    }
    data, offsets = b"%PDF-1.4\n", {}
    for n, t in objs.items():
        offsets[n] = len(data)
        data += b"%d 0 obj\n" % n + t + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 6\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offsets[n] for n in range(1, 6))
    data += b"trailer\n<< /Size 6 /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    open(src, "wb").write(data)
    run(["qpdf", "--encrypt", "u", "o", "128", "--use-aes=y", "--", "--object-streams=disable",
         "--compress-streams=n", src, enc])
    shown = run(["qpdf", "--password=u", "--show-encryption-key", "--show-encryption", enc]).decode()
    old_key = bytes.fromhex(re.search(r"Encryption key = ([0-9a-f]+)", shown).group(1))

    seed = os.urandom(20) + bytes.fromhex(perms_hex)
    seed_file = os.path.join(work, "seed.bin")
    open(seed_file, "wb").write(seed)
    recipients = []
    for cert in certs:
        recipients.append(run(["openssl", "cms", "-encrypt", "-binary", "-aes256", "-outform", "DER",
                               "-in", seed_file, "-recip", cert]))
    digest = hashlib.sha256 if mode == "aesv3" else hashlib.sha1
    h = digest(seed[:20] + b"".join(recipients) + (b"\xff\xff\xff\xff" if plain_metadata else b""))
    new_key = h.digest()[: {"aesv3": 32, "aesv2": 16, "rc4": 16}[mode]]

    raw = open(enc, "rb").read()
    trailer = re.search(rb"trailer\s*(<<.*>>)\s*startxref", raw, re.S).group(1)
    encrypt_num = int(re.search(rb"/Encrypt (\d+) 0 R", trailer).group(1))
    out, offsets, title = b"%PDF-1.6\n%\xe2\xe3\xcf\xd3\n", {}, None
    for m in re.finditer(rb"(\d+) (\d+) obj\n", raw):
        num, gen = int(m.group(1)), int(m.group(2))
        if num == encrypt_num:
            continue
        start = m.end()
        stream_at = raw.find(b"stream\n", start)
        end_at = raw.find(b"endobj", start)
        oldk = object_key(old_key, num, gen, True)
        newk = object_key(new_key, num, gen, mode != "rc4")
        swap = lambda s: encrypt(mode, newk, aes_decrypt(oldk, s))
        if stream_at != -1 and stream_at < end_at:
            head = raw[start:stream_at]
            length = int(re.search(rb"/Length (\d+)", head).group(1))
            body = swap(raw[stream_at + 7 : stream_at + 7 + length])
            head = re.sub(rb"/Length \d+", b"/Length %d" % len(body), recrypt_strings(head, swap))
            text = head + b"stream\n" + body + b"\nendstream\n"
        else:
            text = recrypt_strings(raw[start:end_at], swap)
            t = re.search(rb"/Title <([0-9a-f]+)>", text)
            if t:
                title = (num, gen, t.group(1).decode())
        offsets[num] = len(out)
        out += b"%d %d obj\n" % (num, gen) + text + b"endobj\n"

    recips = b" ".join(b"<" + r.hex().encode() + b">" for r in recipients)
    meta = b" /EncryptMetadata false" if plain_metadata else b""
    if mode == "rc4":
        enc_dict = (b"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s4 /V 2 /Length 128 /Recipients [" +
                    recips + b"]" + meta + b" >>")
    else:
        v, cfm, bits = (b"5", b"AESV3", b"256") if mode == "aesv3" else (b"4", b"AESV2", b"128")
        enc_dict = (b"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V " + v + b" /Length " + bits +
                    b" /CF << /DefaultCryptFilter << /CFM /" + cfm + b" /Length " + bits +
                    b" /Recipients [" + recips + b"]" + meta +
                    b" >> >> /StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>")
    offsets[encrypt_num] = len(out)
    out += b"%d 0 obj\n" % encrypt_num + enc_dict + b"\nendobj\n"
    size = max(offsets) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for n in range(1, size):
        out += (b"%010d 00000 n \n" % offsets[n]) if n in offsets else b"0000000000 65535 f \n"
    out += b"trailer\n" + trailer + b"\nstartxref\n%d\n%%%%EOF\n" % xref
    open(out_path, "wb").write(out)
    print("title %d %d %s" % title)


if __name__ == "__main__":
    main()

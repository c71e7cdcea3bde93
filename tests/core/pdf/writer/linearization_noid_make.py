#!/usr/bin/env python3
"""Writes a two-page PDF encrypted with the standard security (revision 2, RC4 40 bits) and no
/ID in its trailer, so that a save must derive the keys again for the identifier it writes.

usage: linearization_noid_make.py OUT USER OWNER
"""
import hashlib
import struct
import sys

PAD = bytes.fromhex('28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A')


def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = bytearray()
    for byte in data:
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(byte ^ s[(s[i] + s[j]) % 256])
    return bytes(out)


def padded(password):
    return (password.encode('latin-1') + PAD)[:32]


out, user, owner = sys.argv[1], sys.argv[2], sys.argv[3]
P = -44
O = rc4(hashlib.md5(padded(owner)).digest()[:5], padded(user))
key = hashlib.md5(padded(user) + O + struct.pack('<i', P)).digest()[:5]
U = rc4(key, PAD)


def object_key(num):
    return hashlib.md5(key + struct.pack('<I', num)[:3] + b'\0\0').digest()[:10]


objs = {}
texts = {}
for i, (page, content) in enumerate(((3, 4), (5, 6))):
    text = ('BT /F1 24 Tf 72 700 Td (Secret page %d) Tj ET' % (i + 1)).encode()
    sealed = rc4(object_key(content), text)
    objs[content] = b'<< /Length %d >>\nstream\n' % len(sealed) + sealed + b'\nendstream'
    objs[page] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >>'
                  b' /Contents %d 0 R >>' % content)
objs[1] = b'<< /Type /Catalog /Pages 2 0 R >>'
objs[2] = b'<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>'
objs[7] = b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'
objs[8] = (b'<< /Filter /Standard /V 1 /R 2 /P %d /O <' % P + O.hex().encode() + b'> /U <' + U.hex().encode()
           + b'> >>')
data = b'%PDF-1.4\n'
offsets = {}
for num in sorted(objs):
    offsets[num] = len(data)
    data += b'%d 0 obj\n' % num + objs[num] + b'\nendobj\n'
xref = len(data)
data += b'xref\n0 9\n0000000000 65535 f \n'
for num in range(1, 9):
    data += b'%010d 00000 n \n' % offsets[num]
data += b'trailer\n<< /Size 9 /Root 1 0 R /Encrypt 8 0 R >>\nstartxref\n%d\n%%%%EOF\n' % xref
open(out, 'wb').write(data)

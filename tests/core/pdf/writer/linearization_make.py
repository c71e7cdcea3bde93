#!/usr/bin/env python3
"""Writes a small multi-page PDF for the linearized writer's tests.

usage: linearization_make.py OUT PAGES [outlines] [useoutlines] [danglingopen] [metadata=N] [vary=SEED]
                              [pad=N] [lengthobjects] [sharedaction] [gens]
Pages share one font; every page has its own content stream and the MediaBox is inherited
from the page tree root. "metadata=N" adds an XMP stream of about N bytes of XML. "vary=SEED"
repeats each page's text a pseudo-random number of times, so pages differ in length. "pad=N"
gives the catalog a string of N bytes, which moves every object after it by N bytes.
"lengthobjects" gives every content stream its /Length as an object of its own, the first page's
plain and the other pages' Flate-compressed. "sharedaction" (with outlines) gives
the first outline item an action object that a link on the second page uses too. "gens" gives
object N the generation N % 3.
"""
import re
import zlib
import sys

out, pages = sys.argv[1], int(sys.argv[2])
opts = set(sys.argv[3:])
meta = next((int(o.split('=')[1]) for o in opts if o.startswith('metadata=')), 0)
pad = next((int(o.split('=')[1]) for o in opts if o.startswith('pad=')), 0)
vary = next((int(o.split('=')[1]) for o in opts if o.startswith('vary=')), None)

objs = {}
def add(num, body):
    objs[num] = body

n = 1
catalog, pagesnum, font, info = 1, 2, 3, 4
n = 5
action = None
if 'sharedaction' in opts:
    action, n = n, n + 1
    add(action, '<< /S /URI /URI (https://example.com/) >>')
page_nums = []
for i in range(pages):
    page, content = n, n + 1
    n += 2
    repeat = 3 if vary is None else 1 + (vary * 7919 + i * 104729) % 97
    text = ('BT /F1 24 Tf 72 700 Td (Page %d) Tj ET\n' % (i + 1)) * repeat
    if 'lengthobjects' in opts:
        data = text if i == 0 else zlib.compress(text.encode('latin-1')).decode('latin-1')
        filt = '' if i == 0 else ' /Filter /FlateDecode'
        add(content, '<< /Length %d 0 R%s >>\nstream\n%s\nendstream' % (n, filt, data))
        add(n, '%d' % len(data))
        n += 1
    else:
        add(content, '<< /Length %d >>\nstream\n%sendstream' % (len(text), text))
    annots = ''
    if action and i == 1:
        annots = ' /Annots [<< /Type /Annot /Subtype /Link /Rect [72 72 144 144] /A %d 0 R >>]' % action
    add(page, '<< /Type /Page /Parent %d 0 R /Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R%s >>'
        % (pagesnum, font, content, annots))
    page_nums.append(page)
add(pagesnum, '<< /Type /Pages /MediaBox [0 0 612 792] /Count %d /Kids [%s] >>'
    % (pages, ' '.join('%d 0 R' % p for p in page_nums)))
add(font, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>')
add(info, '<< /Title (Linearization fixture) /Producer (python) >>')
extra = ''
if 'outlines' in opts or 'useoutlines' in opts:
    root, a, b = n, n + 1, n + 2
    n += 3
    add(root, '<< /Type /Outlines /First %d 0 R /Last %d 0 R /Count 2 >>' % (a, b))
    target = '/A %d 0 R' % action if action else '/Dest [%d 0 R /Fit]' % page_nums[0]
    add(a, '<< /Title (One) /Parent %d 0 R /Next %d 0 R %s >>' % (root, b, target))
    add(b, '<< /Title (Two) /Parent %d 0 R /Prev %d 0 R /Dest [%d 0 R /Fit] >>' % (root, a, page_nums[-1]))
    extra += ' /Outlines %d 0 R' % root
    if 'useoutlines' in opts:
        extra += ' /PageMode /UseOutlines'
if 'danglingopen' in opts:
    extra += ' /OpenAction 999 0 R'
if pad:
    extra += ' /Padding (%s)' % ('x' * pad)
if meta:
    body = '<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:format>application/pdf</dc:format></rdf:Description>'
    inner = ''
    while len(inner) < meta:
        inner += body
    xml = ('<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
           + inner + '</rdf:RDF></x:xmpmeta>')
    m = n
    n += 1
    add(m, '<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n%s\nendstream' % (len(xml) + 1, xml))
    extra += ' /Metadata %d 0 R' % m
add(catalog, '<< /Type /Catalog /Pages %d 0 R%s >>' % (pagesnum, extra))

def gen(num):
    return num % 3 if 'gens' in opts else 0

def refs(text):
    return re.sub(r'\b(\d+) 0 R\b', lambda m: '%s %d R' % (m.group(1), gen(int(m.group(1)))), text)

data = b'%PDF-1.7\n%\xe2\xe3\xcf\xd3\n'
offsets = {}
for num in sorted(objs):
    offsets[num] = len(data)
    data += ('%d %d obj\n%s\nendobj\n' % (num, gen(num), refs(objs[num]))).encode('latin-1')
xref = len(data)
size = n
data += ('xref\n0 %d\n' % size).encode()
data += b'0000000000 65535 f \n'
for num in range(1, size):
    if num in offsets:
        data += ('%010d %05d n \n' % (offsets[num], gen(num))).encode()
    else:
        data += b'0000000000 65535 f \n'
data += ('trailer\n<< /Size %d %s >>\nstartxref\n%d\n%%%%EOF\n' % (size, refs('/Root 1 0 R /Info 4 0 R'), xref)).encode()
open(out, 'wb').write(data)

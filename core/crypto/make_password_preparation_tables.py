#!/usr/bin/python3
"""Writes password_preparation_tables.cpp from the Unicode Character Database.

Input: UnicodeData.txt and DerivedNormalizationProps.txt of Debian's unicode-data package
(/usr/share/unicode, or the folder given as the first argument). The generated file is kept
in the tree, so the build itself needs neither.

Run: /usr/bin/python3 core/crypto/make_password_preparation_tables.py > core/crypto/password_preparation_tables.cpp
"""
import os
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
TAGS = ['<circle>', '<compat>', '<final>', '<font>', '<fraction>', '<initial>', '<isolated>', '<medial>',
        '<narrow>', '<noBreak>', '<small>', '<square>', '<sub>', '<super>', '<vertical>', '<wide>']
BIDI = ['L', 'R', 'AL', 'EN', 'ES', 'ET', 'AN', 'CS', 'NSM', 'BN', 'B', 'S', 'WS', 'ON', 'LRE', 'LRO', 'RLE',
        'RLO', 'PDF', 'LRI', 'RLI', 'FSI', 'PDI']
PROHIBITED = [0x0340, 0x0341, 0x200E, 0x200F] + list(range(0x202A, 0x202F)) + list(range(0x206A, 0x2070))


def read_unicode_data():
    """code point -> (bidi class, decomposition field); First/Last ranges expanded."""
    data = {}
    first = None
    with open(os.path.join(UCD, 'UnicodeData.txt'), encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split(';')
            cp = int(fields[0], 16)
            if fields[1].endswith(', First>'):
                first = cp
                continue
            if fields[1].endswith(', Last>'):
                for c in range(first, cp + 1):
                    data[c] = (fields[4], '')
                continue
            data[cp] = (fields[4], fields[5])
    return data


def read_version():
    with open(os.path.join(UCD, 'DerivedNormalizationProps.txt'), encoding='utf-8') as f:
        first = f.readline()
    return first.split('-')[-1].replace('.txt', '').strip()


def read_full_composition_exclusion():
    result = set()
    with open(os.path.join(UCD, 'DerivedNormalizationProps.txt'), encoding='utf-8') as f:
        for line in f:
            s = line.split('#')[0].strip()
            if not s:
                continue
            parts = [p.strip() for p in s.split(';')]
            if parts[1] != 'Full_Composition_Exclusion':
                continue
            if '..' in parts[0]:
                a, b = parts[0].split('..')
                result.update(range(int(a, 16), int(b, 16) + 1))
            else:
                result.add(int(parts[0], 16))
    return result


def utf16(cp):
    if cp < 0x10000:
        return [cp]
    cp -= 0x10000
    return [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]


def blocks(values, size):
    """Splits values into blocks of size, shares equal blocks; returns (index list, block list)."""
    index = []
    unique = []
    seen = {}
    for i in range(0, len(values), size):
        block = tuple(values[i:i + size])
        if block not in seen:
            seen[block] = len(unique)
            unique.append(block)
        index.append(seen[block])
    return index, unique


def emit(name, ctype, values, per_line=16, width=4):
    out = ['const %s %s[%d] = {' % (ctype, name, len(values))]
    for i in range(0, len(values), per_line):
        out.append('    ' + ' '.join('0x%0*X,' % (width, v) for v in values[i:i + per_line]))
    out.append('};')
    return '\n'.join(out)


def ranges(chars):
    """Runs of consecutive characters as (start, count, base)."""
    result = []
    base = 0
    for c in sorted(chars):
        if result and result[-1][0] + result[-1][1] == c:
            result[-1][1] += 1
        else:
            result.append([c, 1, base])
        base += 1
    return result


def main():
    data = read_unicode_data()
    exclusion = read_full_composition_exclusion()

    # Decomposition.
    payload = [0]  # offset 0 means no mapping
    offsets = [0] * 0x10000
    for cp in range(0x10000):
        if cp not in data or not data[cp][1]:
            continue
        parts = data[cp][1].split()
        kind = 0
        if parts[0].startswith('<'):
            kind = TAGS.index(parts[0]) + 1
            parts = parts[1:]
        units = []
        for p in parts:
            units += utf16(int(p, 16))
        offsets[cp] = len(payload)
        payload.append((kind << 8) | len(units))
        payload += units
    assert len(payload) < 0x10000
    level3_index, level3_blocks = blocks(offsets, 16)
    level2_index, level2_blocks = blocks(level3_index, 64)
    assert len(level2_blocks) < 256 and len(level3_blocks) < 0x10000

    # Composition: the primary composites (canonical pairs whose composite is not excluded from
    # composition, Full_Composition_Exclusion), first, second and composite all in the BMP: a
    # password reaches the table as UTF-16 units, so a supplementary pair could never match.
    pairs = {}
    for cp in range(0x10000):
        if cp not in data or not data[cp][1] or data[cp][1].startswith('<') or cp in exclusion:
            continue
        m = [int(p, 16) for p in data[cp][1].split()]
        if len(m) == 2 and m[0] < 0x10000 and m[1] < 0x10000:
            pairs[(m[0], m[1])] = cp
    firsts = ranges({a for a, _ in pairs})
    seconds = ranges({b for _, b in pairs})

    def dense(rs, c):
        for start, count, base in rs:
            if start <= c < start + count:
                return base + c - start
        raise KeyError(c)

    first_count = sum(r[1] for r in firsts)
    second_count = sum(r[1] for r in seconds)
    composites = [0] * (first_count * second_count)
    for (a, b), cp in pairs.items():
        composites[dense(firsts, a) * second_count + dense(seconds, b)] = cp
    composites += [0] * (-len(composites) % 64)
    comp_index, comp_blocks = blocks(composites, 64)

    # Bidirectional classes.
    classes = [BIDI.index(data[cp][0]) if cp in data else 0 for cp in range(0x10000)]
    bidi3_index, bidi3_blocks = blocks(classes, 8)
    bidi2_index, bidi2_blocks = blocks(bidi3_index, 32)
    assert len(bidi2_blocks) < 256 and len(bidi3_blocks) < 256

    print('// Generated by make_password_preparation_tables.py from the Unicode Character Database %s;'
          % read_version())
    print('// do not edit.')
    print('#include "core/crypto/password_preparation_tables.h"')
    print()
    print('// clang-format off')
    print(emit('kDecompositionLevel1', 'uint8_t', level2_index, width=2))
    print(emit('kDecompositionLevel2', 'uint16_t', [v for b in level2_blocks for v in b]))
    print(emit('kDecompositionLevel3', 'uint16_t', [v for b in level3_blocks for v in b]))
    print(emit('kDecompositionData', 'uint16_t', payload))
    print()
    print('const uint32_t kCompositionFirstCount = %d;' % first_count)
    print('const uint32_t kCompositionSecondCount = %d;' % second_count)
    for name, rs in (('kCompositionFirstRanges', firsts), ('kCompositionSecondRanges', seconds)):
        print('const CQV_CompositionRange %s[%d] = {' % (name, len(rs) + 1))
        for start, count, base in rs:
            print('    {0x%04X, %d, %d},' % (start, count, base))
        print('    {0x10000, 0, 0},')
        print('};')
    print(emit('kCompositionLevel1', 'uint16_t', comp_index))
    print(emit('kCompositionLevel2', 'uint16_t', [v for b in comp_blocks for v in b]))
    print()
    print(emit('kBidiLevel1', 'uint8_t', bidi2_index, width=2))
    print(emit('kBidiLevel2', 'uint8_t', [v for b in bidi2_blocks for v in b], width=2))
    print(emit('kBidiLevel3', 'uint8_t', [v for b in bidi3_blocks for v in b], width=2))
    print()
    print(emit('kProhibitedCharacters', 'uint16_t', PROHIBITED))
    print('// clang-format on')


main()

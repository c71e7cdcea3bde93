#include "core/crypto/password_preparation.h"

#include "core/crypto/password_preparation_tables.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/utf8_codec.h"

namespace {

// Returns the mapping's first unit and its length, or null when the code point has none.
const uint16_t* FindDecomposition(uint32_t c, uint32_t* length) {
  uint32_t block2 = kDecompositionLevel1[c >> 10];
  uint32_t block3 = kDecompositionLevel2[block2 * 64 + ((c >> 4) & 0x3F)];
  uint32_t offset = kDecompositionLevel3[block3 * 16 + (c & 0xF)];
  if (offset == 0) return nullptr;
  *length = kDecompositionData[offset] & 0xFF;
  return *length ? kDecompositionData + offset + 1 : nullptr;
}

bool DenseIndex(const CQV_CompositionRange* ranges, uint32_t c, uint32_t* index) {
  for (; ranges->start <= c; ++ranges) {
    if (c < ranges->start + ranges->count) {
      *index = ranges->base + (c - ranges->start);
      return true;
    }
  }
  return false;
}

// The composite of two adjacent units, or 0. Deliberately without the blocking test and
// without checking what kind of jamo follows a syllable: the key derivation depends on it.
uint32_t ComposePair(uint32_t c, uint32_t n) {
  if (n >= 0x1161 && n <= 0x11C2 && ((c >= 0x1100 && c <= 0x1112) || (c >= 0xAC00 && c <= 0xD7A3))) {
    if (c < 0xAC00) return 0xAC00 + ((c - 0x1100) * 21 + (n - 0x1161)) * 28;
    return c + (n - 0x11A7);
  }
  uint32_t first;
  uint32_t second;
  if (!DenseIndex(kCompositionFirstRanges, c, &first) || !DenseIndex(kCompositionSecondRanges, n, &second)) {
    return 0;
  }
  uint32_t index = first * kCompositionSecondCount + second;
  return kCompositionLevel2[kCompositionLevel1[index >> 6] * 64u + (index & 0x3F)];
}

uint8_t BidiClass(uint32_t c) {
  uint32_t block2 = kBidiLevel1[c >> 8];
  uint32_t block3 = kBidiLevel2[block2 * 32 + ((c >> 3) & 0x1F)];
  return kBidiLevel3[block3 * 8 + (c & 7)];
}

bool IsProhibited(uint32_t c) {
  int lo = 0;
  int hi = static_cast<int>(sizeof(kProhibitedCharacters) / sizeof(kProhibitedCharacters[0])) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (kProhibitedCharacters[mid] == c) return true;
    if (kProhibitedCharacters[mid] < c) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return false;
}

inline bool IsRightToLeft(uint8_t bidi) {
  return bidi == kBidiR || bidi == kBidiAL;
}

}  // namespace

bool Normalise(const WCHAR* text, int32_t length, WCHAR** units, int32_t* count) {
  if (!text || length < 1 || !units || !count) return false;
  uint64_t total = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t mapped = 0;
    total += FindDecomposition(text[i], &mapped) ? mapped : 1;
  }
  // A surrogate pair in a mapping is counted as two units but written as one, so the total
  // bounds what is written; the count and the zero terminator stay within a signed 32-bit length.
  if (total >= 0x7FFFFFFF) return false;
  WCHAR* out = static_cast<WCHAR*>(CoreMemAllocArray(total + 1, sizeof(WCHAR), kCoreMemQuietFailure));
  if (!out) return false;
  CoreMemSet(out, 0, (total + 1) * sizeof(WCHAR));

  int32_t n = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint32_t mapped = 0;
    const uint16_t* mapping = FindDecomposition(text[i], &mapped);
    if (!mapping) {
      out[n++] = text[i];
      continue;
    }
    for (uint32_t k = 0; k < mapped; ++k) {
      uint32_t u = mapping[k];
      // A supplementary code point in a mapping keeps only its low 16 bits.
      if (u >= 0xD800 && u <= 0xDBFF && k + 1 < mapped && mapping[k + 1] >= 0xDC00 &&
          mapping[k + 1] <= 0xDFFF) {
        uint32_t codePoint = 0x10000 + ((u - 0xD800) << 10) + (mapping[k + 1] - 0xDC00);
        u = codePoint & 0xFFFF;
        ++k;
      }
      out[n++] = static_cast<WCHAR>(u);
    }
  }
  if (n > 1) {
    // Composition writes behind the read position, so it runs in place.
    uint32_t c = out[0];
    int32_t written = 0;
    for (int32_t i = 1; i < n; ++i) {
      uint32_t composite = ComposePair(c, out[i]);
      if (composite) {
        c = composite & 0xFFFF;
      } else {
        out[written++] = static_cast<WCHAR>(c);
        c = out[i];
      }
    }
    out[written++] = static_cast<WCHAR>(c);
    for (int32_t i = written; i < n; ++i) out[i] = 0;
    n = written;
  }
  *units = out;
  *count = n;
  return true;
}

bool CheckPrepared(const WCHAR* units, int32_t count) {
  if (!units || count < 1) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (IsProhibited(units[i])) return false;
  }
  if (count == 1) return true;
  bool sawRightToLeft = false;
  bool sawLeftToRight = false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t bidi = BidiClass(units[i]);
    if (IsRightToLeft(bidi)) sawRightToLeft = true;
    if (bidi == kBidiL) sawLeftToRight = true;
    if (sawRightToLeft && sawLeftToRight) return false;
  }
  if (!sawRightToLeft) return true;
  return IsRightToLeft(BidiClass(units[0])) && IsRightToLeft(BidiClass(units[count - 1]));
}

bool PreparePassword(const WCHAR* text, int32_t length, CQV_ByteString& out) {
  if (!text || length < 1) return false;
  WCHAR* units = nullptr;
  int32_t count = 0;
  if (!Normalise(text, length, &units, &count)) return false;
  bool ok = CheckPrepared(units, count);
  if (ok) out = UTF8EncodeText(units, count);
  CoreMemFree(units);
  return ok && !out.IsEmpty();
}

bool PreparePasswordLimited(const WCHAR* text, int32_t length, CQV_ByteString& out) {
  if (!PreparePassword(text, length, out)) return false;
  if (out.GetLength() >= 128) out = out.Left(127);
  return true;
}

#include "platform/win32/code_page_api.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/win32/code_page_tables.h"
#include "platform/win32/utf16.h"

namespace {

UINT ResolvePage(UINT page) {
  return page == CP_ACP ? GetACP() : page;
}

// Collects output into the caller's buffer, or only counts when there is none.
template <typename Unit>
struct Sink {
  Unit* buffer;
  int capacity;  // 0: measure only
  int written = 0;
  bool overflow = false;
  bool Put(const Unit* units, int count) {
    if (count > INT_MAX - written) {  // the result must stay an int, also when measuring
      overflow = true;
      return false;
    }
    if (capacity != 0) {
      if (count > capacity - written) {
        overflow = true;
        return false;
      }
      std::memcpy(buffer + written, units, sizeof(Unit) * count);
    }
    written += count;
    return true;
  }
  int Finish() {
    if (overflow) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    return written;
  }
};

// Length of the maximal ill-formed subpart or the well-formed sequence at data, with its code
// point (or -1 when ill-formed), following the Unicode recommendation Windows uses.
int DecodeUtf8(const uint8_t* data, int length, int32_t* codePoint) {
  uint8_t b = data[0];
  *codePoint = -1;
  if (b < 0x80) {
    *codePoint = b;
    return 1;
  }
  int need;
  int32_t value;
  uint8_t low = 0x80, high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    value = b & 0x0F;
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    value = b & 0x07;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  int used = 1;
  for (int i = 0; i < need; ++i) {
    if (used >= length) return used;
    uint8_t c = data[used];
    if (c < low || c > high) return used;
    low = 0x80;
    high = 0xBF;
    value = value << 6 | (c & 0x3F);
    ++used;
  }
  *codePoint = value;
  return used;
}

// Lengths with the terminator, or -1 when the text is too long for an int count.
int MeasureNarrow(LPCSTR text) {
  size_t length = std::strlen(text);
  return length < static_cast<size_t>(INT_MAX) ? static_cast<int>(length) + 1 : -1;
}

int MeasureWide(LPCWSTR text) {
  int length = 0;
  while (text[length] != 0) {
    if (length == INT_MAX - 1) return -1;
    ++length;
  }
  return length + 1;
}

}  // namespace

UINT GetACP() {
  const char* setting = std::getenv("KTW_ACP");
  if (setting != nullptr && *setting != 0) {
    char* end = nullptr;
    unsigned long page = std::strtoul(setting, &end, 10);
    if (end != nullptr && *end == 0 && page <= 65535 && FindCodePageTable(static_cast<UINT>(page)) != nullptr)
      return static_cast<UINT>(page);
  }
  return 1252;
}

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  (void)dwFlags;
  if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
      (cchWideChar > 0 && lpWideCharStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT page = ResolvePage(CodePage);
  const KtwCodePageTable* table = nullptr;
  if (page != CP_UTF8 && (table = FindCodePageTable(page)) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int length = cbMultiByte == -1 ? MeasureNarrow(lpMultiByteStr) : cbMultiByte;
  if (length < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(lpMultiByteStr);
  Sink<char16_t> sink{lpWideCharStr, cchWideChar};
  int i = 0;
  while (i < length) {
    char16_t units[2];
    int count = 1;
    if (page == CP_UTF8) {
      int32_t codePoint;
      i += DecodeUtf8(bytes + i, length - i, &codePoint);
      if (codePoint < 0) {
        units[0] = 0xFFFD;
      } else if (codePoint >= 0x10000) {
        units[0] = static_cast<char16_t>(0xD800 | (codePoint - 0x10000) >> 10);
        units[1] = static_cast<char16_t>(0xDC00 | (codePoint & 0x3FF));
        count = 2;
      } else {
        units[0] = static_cast<char16_t>(codePoint);
      }
    } else {
      uint16_t unit;
      if (!CodePageIsLeadByte(*table, bytes[i])) {
        unit = CodePageByteToUnit(*table, bytes[i]);
        i += 1;
      } else if (i + 1 < length && bytes[i + 1] != 0) {
        // Any byte but zero after a lead byte is its trail: a pair the page does not define is
        // one default character, and the byte after it starts afresh.
        unit = CodePagePairToUnit(*table, bytes[i], bytes[i + 1]);
        i += 2;
      } else {
        // A lead byte at the end, or before a zero, stands alone for the default character.
        unit = kCodePageUnmapped;
        i += 1;
      }
      units[0] = unit == kCodePageUnmapped ? table->header.defaultUnit : unit;
    }
    if (!sink.Put(units, count)) break;
  }
  return sink.Finish();
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  (void)dwFlags;
  if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && lpMultiByteStr == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT page = ResolvePage(CodePage);
  const KtwCodePageTable* table = nullptr;
  if (page == CP_UTF8) {
    if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if ((table = FindCodePageTable(page)) == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = FALSE;
  int length = cchWideChar == -1 ? MeasureWide(lpWideCharStr) : cchWideChar;
  if (length < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char defaultBytes[2] = {'?', 0};
  int defaultLength = 1;
  if (table != nullptr) defaultBytes[0] = static_cast<char>(table->header.defaultByteChar);
  if (lpDefaultChar != nullptr && lpDefaultChar[0] != 0) {
    defaultBytes[0] = lpDefaultChar[0];
    // A lead byte takes its trail byte with it.
    if (CodePageIsLeadByte(*table, static_cast<uint8_t>(lpDefaultChar[0])) && lpDefaultChar[1] != 0) {
      defaultBytes[1] = lpDefaultChar[1];
      defaultLength = 2;
    }
  }
  Sink<char> sink{lpMultiByteStr, cbMultiByte};
  int i = 0;
  while (i < length) {
    char out[4];
    int count;
    char16_t unit = lpWideCharStr[i];
    if (page == CP_UTF8) {
      size_t next = static_cast<size_t>(i);
      char32_t c = KtwNextCodePoint(std::u16string_view(lpWideCharStr, static_cast<size_t>(length)), next);
      if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate has no UTF-8 form
      count = static_cast<int>(KtwEncodeUtf8(c, out));
      i = static_cast<int>(next);
    } else {
      // Best-fit replacements (U+0100 -> 'A' on 1252) are mappings of the table; only a unit
      // the page has nothing for takes the default character.
      uint16_t code = CodePageUnitToCode(*table, unit);
      if (code == kCodePageUnmapped) {
        std::memcpy(out, defaultBytes, 2);
        count = defaultLength;
        if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = TRUE;
      } else if (code > 0xFF) {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
        count = 2;
      } else {
        out[0] = static_cast<char>(code);
        count = 1;
      }
      i += 1;
    }
    if (!sink.Put(out, count)) break;
  }
  return sink.Finish();
}

#include "platform/win32/code_page_api.h"

#include <iconv.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr UINT kPages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};
constexpr size_t kPageCount = sizeof(kPages) / sizeof(kPages[0]);
constexpr char16_t kNoUnit = 0xFFFF;  // byte code without a character
constexpr uint16_t kNoCode = 0xFFFF;  // unit without a byte code
constexpr char16_t kDefaultUnit = 0x003F;

// A code page's mappings, read once from glibc's converter of the same name.
struct PageMap {
  bool loaded = false;
  bool lead[256] = {};
  std::vector<char16_t> toUnit;  // 65536 entries: single bytes at their value, pairs at lead<<8|trail
  std::vector<uint16_t> toCode;  // 65536 entries
};

PageMap g_maps[kPageCount];
std::once_flag g_once[kPageCount];

int PageIndex(UINT page) {
  for (size_t i = 0; i < kPageCount; ++i)
    if (kPages[i] == page) return static_cast<int>(i);
  return -1;
}

// Converts one character; returns the output length, or -1 for invalid input and -2 for an
// incomplete one.
int ConvertOne(iconv_t cd, const char* in, size_t inLength, char* out, size_t outSize) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inPointer = const_cast<char*>(in);
  char* outPointer = out;
  size_t outLeft = outSize;
  size_t result = iconv(cd, &inPointer, &inLength, &outPointer, &outLeft);
  if (result == static_cast<size_t>(-1)) return errno == EINVAL ? -2 : -1;
  if (inLength != 0) return -1;
  // CP1255 and CP1258 hold a base letter back for a combining mark that might follow.
  iconv(cd, nullptr, nullptr, &outPointer, &outLeft);
  return static_cast<int>(outSize - outLeft);
}

void LoadPage(PageMap& map, UINT page) {
  map.toUnit.assign(65536, kNoUnit);
  map.toCode.assign(65536, kNoCode);
  std::string name = "CP" + std::to_string(page);
  iconv_t decoder = iconv_open("UTF-16LE", name.c_str());
  iconv_t encoder = iconv_open(name.c_str(), "UTF-16LE");
  if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
    if (decoder != reinterpret_cast<iconv_t>(-1)) iconv_close(decoder);
    if (encoder != reinterpret_cast<iconv_t>(-1)) iconv_close(encoder);
    return;
  }
  char out[16];
  for (int b = 0; b < 256; ++b) {
    char in[1] = {static_cast<char>(b)};
    int length = ConvertOne(decoder, in, 1, out, sizeof(out));
    if (length == 2) {
      map.toUnit[b] = static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
    } else if (length == -2) {
      map.lead[b] = true;
    }
  }
  for (int lead = 0; lead < 256; ++lead) {
    if (!map.lead[lead]) continue;
    for (int trail = 0; trail < 256; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (ConvertOne(decoder, in, 2, out, sizeof(out)) == 2)
        map.toUnit[lead << 8 | trail] =
            static_cast<char16_t>(static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8);
    }
  }
  for (int unit = 0; unit < 65536; ++unit) {
    if (unit >= 0xD800 && unit < 0xE000) continue;
    char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    int length = ConvertOne(encoder, in, 2, out, sizeof(out));
    // Only one character of the page counts: iconv's decompositions into base and accent are
    // not what Windows writes.
    if (length == 1 && !map.lead[static_cast<uint8_t>(out[0])]) {
      map.toCode[unit] = static_cast<uint8_t>(out[0]);
    } else if (length == 2 && map.lead[static_cast<uint8_t>(out[0])]) {
      map.toCode[unit] =
          static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
    }
  }
  iconv_close(decoder);
  iconv_close(encoder);
  map.loaded = true;
}

const PageMap* GetPageMap(UINT page) {
  int index = PageIndex(page);
  if (index < 0) return nullptr;
  std::call_once(g_once[index], [index] { LoadPage(g_maps[index], kPages[index]); });
  return g_maps[index].loaded ? &g_maps[index] : nullptr;
}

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
    if (end != nullptr && *end == 0 && page <= 65535 && PageIndex(static_cast<UINT>(page)) >= 0)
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
  const PageMap* map = nullptr;
  if (page != CP_UTF8 && (map = GetPageMap(page)) == nullptr) {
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
    } else if (map->lead[bytes[i]]) {
      // A trail byte below 0x40 cannot belong to the pair: the lead byte alone is undecodable
      // and the next byte starts a character of its own.
      if (i + 1 < length && bytes[i + 1] >= 0x40) {
        char16_t unit = map->toUnit[bytes[i] << 8 | bytes[i + 1]];
        units[0] = unit == kNoUnit ? kDefaultUnit : unit;
        i += 2;
      } else {
        units[0] = kDefaultUnit;
        i += 1;
      }
    } else {
      char16_t unit = map->toUnit[bytes[i]];
      units[0] = unit == kNoUnit ? kDefaultUnit : unit;
      i += 1;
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
  const PageMap* map = nullptr;
  if (page == CP_UTF8) {
    if (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  } else if ((map = GetPageMap(page)) == nullptr) {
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
  if (lpDefaultChar != nullptr && lpDefaultChar[0] != 0) {
    defaultBytes[0] = lpDefaultChar[0];
    // A lead byte takes its trail byte with it.
    if (map->lead[static_cast<uint8_t>(lpDefaultChar[0])] && lpDefaultChar[1] != 0) {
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
      uint32_t c = unit;
      int units = 1;
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && lpWideCharStr[i + 1] >= 0xDC00 &&
          lpWideCharStr[i + 1] <= 0xDFFF) {
        c = ((unit & 0x3FFu) << 10 | (lpWideCharStr[i + 1] & 0x3FFu)) + 0x10000;
        units = 2;
      } else if (unit >= 0xD800 && unit <= 0xDFFF) {
        c = 0xFFFD;  // a lone surrogate has no UTF-8 form
      }
      if (c < 0x80) {
        out[0] = static_cast<char>(c);
        count = 1;
      } else if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        count = 2;
      } else if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        count = 3;
      } else {
        out[0] = static_cast<char>(0xF0 | c >> 18);
        out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        count = 4;
      }
      i += units;
    } else {
      uint16_t code = map->toCode[unit];
      if (code == kNoCode) {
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

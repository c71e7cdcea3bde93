#include "platform/com/guid.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>

#include "platform/com/com_runtime.h"

namespace {

int HexDigit(OLECHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool ReadHex(LPCOLESTR text, int pos, int digits, unsigned long long* out) {
  unsigned long long value = 0;
  for (int i = 0; i < digits; ++i) {
    int v = HexDigit(text[pos + i]);
    if (v < 0) return false;
    value = value * 16 + static_cast<unsigned>(v);
  }
  *out = value;
  return true;
}

bool ParseBraced(LPCOLESTR text, GUID* guid) {
  // Reads unit by unit so a short text stops at its terminator and never reads past it.
  for (int i = 0; i < 38; ++i)
    if (text[i] == 0) return false;
  if (text[0] != u'{' || text[37] != u'}' || text[38] != 0) return false;
  if (text[9] != u'-' || text[14] != u'-' || text[19] != u'-' || text[24] != u'-') return false;
  unsigned long long v = 0;
  GUID g{};
  if (!ReadHex(text, 1, 8, &v)) return false;
  g.Data1 = static_cast<DWORD>(v);
  if (!ReadHex(text, 10, 4, &v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(text, 15, 4, &v)) return false;
  g.Data3 = static_cast<WORD>(v);
  for (int i = 0; i < 2; ++i) {
    if (!ReadHex(text, 20 + 2 * i, 2, &v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  for (int i = 0; i < 6; ++i) {
    if (!ReadHex(text, 25 + 2 * i, 2, &v)) return false;
    g.Data4[2 + i] = static_cast<BYTE>(v);
  }
  *guid = g;
  return true;
}

HRESULT AllocText(REFGUID guid, LPOLESTR* text) {
  if (!text) return E_INVALIDARG;
  *text = static_cast<LPOLESTR>(CoTaskMemAlloc(39 * sizeof(OLECHAR)));
  if (!*text) return E_OUTOFMEMORY;
  StringFromGUID2(guid, *text, 39);
  return S_OK;
}

}  // namespace

int StringFromGUID2(REFGUID guid, LPOLESTR text, int cchMax) {
  if (!text || cchMax < 39) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  int pos = 0;
  auto put = [&](unsigned long long value, int digits) {
    for (int i = digits - 1; i >= 0; --i) text[pos++] = static_cast<OLECHAR>(kHex[(value >> (4 * i)) & 0xF]);
  };
  text[pos++] = u'{';
  put(guid.Data1, 8);
  text[pos++] = u'-';
  put(guid.Data2, 4);
  text[pos++] = u'-';
  put(guid.Data3, 4);
  text[pos++] = u'-';
  put(guid.Data4[0], 2);
  put(guid.Data4[1], 2);
  text[pos++] = u'-';
  for (int i = 2; i < 8; ++i) put(guid.Data4[i], 2);
  text[pos++] = u'}';
  text[pos++] = 0;
  return pos;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  if (!ParseBraced(text, clsid)) {
    *clsid = CLSID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* iid) {
  if (!text || !iid) return E_INVALIDARG;
  if (!ParseBraced(text, iid)) return E_INVALIDARG;
  return S_OK;
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  return AllocText(clsid, text);
}
HRESULT StringFromIID(REFIID iid, LPOLESTR* text) {
  return AllocText(iid, text);
}

#ifndef _WIN32
// On Windows ole32 makes them (windows/com_library.cpp).
HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  BYTE bytes[16];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return E_FAIL;
  size_t got = 0;
  while (got < sizeof(bytes)) {
    ssize_t n = read(fd, bytes + got, sizeof(bytes) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  if (got != sizeof(bytes)) return E_FAIL;
  guid->Data1 = static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
                static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
  guid->Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
  guid->Data3 = static_cast<WORD>(((bytes[6] << 8 | bytes[7]) & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) guid->Data4[i] = bytes[8 + i];
  guid->Data4[0] = static_cast<BYTE>((guid->Data4[0] & 0x3F) | 0x80);
  return S_OK;
}
#endif

#include "services/util/network_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "platform/win32/code_page_api.h"  // ERROR_INSUFFICIENT_BUFFER
#include "platform/win32/handle.h"
#include "platform/win32/ip_helper.h"

namespace {

// The canonical address's buffer before a larger one is taken from the heap; a path this long or
// longer does not fit the callers' buffers.
constexpr DWORD kUrlUnits = 2084;
constexpr size_t kPnpInstanceIdBytes = 260;

}  // namespace

std::string GetMacAddressList() {
  std::string list;
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return list;
  std::vector<IP_ADAPTER_INFO> block;
  try {
    block.resize(size / sizeof(IP_ADAPTER_INFO) + 1);
  } catch (const std::bad_alloc&) {
    return list;
  }
  std::memset(block.data(), 0, block.size() * sizeof(IP_ADAPTER_INFO));
  if (GetAdaptersInfo(block.data(), &size) != ERROR_SUCCESS) return list;
  for (const IP_ADAPTER_INFO* adapter = block.data(); adapter; adapter = adapter->Next) {
    if (!(IsPciAdapter(adapter->AdapterName) || IsPhysicalAdapter(adapter->AdapterName)) ||
        !adapter->AddressLength)
      continue;
    for (UINT i = 0; i < adapter->AddressLength; ++i) {
      char pair[4];
      std::snprintf(pair, sizeof pair, i + 1 < adapter->AddressLength ? "%.2X-" : "%.2X",
                    adapter->Address[i]);
      list += pair;
    }
    list += "|";
  }
  if (!list.empty()) list.pop_back();
  return list;
}

bool IsPciAdapter(const char* adapterName) {
  std::string id;
  if (!KtwAdapterPnpInstanceId(adapterName, id)) return false;
  if (id.size() >= kPnpInstanceIdBytes) id.resize(kPnpInstanceIdBytes - 1);
  return id.compare(0, 3, "PCI") == 0;
}

bool IsPhysicalAdapter(const char* adapterName) {
  if (!adapterName) return false;
  std::string name;
  DWORD characteristics = 0;
  // A matching entry without the physical bit does not end the search.
  for (DWORD index = 0; KtwAdapterClassEntry(index, name, characteristics); ++index)
    if (name == adapterName && (characteristics & NCF_PHYSICAL)) return true;
  return false;
}

std::string PercentByte(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02x", byte);
  return text;
}

bool NeedsPercentEscape(unsigned char byte) {
  // The web links carry product names: their blanks and reserved characters stay as they are.
  return byte >= 128;
}

std::string EscapeUrlBuffer(const unsigned char* buffer, int length) {
  std::string out;
  if (!buffer || length < 1) return out;
  for (int i = 0; i < length; ++i)
    out +=
        NeedsPercentEscape(buffer[i]) ? PercentByte(buffer[i]) : std::string(1, static_cast<char>(buffer[i]));
  return out;
}

std::string EscapeUrlBytes(std::string bytes) {
  return EscapeUrlBuffer(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int>(bytes.size()));
}

std::string MakeUuidUrlSafe(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '+')
      out += "pl_";
    else if (c == '/')
      out += "vi_";
    else
      out += c;
  }
  return out;
}

bool CrackUrl(const WCHAR* url, URL_COMPONENTSW* components, int* error, DWORD, DWORD flags) {
  if (!url || !components) return false;
  const DWORD canonicalFlags =
      flags & (ICU_BROWSER_MODE | ICU_ENCODE_SPACES_ONLY | ICU_NO_META | ICU_NO_ENCODE);
  std::u16string canonical(kUrlUnits, u'\0');
  DWORD length = kUrlUnits;
  if (!InternetCanonicalizeUrlW(url, canonical.data(), &length, canonicalFlags)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    canonical.assign(length, u'\0');
    if (!InternetCanonicalizeUrlW(url, canonical.data(), &length, canonicalFlags)) return false;
  }
  const bool browser = (flags & ICU_BROWSER_MODE) != 0;
  const bool unescape = (flags & (ICU_DECODE | ICU_ESCAPE)) && components->lpszUrlPath;
  if (!InternetCrackUrlW(canonical.c_str(), length, unescape && !browser ? ICU_ESCAPE : 0, components)) {
    if (error) *error = -1;
    return false;
  }
  if (unescape && browser) {
    if (UrlUnescapeW(components->lpszUrlPath, nullptr, nullptr,
                     URL_UNESCAPE_INPLACE | URL_DONT_UNESCAPE_EXTRA_INFO) != S_OK)
      return false;
    const size_t pathLength = std::char_traits<char16_t>::length(components->lpszUrlPath);
    if (pathLength >= kUrlUnits) return false;
    components->dwUrlPathLength = static_cast<DWORD>(pathLength);
  }
  return true;
}

bool CrackUrl(const std::u16string& url, std::u16string& host, WORD& port, std::u16string& path,
              bool& secure) {
  std::u16string hostBuffer(kUrlUnits + 1, u'\0'), pathBuffer(kUrlUnits + 1, u'\0');
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = hostBuffer.data();
  parts.dwHostNameLength = kUrlUnits + 1;
  parts.lpszUrlPath = pathBuffer.data();
  parts.dwUrlPathLength = kUrlUnits + 1;
  int error = 0;
  if (!CrackUrl(url.c_str(), &parts, &error, 0, ICU_BROWSER_MODE)) return false;
  host.assign(hostBuffer.c_str());
  path.assign(pathBuffer.c_str());
  port = parts.nPort;
  secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return true;
}

std::u16string MakeRandomHex32() {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  std::u16string text;
  for (int i = 0; i < 32; ++i) text.push_back(u"0123456789abcdef"[std::rand() % 16]);
  return text;
}

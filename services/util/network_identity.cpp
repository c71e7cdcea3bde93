#include "services/util/network_identity.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/win32/system_info.h"
#include "platform/win32/wininet.h"

std::string GetMacAddressList() {
  std::string list;
  for (const auto& address : KtwAdapterHardwareAddresses()) {
    if (address.empty()) continue;
    for (size_t i = 0; i < address.size(); ++i) {
      char pair[4];
      std::snprintf(pair, sizeof pair, i + 1 < address.size() ? "%.2X-" : "%.2X", address[i]);
      list += pair;
    }
    list += "|";
  }
  if (!list.empty()) list.pop_back();
  return list;
}

std::string PercentByte(unsigned char byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%%%02x", byte);
  return text;
}

std::string EscapeUrlBytes(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    out += byte >= 128 ? PercentByte(byte) : std::string(1, c);
  }
  return out;
}

std::string MakeUuidUrlSafe(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '+') out += "pl_";
    else if (c == '/') out += "vi_";
    else out += c;
  }
  return out;
}

bool CrackUrl(const std::u16string& url, std::u16string& host, WORD& port, std::u16string& path, bool& secure) {
  std::u16string hostBuffer(2085, u'\0'), pathBuffer(2085, u'\0');
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = hostBuffer.data();
  parts.dwHostNameLength = 2085;
  parts.lpszUrlPath = pathBuffer.data();
  parts.dwUrlPathLength = 2085;
  if (!InternetCrackUrlW(url.c_str(), 0, ICU_BROWSER_MODE, &parts)) return false;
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

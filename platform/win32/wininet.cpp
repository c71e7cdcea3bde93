#include "platform/win32/wininet.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/utf16.h"

namespace {

constexpr DWORD kErrorInsufficientBuffer = 122;

enum class Kind { Root, Connection, Request };

struct CInternetObject {
  explicit CInternetObject(Kind k) : kind(k) {}
  Kind kind;
  DWORD connectTimeout = kKtwHttpDefaultConnectTimeoutMs;
  DWORD receiveTimeout = kKtwHttpDefaultReceiveTimeoutMs;
  // Root
  std::string agent;
  bool directOnly = false;
  // Connection
  std::string host;
  INTERNET_PORT port = 0;
  // Request
  CInternetObject* connection = nullptr;
  std::string verb;
  std::string path;
  DWORD flags = 0;
  long status = 0;
  bool sent = false;
  std::string body;
  size_t readAt = 0;
};

std::mutex g_lock;
std::set<CInternetObject*> g_live;

CInternetObject* Find(HINTERNET handle, Kind kind) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto* object = static_cast<CInternetObject*>(handle);
  if (!object || !g_live.count(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (object->kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return object;
}

HINTERNET Register(CInternetObject* object) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_live.insert(object);
  return object;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Narrow(LPCWSTR text) {
  return text ? KtwUtf16ToUtf8(text) : std::string();
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  if (body->size() + bytes > kKtwHttpMaxBody) return 0;  // too large: the transfer fails
  body->append(data, bytes);
  return bytes;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

DWORD ErrorOfCurl(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_SEC_CERT_ERRORS;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return ERROR_INTERNET_CONNECTION_RESET;
    default:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  }
}

// The settings every transfer shares: bounds, certificate checks, proxies and protocols.
void CommonOptions(CURL* curl, DWORD connectTimeout, DWORD receiveTimeout, bool direct) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(connectTimeout) + static_cast<long>(receiveTimeout));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const char* store = std::getenv("KTW_HTTP_CA_FILE");
  if (store && *store) curl_easy_setopt(curl, CURLOPT_CAINFO, store);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (direct) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else {
    std::string noProxy = "localhost,127.0.0.1,::1";
    const char* extra = std::getenv("no_proxy");
    if (extra && *extra) noProxy += std::string(",") + extra;
    curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  }
}

std::string HostForUrl(const std::string& host) {
  return host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
}

}  // namespace

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR, LPCWSTR, DWORD) {
  InitCurlOnce();
  auto* object = new CInternetObject(Kind::Root);
  object->agent = Narrow(agent);
  object->directOnly = accessType == INTERNET_OPEN_TYPE_DIRECT;
  return Register(object);
}

HINTERNET InternetConnectW(HINTERNET internet, LPCWSTR serverName, INTERNET_PORT serverPort, LPCWSTR, LPCWSTR,
                           DWORD service, DWORD, DWORD_PTR) {
  CInternetObject* root = Find(internet, Kind::Root);
  if (!root) return nullptr;
  std::string host = Narrow(serverName);
  if (host.empty() || service != INTERNET_SERVICE_HTTP ||
      host.find_first_of("/ \t\r\n@") != std::string::npos) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  auto* object = new CInternetObject(Kind::Connection);
  object->connectTimeout = root->connectTimeout;
  object->receiveTimeout = root->receiveTimeout;
  object->agent = root->agent;
  object->directOnly = root->directOnly;
  object->host = host;
  object->port = serverPort;
  return Register(object);
}

HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR, LPCWSTR*,
                           DWORD flags, DWORD_PTR) {
  CInternetObject* connection = Find(connect, Kind::Connection);
  if (!connection) return nullptr;
  auto* object = new CInternetObject(Kind::Request);
  object->connectTimeout = connection->connectTimeout;
  object->receiveTimeout = connection->receiveTimeout;
  object->agent = connection->agent;
  object->directOnly = connection->directOnly;
  object->host = connection->host;
  object->port = connection->port;
  object->verb = verb && *verb ? Narrow(verb) : "GET";
  // Blanks, controls and bytes beyond ASCII travel percent-escaped, as the platform's client
  // sends an object name; everything else goes as given.
  for (unsigned char c : Narrow(objectName)) {
    if (c <= 0x20 || c >= 0x7F) {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      object->path += escaped;
    } else {
      object->path += static_cast<char>(c);
    }
  }
  if (object->path.empty() || object->path[0] != '/') object->path = "/" + object->path;
  object->flags = flags;
  return Register(object);
}

BOOL HttpSendRequestW(HINTERNET handle, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength) {
  CInternetObject* request = Find(handle, Kind::Request);
  if (!request) return FALSE;
  bool secure = (request->flags & INTERNET_FLAG_SECURE) != 0;
  INTERNET_PORT port = request->port;
  if (port == INTERNET_DEFAULT_PORT) port = secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::string url = std::string(secure ? "https://" : "http://") + HostForUrl(request->host) + ":" +
                    std::to_string(port) + request->path;

  CURL* curl = curl_easy_init();
  if (!curl) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  CommonOptions(curl, request->connectTimeout, request->receiveTimeout, request->directOnly);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, request->agent.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  if (!(request->flags & INTERNET_FLAG_NO_AUTO_REDIRECT)) {
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  }
  struct curl_slist* list = nullptr;
  if (headers) {
    std::u16string text = headersLength == static_cast<DWORD>(-1) ? std::u16string(headers)
                                                                  : std::u16string(headers, headersLength);
    std::string all = KtwUtf16ToUtf8(text);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find("\r\n", start);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(start, end - start);
      if (!line.empty()) list = curl_slist_append(list, line.c_str());
      start = end + 2;
    }
  }
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  if (request->verb == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(optional ? optionalLength : 0));
    curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, optional ? static_cast<const char*>(optional) : "");
  } else if (request->verb != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
    if (optional && optionalLength) {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(optionalLength));
      curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, static_cast<const char*>(optional));
    }
  }
  request->body.clear();
  request->readAt = 0;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request->body);
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    request->body.clear();
    request->sent = false;
    SetLastError(ErrorOfCurl(code));
    return FALSE;
  }
  request->status = status;
  request->sent = true;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL HttpQueryInfoW(HINTERNET handle, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD*) {
  CInternetObject* request = Find(handle, Kind::Request);
  if (!request) return FALSE;
  if ((infoLevel & 0xFFFF) != HTTP_QUERY_STATUS_CODE || !request->sent || !buffer || !bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
    if (*bufferLength < sizeof(DWORD)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(request->status);
    *bufferLength = sizeof(DWORD);
    return TRUE;
  }
  std::u16string text = KtwUtf8ToUtf16(std::to_string(request->status));
  DWORD need = static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
  if (*bufferLength < need) {
    *bufferLength = need;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::memcpy(buffer, text.c_str(), need);
  *bufferLength = need - sizeof(WCHAR);
  return TRUE;
}

BOOL InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  CInternetObject* request = Find(handle, Kind::Request);
  if (!request || !bytesRead || (!buffer && bytesToRead)) return FALSE;
  if (!request->sent) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  size_t left = request->body.size() - request->readAt;
  size_t take = left < bytesToRead ? left : bytesToRead;
  if (take) std::memcpy(buffer, request->body.data() + request->readAt, take);
  request->readAt += take;
  *bytesRead = static_cast<DWORD>(take);
  return TRUE;
}

BOOL InternetSetOptionW(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength) {
  CInternetObject* object = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    object = g_live.count(static_cast<CInternetObject*>(internet)) ? static_cast<CInternetObject*>(internet)
                                                                   : nullptr;
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!buffer || bufferLength < sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD value = *static_cast<DWORD*>(buffer);
  // 0 would mean "wait for ever" to libcurl; the stand-in keeps every wait bounded.
  if (value == 0) value = 1;
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT:
      object->connectTimeout = value;
      return TRUE;
    case INTERNET_OPTION_RECEIVE_TIMEOUT:
    case INTERNET_OPTION_SEND_TIMEOUT:
      object->receiveTimeout = value;
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
  }
}

BOOL InternetCloseHandle(HINTERNET internet) {
  std::lock_guard<std::mutex> hold(g_lock);
  auto* object = static_cast<CInternetObject*>(internet);
  if (!object || !g_live.erase(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete object;
  return TRUE;
}

namespace {

bool CopyPart(const std::u16string& part, LPWSTR buffer, DWORD* length) {
  if (!buffer) return true;
  if (part.size() + 1 > *length) return false;
  std::memcpy(buffer, part.data(), part.size() * sizeof(WCHAR));
  buffer[part.size()] = 0;
  *length = static_cast<DWORD>(part.size());
  return true;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::u16string Unescape(std::u16string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int high = 0, low = 0;
    if (text[i] == u'%' && i + 2 < text.size() && (high = HexValue(text[i + 1])) >= 0 &&
        (low = HexValue(text[i + 2])) >= 0) {
      out.push_back(static_cast<char16_t>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Where an address's query or fragment starts, or its end.
size_t ExtraInfoStart(std::u16string_view text) {
  size_t at = text.find_first_of(u"?#");
  return at == std::u16string_view::npos ? text.size() : at;
}

bool Unsafe(char32_t c) {
  return c <= 0x20 || c >= 0x7F || std::strchr("\"<>^`{|}", static_cast<int>(c)) != nullptr;
}

std::u16string Encode(std::u16string_view text, DWORD flags) {
  if (flags & ICU_NO_ENCODE) return std::u16string(text);
  const bool spacesOnly = (flags & ICU_ENCODE_SPACES_ONLY) != 0;
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = KtwNextCodePoint(text, i);
    const std::u16string_view unit = text.substr(start, i - start);
    bool escape = c == u'%' ? (flags & ICU_ENCODE_PERCENT) != 0 : spacesOnly ? c == u' ' : Unsafe(c);
    if (!escape) {
      out.append(unit);
    } else {
      for (unsigned char byte : KtwUtf16ToUtf8(unit)) {
        static const char16_t kDigits[] = u"0123456789ABCDEF";
        out += u'%';
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
      }
    }
  }
  return out;
}

// "." and ".." segments of a path resolved, as RFC 3986 removes dot segments.
std::u16string RemoveDotSegments(std::u16string_view path) {
  std::vector<std::u16string_view> kept;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find(u'/', start + 1);
    std::u16string_view segment =
        path.substr(start, slash == std::u16string_view::npos ? path.npos : slash - start);
    const bool last = slash == std::u16string_view::npos;
    if (segment == u"/." || segment == u"/..") {
      if (segment == u"/.." && !kept.empty()) kept.pop_back();
      if (last) kept.push_back(u"/");
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    start = slash;
  }
  std::u16string out;
  for (std::u16string_view segment : kept) out.append(segment);
  return out;
}

bool ValidScheme(std::u16string_view scheme) {
  if (scheme.empty()) return false;
  for (char16_t c : scheme)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
          c == u'-' || c == u'.'))
      return false;
  return true;
}

}  // namespace

BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* bufferLength, DWORD flags) {
  if (!url || !bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string text(url);
  const bool browser = (flags & ICU_BROWSER_MODE) != 0;
  if (!browser || text.find(u'?') == std::u16string::npos) {
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  }
  if (flags & ICU_DECODE) {
    size_t end = browser ? ExtraInfoStart(text) : text.size();
    text = Unescape(std::u16string_view(text).substr(0, end)) + text.substr(end);
  }
  size_t schemeEnd = text.find(u"://");
  if (schemeEnd == std::u16string::npos || schemeEnd > ExtraInfoStart(text) ||
      !ValidScheme(std::u16string_view(text).substr(0, schemeEnd))) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  std::u16string_view all(text);
  size_t pathStart = all.find_first_of(u"/?#", schemeEnd + 3);
  if (pathStart == std::u16string_view::npos) pathStart = all.size();
  size_t extraStart = pathStart + ExtraInfoStart(all.substr(pathStart));
  std::u16string path(all.substr(pathStart, extraStart - pathStart));
  if (!(flags & ICU_NO_META)) path = RemoveDotSegments(path);
  std::u16string result = std::u16string(all.substr(0, pathStart)) + Encode(path, flags);
  std::u16string_view extra = all.substr(extraStart);
  if (browser) {
    result.append(extra);
  } else {
    // The delimiters of the query and the fragment stay; what lies between them is encoded.
    size_t at = 0;
    while (at < extra.size()) {
      size_t next = extra.find_first_of(u"?#&=", at + 1);
      if (next == std::u16string_view::npos) next = extra.size();
      result += extra[at];
      result += Encode(extra.substr(at + 1, next - at - 1), flags);
      at = next;
    }
  }
  const DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (!buffer || *bufferLength < needed) {
    *bufferLength = needed;
    SetLastError(kErrorInsufficientBuffer);
    return FALSE;
  }
  std::memcpy(buffer, result.c_str(), needed * sizeof(WCHAR));
  *bufferLength = needed - 1;
  return TRUE;
}

HRESULT UrlUnescapeW(LPWSTR url, LPWSTR out, DWORD* outLength, DWORD flags) {
  if (!url) return E_INVALIDARG;
  std::u16string_view text(url);
  size_t end = (flags & URL_DONT_UNESCAPE_EXTRA_INFO) ? ExtraInfoStart(text) : text.size();
  std::u16string result = Unescape(text.substr(0, end)) + std::u16string(text.substr(end));
  if (flags & URL_UNESCAPE_INPLACE) {
    // Unescaping never lengthens the text, so it fits where it was.
    std::memcpy(url, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
    return S_OK;
  }
  if (!outLength) return E_INVALIDARG;
  const DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (!out || *outLength < needed) {
    *outLength = needed;
    return E_POINTER;
  }
  std::memcpy(out, result.c_str(), needed * sizeof(WCHAR));
  *outLength = needed - 1;
  return S_OK;
}

BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components) {
  if (!url || !components) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string text = urlLength ? std::u16string(url, urlLength) : std::u16string(url);
  size_t schemeEnd = text.find(u"://");
  if (schemeEnd == std::u16string::npos) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  std::u16string scheme = text.substr(0, schemeEnd);
  for (char16_t& c : scheme)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  int kind = scheme == u"http" ? INTERNET_SCHEME_HTTP : scheme == u"https" ? INTERNET_SCHEME_HTTPS : 0;
  if (!kind) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  size_t hostStart = schemeEnd + 3;
  size_t pathStart = text.find_first_of(u"/?#", hostStart);
  std::u16string authority = text.substr(
      hostStart, pathStart == std::u16string::npos ? std::u16string::npos : pathStart - hostStart);
  size_t at = authority.rfind(u'@');
  if (at != std::u16string::npos) authority.erase(0, at + 1);
  INTERNET_PORT port =
      kind == INTERNET_SCHEME_HTTPS ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::u16string host = authority;
  size_t colon = authority.rfind(u':');
  if (colon != std::u16string::npos && authority.find(u']', colon) == std::u16string::npos) {
    host = authority.substr(0, colon);
    unsigned long number = 0;
    for (size_t i = colon + 1; i < authority.size(); ++i) {
      if (authority[i] < u'0' || authority[i] > u'9' || number > 65535) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return FALSE;
      }
      number = number * 10 + (authority[i] - u'0');
    }
    if (number == 0 || number > 65535) {
      SetLastError(ERROR_INTERNET_INVALID_URL);
      return FALSE;
    }
    port = static_cast<INTERNET_PORT>(number);
  }
  if (host.empty()) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return FALSE;
  }
  std::u16string path = pathStart == std::u16string::npos ? std::u16string() : text.substr(pathStart);
  std::u16string extra;
  if (components->lpszExtraInfo) {
    size_t query = path.find_first_of(u"?#");
    if (query != std::u16string::npos) {
      extra = path.substr(query);
      path.erase(query);
    }
  }
  if (flags & (ICU_ESCAPE | ICU_DECODE)) {
    path = Unescape(path);
    extra = Unescape(extra);
  }
  components->nScheme = kind;
  components->nPort = port;
  if (!CopyPart(scheme, components->lpszScheme, &components->dwSchemeLength) ||
      !CopyPart(host, components->lpszHostName, &components->dwHostNameLength) ||
      !CopyPart(path, components->lpszUrlPath, &components->dwUrlPathLength) ||
      !CopyPart(extra, components->lpszExtraInfo, &components->dwExtraInfoLength)) {
    SetLastError(kErrorInsufficientBuffer);
    return FALSE;
  }
  return TRUE;
}

HRESULT URLDownloadToFileW(void*, LPCWSTR url, LPCWSTR fileName, DWORD, void*) {
  if (!url || !fileName) return E_INVALIDARG;
  InitCurlOnce();
  std::string native = KtwNativePath(fileName);
  std::string partial = native + ".part";
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (!file) return E_FAIL;
  CURL* curl = curl_easy_init();
  if (!curl) {
    std::fclose(file);
    std::remove(partial.c_str());
    return E_OUTOFMEMORY;
  }
  std::string address = Narrow(url);
  CommonOptions(curl, kKtwHttpDefaultConnectTimeoutMs, kKtwHttpDefaultReceiveTimeoutMs, false);
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kKtwHttpMaxBody));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  bool closed = std::fclose(file) == 0;
  if (code != CURLE_OK || !closed || std::rename(partial.c_str(), native.c_str()) != 0) {
    std::remove(partial.c_str());
    return E_FAIL;
  }
  return S_OK;
}

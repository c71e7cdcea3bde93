// The Internet client of the Windows stand-in (WinINet and URLMon's download), over libcurl.
//
// A request is sent whole by HttpSendRequestW: the answer's body is buffered (at most
// kKtwHttpMaxBody bytes) and InternetReadFile hands it out. Every transfer is bounded: a
// connect time-out and a receive time-out (InternetSetOptionW on any handle; a connection and a
// request inherit them from their parent when made), together the longest a call can block.
//
// https always verifies the peer's certificate and host name against the system's authorities
// and, when the environment setting KTW_HTTP_CA_FILE names a PEM file, against those certificates
// instead (the stand-in's certificate store); the flags that would ignore certificate faults are
// accepted and have no effect. The system's proxy settings are the environment's (http_proxy,
// https_proxy, no_proxy); loopback addresses never go through a proxy.
#pragma once

#include <string>

#include "platform/win32/types.h"

using HINTERNET = void*;
using INTERNET_PORT = WORD;

constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;
constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;
constexpr DWORD INTERNET_SERVICE_HTTP = 3;

constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000u;
constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000u;
constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000u;
constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000u;
constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000u;
constexpr DWORD INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS = 0x00004000u;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_CN_INVALID = 0x00001000u;
constexpr DWORD INTERNET_FLAG_IGNORE_CERT_DATE_INVALID = 0x00002000u;
constexpr DWORD INTERNET_FLAG_NO_UI = 0x00000200u;

constexpr DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2;
constexpr DWORD INTERNET_OPTION_SEND_TIMEOUT = 5;
constexpr DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6;

constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000u;

constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
constexpr DWORD ERROR_INTERNET_CONNECTION_RESET = 12031;
constexpr DWORD ERROR_INTERNET_SEC_CERT_ERRORS = 12055;
constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;

// The stand-in's defaults when nobody sets a time-out (milliseconds).
constexpr DWORD kKtwHttpDefaultConnectTimeoutMs = 10000;
constexpr DWORD kKtwHttpDefaultReceiveTimeoutMs = 30000;
constexpr size_t kKtwHttpMaxBody = 64u * 1024u * 1024u;

HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
HINTERNET InternetConnectW(HINTERNET internet, LPCWSTR serverName, INTERNET_PORT serverPort, LPCWSTR userName,
                           LPCWSTR password, DWORD service, DWORD flags, DWORD_PTR context);
HINTERNET HttpOpenRequestW(HINTERNET connect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
// headersLength (DWORD)-1 means up to the terminating zero. FALSE when the exchange failed (no
// answer, time-out, certificate refused); an HTTP error status is an answer and gives TRUE.
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, DWORD* bufferLength, DWORD* index);
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead);
BOOL InternetSetOptionW(HINTERNET internet, DWORD option, LPVOID buffer, DWORD bufferLength);
BOOL InternetCloseHandle(HINTERNET internet);

struct URL_COMPONENTSW {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  int nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
constexpr int INTERNET_SCHEME_HTTP = 1;
constexpr int INTERNET_SCHEME_HTTPS = 2;
constexpr DWORD ICU_ESCAPE = 0x80000000u;
constexpr DWORD ICU_NO_ENCODE = 0x20000000u;
constexpr DWORD ICU_DECODE = 0x10000000u;
constexpr DWORD ICU_NO_META = 0x08000000u;
constexpr DWORD ICU_ENCODE_SPACES_ONLY = 0x04000000u;
constexpr DWORD ICU_BROWSER_MODE = 0x02000000u;
constexpr DWORD ICU_ENCODE_PERCENT = 0x00001000u;

// Splits an http or https address into the caller's buffers (each with its capacity in units;
// a null buffer is skipped). The path keeps the query unless an extra-information buffer is given.
// ICU_ESCAPE or ICU_DECODE: the path and the extra information come back unescaped (as
// UrlUnescapeW does it).
BOOL InternetCrackUrlW(LPCWSTR url, DWORD urlLength, DWORD flags, URL_COMPONENTSW* components);

// The canonical form of an address ("scheme://..."):
//   - trailing blanks are removed (in browser mode only when the address has no "?");
//   - "." and ".." segments of the path are resolved, unless ICU_NO_META;
//   - unsafe characters are percent-escaped with upper-case digits, unless ICU_NO_ENCODE: the
//     controls, the blank, '"', '<', '>', '^', '`', '{', '|', '}', DEL and every character beyond
//     ASCII (as its UTF-8 bytes); with ICU_ENCODE_SPACES_ONLY only the blank; '%' only with
//     ICU_ENCODE_PERCENT;
//   - ICU_DECODE unescapes the address first;
//   - ICU_BROWSER_MODE leaves everything from the first "?" or "#" on as it stands.
// bufferLength: in, the buffer's size in characters; out, the length written without the
// terminator, or with ERROR_INSUFFICIENT_BUFFER the size needed with it. An address without a
// scheme is ERROR_INTERNET_INVALID_URL.
BOOL InternetCanonicalizeUrlW(LPCWSTR url, LPWSTR buffer, DWORD* bufferLength, DWORD flags);

// The shell's unescaping of an address: every "%" with two hexadecimal digits becomes the one
// character of that value (a byte beyond ASCII is not read as UTF-8, as on Windows without
// URL_UNESCAPE_AS_UTF8). URL_DONT_UNESCAPE_EXTRA_INFO leaves everything from the first "?" or "#"
// on as it stands. With URL_UNESCAPE_INPLACE the address is changed in place and out and
// outLength are not used; otherwise out gets the result (outLength: in, its size in characters;
// out, the length written, or the size needed with E_POINTER). E_INVALIDARG for a null address.
constexpr DWORD URL_UNESCAPE_INPLACE = 0x00100000u;
constexpr DWORD URL_DONT_UNESCAPE_EXTRA_INFO = 0x02000000u;
HRESULT UrlUnescapeW(LPWSTR url, LPWSTR out, DWORD* outLength, DWORD flags);

// URLMon's download of an address into a file: S_OK, or E_FAIL when the transfer failed or the
// server answered with an error status (no file is left then). Bounded by the stand-in's defaults.
HRESULT URLDownloadToFileW(void* caller, LPCWSTR url, LPCWSTR fileName, DWORD reserved, void* callback);

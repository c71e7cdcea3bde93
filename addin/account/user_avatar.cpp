#include "addin/account/user_avatar.h"

#include "addin/account/internet_handles.h"
#include "addin/account/numbered_path.h"

#include "platform/win32/file_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/wininet.h"
#include "services/util/file_paths.h"
#include "services/util/network_identity.h"

const char16_t kAvatarMutexName[] = u"OfficeAddin_avatar_MUTEX";

namespace {

constexpr int32_t kReaderAppType = 2;
constexpr DWORD kAvatarTimeoutMs = 5000;

std::u16string WithSeparator(std::u16string folder) {
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

std::u16string TempFolder() {
  WCHAR buffer[MAX_PATH] = {};
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  return WithSeparator(length ? std::u16string(buffer, length) : std::u16string());
}

class CAvatarMutex {
 public:
  CAvatarMutex() : m_mutex(CreateMutexW(nullptr, FALSE, kAvatarMutexName)) {
    // After the wait the file access goes ahead whether or not the mutex was had.
    if (m_mutex) m_owned = WaitForSingleObject(m_mutex, kAvatarMutexWaitMs) == WAIT_OBJECT_0;
  }
  ~CAvatarMutex() {
    if (m_mutex && m_owned) ReleaseMutex(m_mutex);
    if (m_mutex) CloseHandle(m_mutex);
  }

 private:
  HANDLE m_mutex;
  bool m_owned = false;
};

}  // namespace

std::u16string AvatarCachePath(const std::u16string& email) {
  CQV_WideString safe = MakeValidFileName(CQV_WideString(email.c_str(), static_cast<int32_t>(email.size())));
  std::u16string name(safe.c_str(), safe.GetLength());
  std::u16string folder;
  if (!name.empty() && name != u"." && name != u"..") folder = GetDrmFolder(kReaderAppType, name);
  if (folder.empty()) folder = TempFolder();
  return WithSeparator(folder) + u"avatar.png";
}

std::u16string FetchUserAvatar(const std::u16string& avatarUrl, const std::u16string& email,
                               const std::function<bool()>& stillConnected, bool* aborted) {
  if (aborted) *aborted = false;
  std::u16string host, path;
  WORD port = 0;
  bool secure = false;
  if (!CrackUrl(avatarUrl, host, port, path, secure)) return std::u16string();
  std::u16string cache = AvatarCachePath(email);

  InternetHandles h;
  h.root = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!h.root) return std::u16string();
  DWORD timeout = kAvatarTimeoutMs;
  InternetSetOptionW(h.root, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionW(h.root, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  h.connection = InternetConnectW(h.root, host.c_str(), port, u"", u"", INTERNET_SERVICE_HTTP, 0, 0);
  if (!h.connection) return std::u16string();
  h.request = HttpOpenRequestW(
      h.connection, u"GET", path.c_str(), u"HTTP/1.0", nullptr, nullptr,
      INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI | (secure ? INTERNET_FLAG_SECURE : 0), 1);
  if (!h.request) return std::u16string();
  // On the request too: Wine's WinINet does not hand the session's receive timeout on to it.
  InternetSetOptionW(h.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
  if (!HttpSendRequestW(h.request, nullptr, 0, nullptr, 0)) return std::u16string();
  DWORD status = 0, size = sizeof status;
  if (!HttpQueryInfoW(h.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
      status != 200)
    return std::u16string();

  std::u16string folder = GetDrmFolder(kReaderAppType, u"Temp");
  folder = folder.empty() ? TempFolder() : WithSeparator(folder);
  std::u16string download = UniqueNumberedPath(folder + u"avatar.png");
  HANDLE file =
      CreateFileW(download.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::u16string();
  char block[1024];
  size_t total = 0;
  bool complete = true;
  for (;;) {
    if (stillConnected && !stillConnected()) {
      CloseHandle(file);
      DeleteFileW(download.c_str());
      if (aborted) *aborted = true;
      return std::u16string();
    }
    DWORD got = 0;
    if (!InternetReadFile(h.request, block, sizeof block, &got) || got == 0) break;
    total += got;
    DWORD written = 0;
    if (total > kAvatarMaxBytes || !WriteFile(file, block, got, &written, nullptr) || written != got) {
      complete = false;
      break;
    }
  }
  CloseHandle(file);
  if (!complete) {
    DeleteFileW(download.c_str());
    return std::u16string();
  }
  {
    CAvatarMutex hold;
    MoveFileExW(download.c_str(), cache.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  DeleteFileW(download.c_str());
  return cache;
}

bool ReadUserAvatarFile(const std::u16string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  CAvatarMutex hold;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
            static_cast<uint64_t>(size.QuadPart) <= kAvatarMaxBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                           got == bytes.size());
  }
  CloseHandle(file);
  if (!ok) bytes.clear();
  return ok;
}

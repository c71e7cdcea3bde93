#include "core/crypto/signing_key_store.h"

#include <string>

#include "core/crypto/big_integer.h"
#include "platform/win32/file_api.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/process_api.h"

namespace {

constexpr DWORD kMaximumKeyFileSize = 64 * 1024;
constexpr DWORD kModulePathUnits = 4096;

bool IsWholePrivateKeyBlob(const uint8_t* data, uint32_t size) {
  uint32_t offset = 0;
  for (int i = 0; i < 5; ++i) {
    CQV_BigInteger value;
    const uint32_t used = value.ReadBlob(data + offset, size - offset);
    if (used == 0) return false;
    offset += used;
  }
  return offset == size;
}

}  // namespace

CQV_WideString SigningKeyFilePath() {
  const DWORD needed = GetEnvironmentVariableA(kSigningKeyFileSetting, nullptr, 0);
  if (needed > 1) {
    std::string setting(needed, '\0');
    if (GetEnvironmentVariableA(kSigningKeyFileSetting, setting.data(), needed) == needed - 1) {
      setting.resize(needed - 1);
      return CQV_WideString::FromUTF8(setting.c_str());
    }
  }
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&SigningKeyFilePath), &module)) {
    return CQV_WideString();
  }
  WCHAR path[kModulePathUnits];
  const DWORD length = GetModuleFileNameW(module, path, kModulePathUnits);
  if (length == 0 || length >= kModulePathUnits) return CQV_WideString();
  DWORD folderEnd = length;
  while (folderEnd > 0 && path[folderEnd - 1] != u'/' && path[folderEnd - 1] != u'\\') --folderEnd;
  if (folderEnd == 0) return CQV_WideString();
  CQV_WideString result(CQV_WideStringView(path, static_cast<int32_t>(folderEnd)));
  result += kSigningKeyFileName;
  return result;
}

bool ReadSigningKeyFile(const CQV_WideString& path, CQV_ByteString& key) {
  key.Empty();
  if (path.IsEmpty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kMaximumKeyFileSize;
  if (ok) {
    const DWORD count = static_cast<DWORD>(size.QuadPart);
    char* buffer = key.GetBuffer(static_cast<int32_t>(count));
    DWORD read = 0;
    ok = buffer && ReadFile(file, buffer, count, &read, nullptr) && read == count &&
         IsWholePrivateKeyBlob(reinterpret_cast<const uint8_t*>(buffer), count);
    if (buffer) key.ReleaseBuffer(ok ? static_cast<int32_t>(count) : 0);
  }
  CloseHandle(file);
  if (!ok) key.Empty();
  return ok;
}

bool LoadSettingsSigningKey(CQV_ByteString& key) {
  return ReadSigningKeyFile(SigningKeyFilePath(), key);
}

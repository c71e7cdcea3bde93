#include "platform/win32/handle.h"

#include <mutex>
#include <unordered_set>

namespace {

thread_local DWORD g_lastError = ERROR_SUCCESS;

// Built on first use and never destroyed, so handles closed from static destructors of other
// translation units still find it.
struct HandleTable {
  std::mutex mutex;
  std::unordered_set<CWin32HandleObject*> live;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

bool IsPlaceholder(HANDLE handle) {
  return handle == nullptr || handle == INVALID_HANDLE_VALUE;
}

}  // namespace

DWORD GetLastError() {
  return g_lastError;
}

void SetLastError(DWORD error) {
  g_lastError = error;
}

CWin32HandleObject::~CWin32HandleObject() = default;

HANDLE Win32RegisterHandle(CWin32HandleObject* object) {
  if (!object) return INVALID_HANDLE_VALUE;
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  table.live.insert(object);
  return static_cast<HANDLE>(object);
}

CWin32HandleObject* Win32LookupHandle(HANDLE handle) {
  if (!IsPlaceholder(handle)) {
    // Compared as addresses only: a pointer that is not in the table is never dereferenced.
    auto* object = static_cast<CWin32HandleObject*>(handle);
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (table.live.count(object)) return object;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL CloseHandle(HANDLE handle) {
  CWin32HandleObject* object = nullptr;
  if (!IsPlaceholder(handle)) {
    auto* candidate = static_cast<CWin32HandleObject*>(handle);
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    if (table.live.erase(candidate)) object = candidate;
  }
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete object;
  return TRUE;
}

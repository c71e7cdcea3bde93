// Module resources, version records and global memory over the real API (sdk.h). A Windows
// module's string tables, binary resources and version record are compiled into it (windres), so
// the stand-in's registration calls have nothing to do here and answer failure.
#include "platform/win32/code_page_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/windows/sdk.h"

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

BOOL NotOnWindows() {
  KtwSdk::SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace

BOOL KtwRegisterStringTable(HINSTANCE, const KTW_STRING_ENTRY*, size_t) {
  return NotOnWindows();
}
// A missing text leaves an empty buffer, which Windows does not promise.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  const int length = KtwSdk::LoadStringW(instance, id, reinterpret_cast<wchar_t*>(buffer), bufferMax);
  if (length == 0) {
    if (buffer && bufferMax > 0) buffer[0] = 0;
    KtwSdk::SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  }
  return length;
}

BOOL KtwRegisterVersionInfo(LPCWSTR, const VS_FIXEDFILEINFO*) {
  return NotOnWindows();
}
BOOL KtwRegisterModuleVersionInfo(HMODULE, const VS_FIXEDFILEINFO*) {
  return NotOnWindows();
}
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
  return KtwSdk::GetFileVersionInfoSizeW(Wide(fileName), handle);
}
// Windows would fill a short buffer with the start of the record; the layer refuses it.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data) {
  DWORD ignored = 0;
  const DWORD size = KtwSdk::GetFileVersionInfoSizeW(Wide(fileName), &ignored);
  if (size == 0) return FALSE;
  if (length < size) {
    KtwSdk::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return KtwSdk::GetFileVersionInfoW(Wide(fileName), handle, length, data);
}
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  return KtwSdk::VerQueryValueW(block, Wide(subBlock), buffer, length);
}

BOOL KtwRegisterResource(HINSTANCE, LPCWSTR, UINT, const void*, DWORD) {
  return NotOnWindows();
}
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return static_cast<HRSRC>(KtwSdk::FindResourceW(module, Wide(name), Wide(type)));
}
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  return KtwSdk::LoadResource(module, resource);
}
LPVOID LockResource(HGLOBAL loaded) {
  return KtwSdk::LockResource(loaded);
}
DWORD SizeofResource(HMODULE module, HRSRC resource) {
  return KtwSdk::SizeofResource(module, resource);
}
BOOL FreeResource(HGLOBAL) {
  // Obsolete on 32- and 64-bit Windows: resources live as long as their module.
  return TRUE;
}

// Fixed blocks only, as the layer promises callers that the handle is the block's address.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (flags & ~GPTR) {
    KtwSdk::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return KtwSdk::GlobalAlloc(flags, bytes);
}
HGLOBAL GlobalFree(HGLOBAL block) {
  return KtwSdk::GlobalFree(block);
}
LPVOID GlobalLock(HGLOBAL block) {
  return KtwSdk::GlobalLock(block);
}
BOOL GlobalUnlock(HGLOBAL block) {
  return KtwSdk::GlobalUnlock(block);
}
size_t GlobalSize(HGLOBAL block) {
  return KtwSdk::GlobalSize(block);
}

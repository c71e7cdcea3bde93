#include "platform/win32/module_resources.h"

#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/utf16.h"

namespace {

constexpr DWORD kBlockMagic = 0x5657544Bu;  // "KTWV"

struct VersionBlock {
  DWORD magic;
  DWORD size;
  VS_FIXEDFILEINFO fixed;
};

struct Resources {
  std::mutex lock;
  std::map<HINSTANCE, std::map<UINT, std::u16string>> strings;
  std::vector<std::pair<std::u16string, VS_FIXEDFILEINFO>> versions;
  // module -> (upper-cased type, id) -> the bytes; the address of an entry is its HRSRC.
  std::map<HINSTANCE, std::map<std::pair<std::u16string, UINT>, std::pair<const void*, DWORD>>> binaries;
  std::map<void*, size_t> globals;
};

Resources& TheResources() {
  static auto* resources = new Resources;
  return *resources;
}

HINSTANCE Owner(HINSTANCE module) {
  return module ? module : GetModuleHandleW(nullptr);
}

std::u16string CanonicalFile(LPCWSTR path) {
  std::string native = KtwNativePath(path);
  char resolved[PATH_MAX];
  if (::realpath(native.c_str(), resolved)) native = resolved;
  return KtwUtf8ToUtf16(native);
}

// A file's own version resource: the block keyed "VS_VERSION_INFO" (UTF-16) whose fixed part
// follows the key, 32-bit aligned, and starts with the signature, found as Windows resource
// viewers find it in a module's bytes. Files of more than 64 MiB are not searched.
bool ReadVersionFromFile(const std::u16string& file, VS_FIXEDFILEINFO* fixed) {
  FILE* stream = std::fopen(KtwNativePath(file).c_str(), "rb");
  if (!stream) return false;
  std::vector<unsigned char> bytes;
  unsigned char chunk[65536];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0 && bytes.size() <= (64u << 20))
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(stream);
  static const char16_t kKey[] = u"VS_VERSION_INFO";
  unsigned char key[sizeof kKey];
  for (size_t i = 0; i < sizeof kKey / 2; ++i) {
    key[2 * i] = static_cast<unsigned char>(kKey[i] & 0xFF);
    key[2 * i + 1] = static_cast<unsigned char>(kKey[i] >> 8);
  }
  // The key sits 6 bytes into its block (length, value length, type).
  for (size_t at = 6; at + sizeof key <= bytes.size(); ++at) {
    if (std::memcmp(&bytes[at], key, sizeof key) != 0) continue;
    size_t value = (at + sizeof key + 3) & ~size_t{3};
    if (value + sizeof(VS_FIXEDFILEINFO) > bytes.size()) break;
    VS_FIXEDFILEINFO candidate;
    std::memcpy(&candidate, &bytes[value], sizeof candidate);
    if (candidate.dwSignature != VS_FFI_SIGNATURE) continue;
    *fixed = candidate;
    return true;
  }
  return false;
}

// A registered record first, then the file's own resource.
bool FindVersion(Resources& resources, const std::u16string& file, VS_FIXEDFILEINFO* fixed) {
  for (const auto& entry : resources.versions) {
    if (KtwEqualNoCase(entry.first, file)) {
      *fixed = entry.second;
      return true;
    }
  }
  return ReadVersionFromFile(file, fixed);
}

}  // namespace

BOOL KtwRegisterStringTable(HINSTANCE module, const KTW_STRING_ENTRY* entries, size_t count) {
  if (!entries && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto& table = resources.strings[Owner(module)];
  for (size_t i = 0; i < count; ++i) table[entries[i].id] = entries[i].text ? entries[i].text : u"";
  return TRUE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
  if (!buffer || bufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  const std::u16string* text = nullptr;
  auto module = resources.strings.find(Owner(instance));
  if (module != resources.strings.end()) {
    auto it = module->second.find(id);
    if (it != module->second.end() && !it->second.empty()) text = &it->second;
  }
  if (!text) {
    if (bufferMax > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  if (bufferMax == 0) {
    // The table's texts are never moved once stored, like a mapped resource.
    LPCWSTR direct = text->c_str();
    std::memcpy(buffer, &direct, sizeof direct);
    return static_cast<int>(text->size());
  }
  return static_cast<int>(KtwCopyWide(buffer, static_cast<size_t>(bufferMax), *text));
}

BOOL KtwRegisterVersionInfo(LPCWSTR filePath, const VS_FIXEDFILEINFO* info) {
  if (!filePath || !*filePath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string file = CanonicalFile(filePath);
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto& versions = resources.versions;
  for (auto it = versions.begin(); it != versions.end(); ++it) {
    if (KtwEqualNoCase(it->first, file)) {
      versions.erase(it);
      break;
    }
  }
  if (info) {
    VS_FIXEDFILEINFO fixed = *info;
    fixed.dwSignature = VS_FFI_SIGNATURE;
    fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
    versions.emplace_back(file, fixed);
  }
  return TRUE;
}

BOOL KtwRegisterModuleVersionInfo(HMODULE module, const VS_FIXEDFILEINFO* info) {
  WCHAR path[4096];
  const DWORD length = GetModuleFileNameW(module, path, 4096);
  if (length == 0 || length >= 4096) return FALSE;
  return KtwRegisterVersionInfo(path, info);
}

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
  if (handle) *handle = 0;
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::u16string file = CanonicalFile(fileName);
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  VS_FIXEDFILEINFO fixed;
  if (!FindVersion(resources, file, &fixed)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, LPVOID data) {
  if (!fileName || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string file = CanonicalFile(fileName);
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  VS_FIXEDFILEINFO fixed;
  if (!FindVersion(resources, file, &fixed)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  if (length < sizeof(VersionBlock)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  VersionBlock block{kBlockMagic, sizeof(VersionBlock), fixed};
  std::memcpy(data, &block, sizeof block);
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length) return FALSE;
  VersionBlock header;
  std::memcpy(&header, block, sizeof(DWORD) * 2);
  if (header.magic != kBlockMagic || header.size != sizeof(VersionBlock)) return FALSE;
  const std::u16string_view name(subBlock);
  if (name != u"\\" && name != u"/") {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  *buffer = const_cast<BYTE*>(static_cast<const BYTE*>(block) + offsetof(VersionBlock, fixed));
  *length = sizeof(VS_FIXEDFILEINFO);
  return TRUE;
}

namespace {

std::u16string UpperType(LPCWSTR type) {
  std::u16string text = type ? type : u"";
  for (char16_t& unit : text)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return text;
}

using BinaryEntry = std::pair<const void*, DWORD>;

}  // namespace

BOOL KtwRegisterResource(HINSTANCE module, LPCWSTR type, UINT id, const void* data, DWORD size) {
  if (!type || IS_INTRESOURCE(type) || !data) return FALSE;
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  resources.binaries[Owner(module)][{UpperType(type), id}] = {data, size};
  return TRUE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !IS_INTRESOURCE(name) || !type || IS_INTRESOURCE(type)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto owner = resources.binaries.find(Owner(module));
  if (owner == resources.binaries.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  auto entry = owner->second.find({UpperType(type), id});
  if (entry == owner->second.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Map nodes keep their address, so the entry itself serves as the handle.
  return reinterpret_cast<HRSRC>(&entry->second);
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  return resource ? const_cast<void*>(reinterpret_cast<BinaryEntry*>(resource)->first) : nullptr;
}

LPVOID LockResource(HGLOBAL loaded) {
  return loaded;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? reinterpret_cast<BinaryEntry*>(resource)->second : 0;
}

BOOL FreeResource(HGLOBAL) {
  return TRUE;
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if ((flags & ~GMEM_ZEROINIT) != GMEM_FIXED) return nullptr;
  void* block = (flags & GMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  resources.globals[block] = bytes;
  return block;
}

HGLOBAL GlobalFree(HGLOBAL block) {
  if (!block) return nullptr;
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto it = resources.globals.find(block);
  if (it == resources.globals.end()) return block;
  resources.globals.erase(it);
  std::free(block);
  return nullptr;
}

LPVOID GlobalLock(HGLOBAL block) {
  return block;
}

BOOL GlobalUnlock(HGLOBAL) {
  return FALSE;  // a fixed block has no lock count
}

size_t GlobalSize(HGLOBAL block) {
  Resources& resources = TheResources();
  std::lock_guard<std::mutex> guard(resources.lock);
  auto it = resources.globals.find(block);
  return it == resources.globals.end() ? 0 : it->second;
}

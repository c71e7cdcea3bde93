#include "platform/win32/library_loader.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/code_page_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

thread_local std::string g_loadError;

struct ModuleInfo {
  uintptr_t start = 0;
  uintptr_t end = 0;
  std::string name;  // as the loader knows it; empty for the program
  bool isProgram = false;
};

struct FindRequest {
  uintptr_t address = 0;   // find by address, or
  uintptr_t loadBias = 0;  // by load bias and name
  const char* loaderName = nullptr;
  bool found = false;
  ModuleInfo info;
};

void Extent(const dl_phdr_info* phdr, uintptr_t& start, uintptr_t& end) {
  start = UINTPTR_MAX;
  end = 0;
  for (int i = 0; i < phdr->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = phdr->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t from = phdr->dlpi_addr + segment.p_vaddr;
    const uintptr_t to = from + segment.p_memsz;
    if (from < start) start = from;
    if (to > end) end = to;
  }
  const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (start != UINTPTR_MAX) start &= ~(page - 1);
}

int Visit(dl_phdr_info* phdr, size_t, void* data) {
  auto* request = static_cast<FindRequest*>(data);
  uintptr_t start, end;
  Extent(phdr, start, end);
  if (start >= end) return 0;
  bool match;
  if (request->loaderName) {
    match = phdr->dlpi_addr == request->loadBias && std::strcmp(phdr->dlpi_name, request->loaderName) == 0;
  } else {
    match = request->address >= start && request->address < end;
  }
  if (!match) return 0;
  request->found = true;
  request->info.start = start;
  request->info.end = end;
  request->info.name = phdr->dlpi_name ? phdr->dlpi_name : "";
  // The program comes first and has no name.
  request->info.isProgram = request->info.name.empty();
  return 1;
}

bool ModuleAt(uintptr_t address, ModuleInfo& info) {
  FindRequest request;
  request.address = address;
  dl_iterate_phdr(Visit, &request);
  if (request.found) info = request.info;
  return request.found;
}

bool ModuleOfHandle(void* handle, ModuleInfo& info) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
  FindRequest request;
  request.loadBias = map->l_addr;
  request.loaderName = map->l_name ? map->l_name : "";
  dl_iterate_phdr(Visit, &request);
  if (request.found) info = request.info;
  return request.found;
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  buffer[n] = 0;
  return buffer;
}

std::string FullPath(const ModuleInfo& info) {
  if (info.isProgram) return ProgramPath();
  char resolved[PATH_MAX];
  if (::realpath(info.name.c_str(), resolved)) return resolved;
  return info.name;
}

// Windows name to the file this layer loads.
std::string MappedName(LPCWSTR fileName) {
  std::string name = KtwNativePath(fileName);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  if (!hasExtension) return name + ".so";
  std::string extension = name.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".dll") return name.substr(0, dot) + ".so";
  return name;
}

bool FileExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Modules loaded through this layer: start address -> dlopen handle and count.
struct LoadedModule {
  void* handle = nullptr;
  unsigned count = 0;
};

std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::map<uintptr_t, LoadedModule>& Table() {
  static auto* table = new std::map<uintptr_t, LoadedModule>;
  return *table;
}

HMODULE Record(void* handle) {
  ModuleInfo info;
  if (!ModuleOfHandle(handle, info)) {
    dlclose(handle);
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(TableLock());
  LoadedModule& entry = Table()[info.start];
  // dlopen gives the same handle for the same module; each count holds one loader reference.
  entry.handle = handle;
  ++entry.count;
  return reinterpret_cast<HMODULE>(info.start);
}

// A loader handle for a module that is loaded; dlclose it after use.
void* HandleFor(HMODULE module, bool& isProgram) {
  isProgram = false;
  ModuleInfo info;
  if (!module) {
    isProgram = true;
    return dlopen(nullptr, RTLD_NOW);
  }
  if (!ModuleAt(reinterpret_cast<uintptr_t>(module), info) ||
      info.start != reinterpret_cast<uintptr_t>(module))
    return nullptr;
  if (info.isProgram) {
    isProgram = true;
    return dlopen(nullptr, RTLD_NOW);
  }
  return dlopen(info.name.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

struct NameSearch {
  std::string wanted;  // file name, lower case, or full path when withFolder
  bool withFolder = false;
  bool found = false;
  uintptr_t start = 0;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int VisitByName(dl_phdr_info* phdr, size_t, void* data) {
  auto* search = static_cast<NameSearch*>(data);
  std::string name = phdr->dlpi_name ? phdr->dlpi_name : "";
  if (name.empty()) name = ProgramPath();
  std::string candidate;
  if (search->withFolder) {
    char resolved[PATH_MAX];
    candidate = ::realpath(name.c_str(), resolved) ? std::string(resolved) : name;
  } else {
    const size_t slash = name.find_last_of('/');
    candidate = slash == std::string::npos ? name : name.substr(slash + 1);
  }
  if (Lower(candidate) != search->wanted) return 0;
  uintptr_t start, end;
  Extent(phdr, start, end);
  if (start >= end) return 0;
  search->found = true;
  search->start = start;
  return 1;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
  return LoadLibraryExW(fileName, nullptr, 0);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string name = MappedName(fileName);
  std::string path;
  if (name.find('/') != std::string::npos) {
    if (FileExists(name)) path = name;
  } else {
    WCHAR system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    for (const std::string& folder :
         {Folder(ProgramPath()), length && length < MAX_PATH ? KtwNativePath(system) : std::string()}) {
      if (!folder.empty() && FileExists(folder + "/" + name)) {
        path = folder + "/" + name;
        break;
      }
    }
  }
  // A bare name may still be found where the system loader looks.
  const char* toOpen =
      path.empty() ? (name.find('/') == std::string::npos ? name.c_str() : nullptr) : path.c_str();
  if (!toOpen) {
    g_loadError = name + ": no such file";
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* handle = dlopen(toOpen, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    g_loadError = why ? why : "cannot load";
    SetLastError(path.empty() ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
    return nullptr;
  }
  return Record(handle);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  void* toClose = nullptr;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(reinterpret_cast<uintptr_t>(module));
    if (it == Table().end()) {
      ModuleInfo info;
      if (ModuleAt(reinterpret_cast<uintptr_t>(module), info) &&
          info.start == reinterpret_cast<uintptr_t>(module))
        return TRUE;
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    toClose = it->second.handle;
    if (--it->second.count == 0) Table().erase(it);
  }
  dlclose(toClose);
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!procName || reinterpret_cast<uintptr_t>(procName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  bool isProgram = false;
  void* handle = HandleFor(module, isProgram);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(handle, procName);
  dlclose(handle);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc;
  static_assert(sizeof proc == sizeof symbol);
  std::memcpy(&proc, &symbol, sizeof proc);
  return proc;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) {
    FindRequest request;
    request.loaderName = "";
    // The program is the first module the loader reports.
    dl_iterate_phdr(
        [](dl_phdr_info* phdr, size_t, void* data) -> int {
          auto* r = static_cast<FindRequest*>(data);
          uintptr_t start, end;
          Extent(phdr, start, end);
          r->found = start < end;
          r->info.start = start;
          return 1;
        },
        &request);
    return request.found ? reinterpret_cast<HMODULE>(request.info.start) : nullptr;
  }
  NameSearch search;
  std::string name = MappedName(moduleName);
  search.withFolder = name.find('/') != std::string::npos;
  if (search.withFolder) {
    char resolved[PATH_MAX];
    if (::realpath(name.c_str(), resolved)) name = resolved;
  }
  search.wanted = Lower(name);
  dl_iterate_phdr(VisitByName, &search);
  if (!search.found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(search.start);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  HMODULE found = nullptr;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    ModuleInfo info;
    if (!ModuleAt(reinterpret_cast<uintptr_t>(moduleName), info)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
    found = reinterpret_cast<HMODULE>(info.start);
  } else {
    found = GetModuleHandleW(moduleName);
    if (!found) return FALSE;
  }
  if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
    bool isProgram = false;
    void* handle = HandleFor(found, isProgram);
    if (handle && !isProgram) {
      Record(handle);
    } else if (handle) {
      dlclose(handle);
    }
  }
  *module = found;
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  std::string path;
  if (!module) {
    path = ProgramPath();
  } else {
    ModuleInfo info;
    if (!ModuleAt(reinterpret_cast<uintptr_t>(module), info) ||
        info.start != reinterpret_cast<uintptr_t>(module)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = FullPath(info);
  }
  const std::u16string wide = KtwUtf8ToUtf16(path);
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  KtwCopyWide(fileName, size, wide);
  if (wide.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(wide.size());
}

BOOL DisableThreadLibraryCalls(HMODULE) {
  return TRUE;
}

const char* KtwLastLoadError() {
  return g_loadError.c_str();
}

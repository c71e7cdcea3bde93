// The one file of the layer that includes the SDK's headers (see sdk.h).
#include <windows.h>
#include <new>
// After <windows.h>, which these need.
#include <bcrypt.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <winspool.h>

#include "platform/win32/windows/sdk.h"

static_assert(sizeof(wchar_t) == 2, "wchar_t holds a UTF-16 code unit");
static_assert(sizeof(CRITICAL_SECTION) == KtwSdk::kCriticalSectionSize);
static_assert(sizeof(LOGFONTA) == KtwSdk::kLogFontASize);
static_assert(sizeof(LOGFONTW) == KtwSdk::kLogFontWSize);
static_assert(sizeof(TEXTMETRICA) == KtwSdk::kTextMetricASize);
static_assert(sizeof(OUTLINETEXTMETRICA) == KtwSdk::kOutlineTextMetricASize);
static_assert(sizeof(SYSTEM_INFO) == KtwSdk::kSystemInfoSize);
static_assert(sizeof(MEMORYSTATUS) == KtwSdk::kMemoryStatusSize);
static_assert(sizeof(WIN32_FIND_DATAW) == KtwSdk::kFindDataWSize);
static_assert(sizeof(SYSTEMTIME) == KtwSdk::kSystemTimeSize);
static_assert(sizeof(OSVERSIONINFOEXW) == KtwSdk::kOsVersionInfoExWSize);
static_assert(sizeof(SHELLEXECUTEINFOW) == KtwSdk::kShellExecuteInfoWSize);
static_assert(sizeof(RECT) == KtwSdk::kRectSize);
static_assert(sizeof(POINT) == KtwSdk::kPointSize);
static_assert(sizeof(CREATESTRUCTW) == KtwSdk::kCreateStructWSize);

namespace {

FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Out parameters of the SDK's DWORD (unsigned long) into the layer's uint32_t.
struct DwordOut {
  explicit DwordOut(uint32_t* target) : m_Target(target), m_Value(target ? *target : 0) {}
  ~DwordOut() {
    if (m_Target) *m_Target = static_cast<uint32_t>(m_Value);
  }
  DWORD* Get() { return m_Target ? &m_Value : nullptr; }
  uint32_t* m_Target;
  DWORD m_Value;
};

}  // namespace

namespace KtwSdk {

uint32_t GetLastError() {
  return ::GetLastError();
}
void SetLastError(uint32_t error) {
  ::SetLastError(error);
}
int CloseHandle(void* handle) {
  return ::CloseHandle(handle);
}

void* CreateFileW(const wchar_t* name, uint32_t access, uint32_t share, uint32_t disposition,
                  uint32_t flags) {
  return ::CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
}
void* CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags) {
  return ::CreateFileA(name, access, share, nullptr, disposition, flags, nullptr);
}
int ReadFile(void* file, void* buffer, uint32_t size, uint32_t* done) {
  DwordOut out(done);
  return ::ReadFile(file, buffer, size, out.Get(), nullptr);
}
int WriteFile(void* file, const void* buffer, uint32_t size, uint32_t* done) {
  DwordOut out(done);
  return ::WriteFile(file, buffer, size, out.Get(), nullptr);
}
int SetFilePointerEx(void* file, int64_t distance, int64_t* position, uint32_t method) {
  LARGE_INTEGER move;
  move.QuadPart = distance;
  LARGE_INTEGER now;
  const BOOL ok = ::SetFilePointerEx(file, move, &now, method);
  if (ok && position) *position = now.QuadPart;
  return ok;
}
int GetFileSizeEx(void* file, int64_t* size) {
  LARGE_INTEGER value;
  const BOOL ok = ::GetFileSizeEx(file, &value);
  if (ok && size) *size = value.QuadPart;
  return ok;
}
int FlushFileBuffers(void* file) {
  return ::FlushFileBuffers(file);
}
int SetEndOfFile(void* file) {
  return ::SetEndOfFile(file);
}
int DeleteFileW(const wchar_t* name) {
  return ::DeleteFileW(name);
}
int DeleteFileA(const char* name) {
  return ::DeleteFileA(name);
}
int MoveFileExW(const wchar_t* from, const wchar_t* to, uint32_t flags) {
  return ::MoveFileExW(from, to, flags);
}
int MoveFileExA(const char* from, const char* to, uint32_t flags) {
  return ::MoveFileExA(from, to, flags);
}
int SetFileTime(void* file, const uint64_t* creation, const uint64_t* access, const uint64_t* write) {
  FILETIME times[3];
  if (creation) times[0] = ToFileTime(*creation);
  if (access) times[1] = ToFileTime(*access);
  if (write) times[2] = ToFileTime(*write);
  return ::SetFileTime(file, creation ? &times[0] : nullptr, access ? &times[1] : nullptr,
                       write ? &times[2] : nullptr);
}
int LocalFileTimeToFileTime(uint64_t local, uint64_t* utc) {
  const FILETIME in = ToFileTime(local);
  FILETIME out;
  const BOOL ok = ::LocalFileTimeToFileTime(&in, &out);
  if (ok && utc) *utc = FromFileTime(out);
  return ok;
}
int CreateDirectoryW(const wchar_t* path) {
  return ::CreateDirectoryW(path, nullptr);
}
uint32_t GetFileAttributesW(const wchar_t* path) {
  return ::GetFileAttributesW(path);
}
uint32_t GetTempPathW(uint32_t size, wchar_t* buffer) {
  return ::GetTempPathW(size, buffer);
}
uint32_t GetSystemDirectoryW(wchar_t* buffer, uint32_t size) {
  return ::GetSystemDirectoryW(buffer, size);
}
int32_t SHGetFolderPathW(int csidl, uint32_t flags, wchar_t* path) {
  return ::SHGetFolderPathW(nullptr, csidl, nullptr, flags, path);
}

void* FindFirstFileW(const wchar_t* pattern, void* findData) {
  return ::FindFirstFileW(pattern, static_cast<WIN32_FIND_DATAW*>(findData));
}
int FindNextFileW(void* search, void* findData) {
  return ::FindNextFileW(search, static_cast<WIN32_FIND_DATAW*>(findData));
}
int FindClose(void* search) {
  return ::FindClose(search);
}
uint32_t GetTempFileNameW(const wchar_t* path, const wchar_t* prefix, uint32_t unique, wchar_t* name) {
  return ::GetTempFileNameW(path, prefix, unique, name);
}
uint32_t GetLongPathNameW(const wchar_t* shortPath, wchar_t* longPath, uint32_t size) {
  return ::GetLongPathNameW(shortPath, longPath, size);
}
int SHCreateDirectoryExW(void* window, const wchar_t* path) {
  return ::SHCreateDirectoryExW(static_cast<HWND>(window), path, nullptr);
}
int SetFileAttributesW(const wchar_t* name, uint32_t attributes) {
  return ::SetFileAttributesW(name, attributes);
}
uint32_t GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue,
                               const wchar_t* fileName) {
  return ::GetPrivateProfileIntW(section, key, defaultValue, fileName);
}
uint32_t GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                  wchar_t* returned, uint32_t size, const wchar_t* fileName) {
  return ::GetPrivateProfileStringW(section, key, defaultValue, returned, size, fileName);
}
void* CreateFileMappingW(uint32_t protect, uint64_t size, const wchar_t* name) {
  return ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, protect, static_cast<DWORD>(size >> 32),
                              static_cast<DWORD>(size), name);
}
void* OpenFileMappingW(uint32_t access, int inherit, const wchar_t* name) {
  return ::OpenFileMappingW(access, inherit, name);
}
void* MapViewOfFile(void* mapping, uint32_t access, uint64_t offset, std::size_t bytes) {
  return ::MapViewOfFile(mapping, access, static_cast<DWORD>(offset >> 32), static_cast<DWORD>(offset),
                         bytes);
}
int UnmapViewOfFile(const void* view) {
  return ::UnmapViewOfFile(view);
}
std::size_t ViewRegionSize(const void* view) {
  MEMORY_BASIC_INFORMATION region;
  if (!::VirtualQuery(view, &region, sizeof region)) return 0;
  return region.RegionSize;
}
int ShellExecuteExW(void* info) {
  return ::ShellExecuteExW(static_cast<SHELLEXECUTEINFOW*>(info));
}
void GetLocalTime(void* time) {
  ::GetLocalTime(static_cast<SYSTEMTIME*>(time));
}
int GetPrinterDriverDirectoryW(const wchar_t* server, const wchar_t* environment, uint32_t level,
                               unsigned char* directory, uint32_t size, uint32_t* needed) {
  DwordOut out(needed);
  return ::GetPrinterDriverDirectoryW(const_cast<wchar_t*>(server), const_cast<wchar_t*>(environment), level,
                                      directory, size, out.Get());
}

uint32_t GetACP() {
  return ::GetACP();
}
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* bytes, int byteCount, wchar_t* units,
                        int unitCount) {
  return ::MultiByteToWideChar(codePage, flags, bytes, byteCount, units, unitCount);
}
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* units, int unitCount, char* bytes,
                        int byteCount, const char* defaultChar, int* usedDefault) {
  BOOL used = FALSE;
  const int result = ::WideCharToMultiByte(codePage, flags, units, unitCount, bytes, byteCount, defaultChar,
                                           usedDefault ? &used : nullptr);
  if (usedDefault) *usedDefault = used;
  return result;
}

void InitializeCriticalSection(void* section) {
  ::InitializeCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}
int InitializeCriticalSectionAndSpinCount(void* section, uint32_t spinCount) {
  return ::InitializeCriticalSectionAndSpinCount(static_cast<CRITICAL_SECTION*>(section), spinCount);
}
void EnterCriticalSection(void* section) {
  ::EnterCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}
int TryEnterCriticalSection(void* section) {
  return ::TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}
void LeaveCriticalSection(void* section) {
  ::LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}
void DeleteCriticalSection(void* section) {
  ::DeleteCriticalSection(static_cast<CRITICAL_SECTION*>(section));
}
uint32_t GetCurrentThreadId() {
  return ::GetCurrentThreadId();
}
uint32_t GetCurrentProcessId() {
  return ::GetCurrentProcessId();
}
void Sleep(uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

namespace {
struct ThreadStartRecord {
  ThreadStart start;
  void* parameter;
};
DWORD WINAPI RunThread(void* record) {
  const ThreadStartRecord copy = *static_cast<ThreadStartRecord*>(record);
  delete static_cast<ThreadStartRecord*>(record);
  return copy.start(copy.parameter);
}
}  // namespace

void* CreateThread(std::size_t stackSize, ThreadStart start, void* parameter, uint32_t flags,
                   uint32_t* threadId) {
  auto* record = new (std::nothrow) ThreadStartRecord{start, parameter};
  if (!record) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DwordOut id(threadId);
  HANDLE thread = ::CreateThread(nullptr, stackSize, RunThread, record, flags, id.Get());
  if (!thread) delete record;
  return thread;
}
int GetExitCodeThread(void* thread, uint32_t* exitCode) {
  DwordOut out(exitCode);
  return ::GetExitCodeThread(thread, out.Get());
}
uint32_t WaitForSingleObject(void* handle, uint32_t milliseconds) {
  return ::WaitForSingleObject(handle, milliseconds);
}
void* CreateEventW(int manualReset, int initialState, const wchar_t* name) {
  return ::CreateEventW(nullptr, manualReset, initialState, name);
}
void* OpenEventW(uint32_t access, int inherit, const wchar_t* name) {
  return ::OpenEventW(access, inherit, name);
}
int SetEvent(void* event) {
  return ::SetEvent(event);
}
int ResetEvent(void* event) {
  return ::ResetEvent(event);
}
void* CreateMutexW(int initialOwner, const wchar_t* name) {
  return ::CreateMutexW(nullptr, initialOwner, name);
}
void* OpenMutexW(uint32_t access, int inherit, const wchar_t* name) {
  return ::OpenMutexW(access, inherit, name);
}
int ReleaseMutex(void* mutex) {
  return ::ReleaseMutex(mutex);
}
uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size) {
  return ::GetEnvironmentVariableA(name, buffer, size);
}
int CreateProcessW(const wchar_t* application, wchar_t* commandLine, uint32_t flags, const wchar_t* directory,
                   void** process, void** thread, uint32_t* processId, uint32_t* threadId) {
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  const BOOL ok = ::CreateProcessW(application, commandLine, nullptr, nullptr, FALSE, flags, nullptr,
                                   directory, &startup, &started);
  // Wine starts a Unix program with no process handle and leaves in the thread's place whatever
  // its own stack held: a caller closing that would close one of its own handles at random (the
  // registry's root key was one). Without a process there is no thread handle either.
  if (ok && !started.hProcess) started.hThread = nullptr;
  if (process) *process = started.hProcess;
  if (thread) *thread = started.hThread;
  if (processId) *processId = started.dwProcessId;
  if (threadId) *threadId = started.dwThreadId;
  return ok;
}

void* LoadLibraryExW(const wchar_t* name, uint32_t flags) {
  return ::LoadLibraryExW(name, nullptr, flags);
}
int FreeLibrary(void* module) {
  return ::FreeLibrary(static_cast<HMODULE>(module));
}
Procedure GetProcAddress(void* module, const char* name) {
  return reinterpret_cast<Procedure>(::GetProcAddress(static_cast<HMODULE>(module), name));
}
void* GetModuleHandleW(const wchar_t* name) {
  return ::GetModuleHandleW(name);
}
int GetModuleHandleExW(uint32_t flags, const wchar_t* name, void** module) {
  HMODULE found = nullptr;
  const BOOL ok = ::GetModuleHandleExW(flags, name, &found);
  if (module) *module = found;
  return ok;
}
uint32_t GetModuleFileNameW(void* module, wchar_t* name, uint32_t size) {
  return ::GetModuleFileNameW(static_cast<HMODULE>(module), name, size);
}
int DisableThreadLibraryCalls(void* module) {
  return ::DisableThreadLibraryCalls(static_cast<HMODULE>(module));
}
int LoadStringW(void* module, uint32_t id, wchar_t* buffer, int bufferMax) {
  return ::LoadStringW(static_cast<HINSTANCE>(module), id, buffer, bufferMax);
}
void* FindResourceW(void* module, const wchar_t* name, const wchar_t* type) {
  return ::FindResourceW(static_cast<HMODULE>(module), name, type);
}
void* LoadResource(void* module, void* resource) {
  return ::LoadResource(static_cast<HMODULE>(module), static_cast<HRSRC>(resource));
}
void* LockResource(void* loaded) {
  return ::LockResource(loaded);
}
uint32_t SizeofResource(void* module, void* resource) {
  return ::SizeofResource(static_cast<HMODULE>(module), static_cast<HRSRC>(resource));
}
uint32_t GetFileVersionInfoSizeW(const wchar_t* fileName, uint32_t* handle) {
  DwordOut out(handle);
  return ::GetFileVersionInfoSizeW(fileName, out.Get());
}
int GetFileVersionInfoW(const wchar_t* fileName, uint32_t handle, uint32_t length, void* data) {
  return ::GetFileVersionInfoW(fileName, handle, length, data);
}
int VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, uint32_t* length) {
  UINT size = 0;
  const BOOL ok = ::VerQueryValueW(block, subBlock, buffer, &size);
  if (length) *length = size;
  return ok;
}
void* GlobalAlloc(uint32_t flags, std::size_t bytes) {
  return ::GlobalAlloc(flags, bytes);
}
void* GlobalFree(void* block) {
  return ::GlobalFree(block);
}
void* GlobalLock(void* block) {
  return ::GlobalLock(block);
}
int GlobalUnlock(void* block) {
  return ::GlobalUnlock(block);
}
std::size_t GlobalSize(void* block) {
  return ::GlobalSize(block);
}
int FormatMessageA(uint32_t error, char* buffer, uint32_t size) {
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  0, buffer, size, nullptr);
  while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) buffer[--length] = 0;
  return static_cast<int>(length);
}

int GetVersionExW(void* info) {
  // Deprecated for what it says on Windows 8.1 and later (the manifest decides), not for working.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return ::GetVersionExW(static_cast<OSVERSIONINFOW*>(info));
#pragma GCC diagnostic pop
}
uint16_t GetUserDefaultUILanguage() {
  return ::GetUserDefaultUILanguage();
}
uint16_t GetSystemDefaultUILanguage() {
  return ::GetSystemDefaultUILanguage();
}

void OutputDebugStringW(const wchar_t* text) {
  ::OutputDebugStringW(text);
}
void OutputDebugStringA(const char* text) {
  ::OutputDebugStringA(text);
}

int CryptAcquireContextA(uintptr_t* provider, const char* container, const char* providerName, uint32_t type,
                         uint32_t flags) {
  HCRYPTPROV handle = 0;
  const BOOL ok = ::CryptAcquireContextA(&handle, container, providerName, type, flags);
  if (provider) *provider = handle;
  return ok;
}
int CryptGenRandom(uintptr_t provider, uint32_t length, unsigned char* buffer) {
  return ::CryptGenRandom(provider, length, buffer);
}
int CryptReleaseContext(uintptr_t provider, uint32_t flags) {
  return ::CryptReleaseContext(provider, flags);
}
bool SystemRandom(unsigned char* buffer, uint32_t length) {
  return BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, buffer, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

uint32_t GetLogicalDriveStringsA(uint32_t size, char* buffer) {
  return ::GetLogicalDriveStringsA(size, buffer);
}
int GetVolumeInformationA(const char* root, char* volumeName, uint32_t volumeNameSize, uint32_t* serial,
                          uint32_t* maximumComponentLength, uint32_t* flags, char* fileSystemName,
                          uint32_t fileSystemNameSize) {
  DwordOut serialOut(serial), lengthOut(maximumComponentLength), flagsOut(flags);
  return ::GetVolumeInformationA(root, volumeName, volumeNameSize, serialOut.Get(), lengthOut.Get(),
                                 flagsOut.Get(), fileSystemName, fileSystemNameSize);
}
int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                    uint32_t* returned) {
  DwordOut count(returned);
  return ::DeviceIoControl(device, code, in, inSize, out, outSize, count.Get(), nullptr);
}
void GlobalMemoryStatus(void* status) {
  ::GlobalMemoryStatus(static_cast<MEMORYSTATUS*>(status));
}
void GetSystemInfo(void* info) {
  ::GetSystemInfo(static_cast<SYSTEM_INFO*>(info));
}
int GetComputerNameA(char* buffer, uint32_t* size) {
  DwordOut out(size);
  return ::GetComputerNameA(buffer, out.Get());
}
int GetComputerNameW(wchar_t* buffer, uint32_t* size) {
  DwordOut out(size);
  return ::GetComputerNameW(buffer, out.Get());
}
uint64_t GetSystemTimeAsFileTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return FromFileTime(now);
}

void* GetDC(void* window) {
  return ::GetDC(static_cast<HWND>(window));
}
int ReleaseDC(void* window, void* dc) {
  return ::ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(dc));
}
void* CreateCompatibleDC(void* dc) {
  return ::CreateCompatibleDC(static_cast<HDC>(dc));
}
int DeleteDC(void* dc) {
  return ::DeleteDC(static_cast<HDC>(dc));
}
void* SelectObject(void* dc, void* object) {
  return ::SelectObject(static_cast<HDC>(dc), static_cast<HGDIOBJ>(object));
}
int DeleteObject(void* object) {
  return ::DeleteObject(static_cast<HGDIOBJ>(object));
}
void* CreateFontIndirectA(const void* logFont) {
  return ::CreateFontIndirectA(static_cast<const LOGFONTA*>(logFont));
}
void* CreateFontIndirectW(const void* logFont) {
  return ::CreateFontIndirectW(static_cast<const LOGFONTW*>(logFont));
}
int GetObjectW(void* object, int size, void* buffer) {
  return ::GetObjectW(static_cast<HGDIOBJ>(object), size, buffer);
}
int GetTextFaceA(void* dc, int count, char* face) {
  return ::GetTextFaceA(static_cast<HDC>(dc), count, face);
}
int GetTextMetricsA(void* dc, void* metrics) {
  return ::GetTextMetricsA(static_cast<HDC>(dc), static_cast<TEXTMETRICA*>(metrics));
}
uint32_t GetFontData(void* dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size) {
  return ::GetFontData(static_cast<HDC>(dc), table, offset, buffer, size);
}
uint32_t GetOutlineTextMetricsA(void* dc, uint32_t size, void* metrics) {
  return ::GetOutlineTextMetricsA(static_cast<HDC>(dc), size, static_cast<OUTLINETEXTMETRICA*>(metrics));
}
int GetCharWidthA(void* dc, uint32_t first, uint32_t last, int* widths) {
  return ::GetCharWidthA(static_cast<HDC>(dc), first, last, widths);
}

namespace {
struct EnumRecord {
  FontEnumProc callback;
  void* context;
};
int CALLBACK EnumTrampolineA(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD type, LPARAM data) {
  const auto* record = reinterpret_cast<const EnumRecord*>(data);
  return record->callback(logFont, metrics, type, record->context);
}
int CALLBACK EnumTrampolineW(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD type, LPARAM data) {
  const auto* record = reinterpret_cast<const EnumRecord*>(data);
  return record->callback(logFont, metrics, type, record->context);
}
}  // namespace

int EnumFontFamiliesExA(void* dc, void* logFont, FontEnumProc callback, void* context, uint32_t flags) {
  EnumRecord record{callback, context};
  return ::EnumFontFamiliesExA(static_cast<HDC>(dc), static_cast<LOGFONTA*>(logFont), EnumTrampolineA,
                               reinterpret_cast<LPARAM>(&record), flags);
}
int EnumFontFamiliesExW(void* dc, void* logFont, FontEnumProc callback, void* context, uint32_t flags) {
  EnumRecord record{callback, context};
  return ::EnumFontFamiliesExW(static_cast<HDC>(dc), static_cast<LOGFONTW*>(logFont), EnumTrampolineW,
                               reinterpret_cast<LPARAM>(&record), flags);
}

static HWND Window(void* window) {
  return static_cast<HWND>(window);
}

int IsWindow(void* window) {
  return ::IsWindow(Window(window));
}
void* GetActiveWindow() {
  return ::GetActiveWindow();
}
void* GetDlgItem(void* dialog, int id) {
  return ::GetDlgItem(Window(dialog), id);
}
int GetDlgCtrlID(void* window) {
  return ::GetDlgCtrlID(Window(window));
}
int SetWindowTextW(void* window, const wchar_t* text) {
  return ::SetWindowTextW(Window(window), text);
}
int GetWindowTextW(void* window, wchar_t* text, int maxCount) {
  return ::GetWindowTextW(Window(window), text, maxCount);
}
int GetClassNameW(void* window, wchar_t* name, int maxCount) {
  return ::GetClassNameW(Window(window), name, maxCount);
}
int32_t GetWindowLongW(void* window, int index) {
  return ::GetWindowLongW(Window(window), index);
}
int32_t SetWindowLongW(void* window, int index, int32_t value) {
  return ::SetWindowLongW(Window(window), index, value);
}
intptr_t GetWindowLongPtrW(void* window, int index) {
  return ::GetWindowLongPtrW(Window(window), index);
}
intptr_t SetWindowLongPtrW(void* window, int index, intptr_t value) {
  return ::SetWindowLongPtrW(Window(window), index, value);
}
void* GetWindow(void* window, uint32_t command) {
  return ::GetWindow(Window(window), command);
}
void* GetParent(void* window) {
  return ::GetParent(Window(window));
}

namespace {
struct EnumWindowsRecord {
  EnumWindowsProc callback;
  intptr_t data;
};
BOOL CALLBACK EnumWindowsTrampoline(HWND window, LPARAM data) {
  const auto* record = reinterpret_cast<const EnumWindowsRecord*>(data);
  return record->callback(window, record->data);
}
}  // namespace

int EnumChildWindows(void* parent, EnumWindowsProc callback, intptr_t data) {
  EnumWindowsRecord record{callback, data};
  return ::EnumChildWindows(Window(parent), EnumWindowsTrampoline, reinterpret_cast<LPARAM>(&record));
}
intptr_t SendMessageW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::SendMessageW(Window(window), message, wParam, lParam);
}
int SetWindowPos(void* window, void* insertAfter, int x, int y, int width, int height, uint32_t flags) {
  return ::SetWindowPos(Window(window), Window(insertAfter), x, y, width, height, flags);
}
int GetWindowRect(void* window, void* rect) {
  return ::GetWindowRect(Window(window), static_cast<RECT*>(rect));
}
int ScreenToClient(void* window, void* point) {
  return ::ScreenToClient(Window(window), static_cast<POINT*>(point));
}
void* CreateWindowExW(uint32_t exStyle, const wchar_t* className, const wchar_t* windowName, uint32_t style,
                      int x, int y, int width, int height, void* parent, void* menu, void* instance,
                      void* param) {
  return ::CreateWindowExW(exStyle, className, windowName, style, x, y, width, height, Window(parent),
                           static_cast<HMENU>(menu), static_cast<HINSTANCE>(instance), param);
}
int DestroyWindow(void* window) {
  return ::DestroyWindow(Window(window));
}
// HOOKPROC and SUBCLASSPROC are these types with the SDK's handle types, the same on x64.
void* SetWindowsHookExW(int idHook, HookProc proc, void* module, uint32_t threadId) {
  return ::SetWindowsHookExW(idHook, proc, static_cast<HINSTANCE>(module), threadId);
}
int UnhookWindowsHookEx(void* hook) {
  return ::UnhookWindowsHookEx(static_cast<HHOOK>(hook));
}
intptr_t CallNextHookEx(void* hook, int code, uintptr_t wParam, intptr_t lParam) {
  return ::CallNextHookEx(static_cast<HHOOK>(hook), code, wParam, lParam);
}
int MessageBoxW(void* owner, const wchar_t* text, const wchar_t* caption, uint32_t type) {
  return ::MessageBoxW(Window(owner), text, caption, type);
}
int SetWindowSubclass(void* window, SubclassProc procedure, uintptr_t id, uintptr_t data) {
  return ::SetWindowSubclass(
      Window(window), reinterpret_cast<SUBCLASSPROC>(reinterpret_cast<void (*)()>(procedure)), id, data);
}
int RemoveWindowSubclass(void* window, SubclassProc procedure, uintptr_t id) {
  return ::RemoveWindowSubclass(Window(window),
                                reinterpret_cast<SUBCLASSPROC>(reinterpret_cast<void (*)()>(procedure)), id);
}
intptr_t DefSubclassProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return ::DefSubclassProc(Window(window), message, wParam, lParam);
}
int SystemParametersInfoW(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni) {
  return ::SystemParametersInfoW(action, uiParam, pvParam, winIni);
}
int GetDeviceCaps(void* dc, int index) {
  return ::GetDeviceCaps(static_cast<HDC>(dc), index);
}
void* GetStockObject(int index) {
  return ::GetStockObject(index);
}

static HKEY Key(void* key) {
  return static_cast<HKEY>(key);
}
static HKEY* KeyOut(void** key) {
  return reinterpret_cast<HKEY*>(key);
}

int32_t RegOpenKeyExW(void* key, const wchar_t* subKey, uint32_t options, uint32_t desired, void** result) {
  return ::RegOpenKeyExW(Key(key), subKey, options, desired, KeyOut(result));
}
int32_t RegOpenKeyExA(void* key, const char* subKey, uint32_t options, uint32_t desired, void** result) {
  return ::RegOpenKeyExA(Key(key), subKey, options, desired, KeyOut(result));
}
int32_t RegCreateKeyExW(void* key, const wchar_t* subKey, uint32_t options, uint32_t desired, void** result,
                        uint32_t* disposition) {
  DwordOut out(disposition);
  return ::RegCreateKeyExW(Key(key), subKey, 0, nullptr, options, desired, nullptr, KeyOut(result),
                           out.Get());
}
int32_t RegCreateKeyExA(void* key, const char* subKey, uint32_t options, uint32_t desired, void** result,
                        uint32_t* disposition) {
  DwordOut out(disposition);
  return ::RegCreateKeyExA(Key(key), subKey, 0, nullptr, options, desired, nullptr, KeyOut(result),
                           out.Get());
}
int32_t RegCloseKey(void* key) {
  return ::RegCloseKey(Key(key));
}
int32_t RegFlushKey(void* key) {
  return ::RegFlushKey(Key(key));
}
int32_t RegQueryValueExW(void* key, const wchar_t* name, uint32_t* type, unsigned char* data,
                         uint32_t* size) {
  DwordOut typeOut(type), sizeOut(size);
  return ::RegQueryValueExW(Key(key), name, nullptr, typeOut.Get(), data, sizeOut.Get());
}
int32_t RegQueryValueExA(void* key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size) {
  DwordOut typeOut(type), sizeOut(size);
  return ::RegQueryValueExA(Key(key), name, nullptr, typeOut.Get(), data, sizeOut.Get());
}
int32_t RegSetValueExW(void* key, const wchar_t* name, uint32_t type, const unsigned char* data,
                       uint32_t size) {
  return ::RegSetValueExW(Key(key), name, 0, type, data, size);
}
int32_t RegSetValueExA(void* key, const char* name, uint32_t type, const unsigned char* data, uint32_t size) {
  return ::RegSetValueExA(Key(key), name, 0, type, data, size);
}
int32_t RegDeleteValueW(void* key, const wchar_t* name) {
  return ::RegDeleteValueW(Key(key), name);
}
int32_t RegDeleteKeyW(void* key, const wchar_t* subKey) {
  return ::RegDeleteKeyW(Key(key), subKey);
}
int32_t RegDeleteKeyExW(void* key, const wchar_t* subKey, uint32_t desired) {
  return ::RegDeleteKeyExW(Key(key), subKey, desired, 0);
}
int32_t RegDeleteTreeW(void* key, const wchar_t* subKey) {
  return ::RegDeleteTreeW(Key(key), subKey);
}
int32_t RegEnumKeyExW(void* key, uint32_t index, wchar_t* name, uint32_t* nameLength, wchar_t* keyClass,
                      uint32_t* classLength, uint64_t* lastWriteTime) {
  DwordOut nameOut(nameLength), classOut(classLength);
  FILETIME written{};
  const LSTATUS status =
      ::RegEnumKeyExW(Key(key), index, name, nameOut.Get(), nullptr, keyClass, classOut.Get(), &written);
  if (status == ERROR_SUCCESS && lastWriteTime) *lastWriteTime = FromFileTime(written);
  return status;
}
int32_t RegEnumValueW(void* key, uint32_t index, wchar_t* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size) {
  DwordOut nameOut(nameLength), typeOut(type), sizeOut(size);
  return ::RegEnumValueW(Key(key), index, name, nameOut.Get(), nullptr, typeOut.Get(), data, sizeOut.Get());
}

int32_t RegOverridePredefKey(void* key, void* newKey) {
  return ::RegOverridePredefKey(Key(key), Key(newKey));
}

}  // namespace KtwSdk

// The real Windows API as the Windows side of the platform layer calls it.
//
// The layer's headers give the engine Windows' names with the engine's own types (WCHAR is
// char16_t, DWORD uint32_t), and several of those functions have the very signature of the SDK's
// extern "C" one (CloseHandle(HANDLE), GetACP()), so no file can see both. The files that include
// <windows.h> (sdk_*.cpp) therefore define these KtwSdk functions over plain C++ types, and the
// files that implement the layer's functions (everything else here) call them. Text crosses as
// wchar_t, which is 16 bits on Windows as char16_t is: the callers cast at this line and nowhere
// else. Structures the engine shares with the SDK pass as void* with their size checked on both
// sides against the constants below.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kCriticalSectionSize = 40;
constexpr std::size_t kLogFontASize = 60;
constexpr std::size_t kLogFontWSize = 92;
constexpr std::size_t kTextMetricASize = 56;
constexpr std::size_t kOutlineTextMetricASize = 232;
constexpr std::size_t kSystemInfoSize = 48;
constexpr std::size_t kMemoryStatusSize = 56;
constexpr std::size_t kFindDataWSize = 592;
constexpr std::size_t kSystemTimeSize = 16;
constexpr std::size_t kOsVersionInfoExWSize = 284;
constexpr std::size_t kShellExecuteInfoWSize = 112;
constexpr std::size_t kRectSize = 16;
constexpr std::size_t kPointSize = 8;
constexpr std::size_t kCreateStructWSize = 80;

// Errors and handles.
uint32_t GetLastError();
void SetLastError(uint32_t error);
int CloseHandle(void* handle);

// Files.
void* CreateFileW(const wchar_t* name, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);
void* CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition, uint32_t flags);
int ReadFile(void* file, void* buffer, uint32_t size, uint32_t* done);
int WriteFile(void* file, const void* buffer, uint32_t size, uint32_t* done);
int SetFilePointerEx(void* file, int64_t distance, int64_t* position, uint32_t method);
int GetFileSizeEx(void* file, int64_t* size);
int FlushFileBuffers(void* file);
int SetEndOfFile(void* file);
int DeleteFileW(const wchar_t* name);
int DeleteFileA(const char* name);
int MoveFileExW(const wchar_t* from, const wchar_t* to, uint32_t flags);
int MoveFileExA(const char* from, const char* to, uint32_t flags);
// Times are FILETIME values as 64-bit counts; a null pointer leaves that time.
int SetFileTime(void* file, const uint64_t* creation, const uint64_t* access, const uint64_t* write);
int LocalFileTimeToFileTime(uint64_t local, uint64_t* utc);
int CreateDirectoryW(const wchar_t* path);
uint32_t GetFileAttributesW(const wchar_t* path);
uint32_t GetTempPathW(uint32_t size, wchar_t* buffer);
uint32_t GetSystemDirectoryW(wchar_t* buffer, uint32_t size);
// S_OK or a failure HRESULT.
int32_t SHGetFolderPathW(int csidl, uint32_t flags, wchar_t* path);
// The find record is the SDK's WIN32_FIND_DATAW.
void* FindFirstFileW(const wchar_t* pattern, void* findData);
int FindNextFileW(void* search, void* findData);
int FindClose(void* search);
uint32_t GetTempFileNameW(const wchar_t* path, const wchar_t* prefix, uint32_t unique, wchar_t* name);
uint32_t GetLongPathNameW(const wchar_t* shortPath, wchar_t* longPath, uint32_t size);
int SHCreateDirectoryExW(void* window, const wchar_t* path);
int SetFileAttributesW(const wchar_t* name, uint32_t attributes);
uint32_t GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue,
                               const wchar_t* fileName);
uint32_t GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue,
                                  wchar_t* returned, uint32_t size, const wchar_t* fileName);
// Mappings backed by the paging file; the size of a view is that of its region (whole pages).
void* CreateFileMappingW(uint32_t protect, uint64_t size, const wchar_t* name);
void* OpenFileMappingW(uint32_t access, int inherit, const wchar_t* name);
void* MapViewOfFile(void* mapping, uint32_t access, uint64_t offset, std::size_t bytes);
int UnmapViewOfFile(const void* view);
std::size_t ViewRegionSize(const void* view);
// The record is the SDK's SHELLEXECUTEINFOW.
int ShellExecuteExW(void* info);
// The record is the SDK's SYSTEMTIME.
void GetLocalTime(void* time);
int GetPrinterDriverDirectoryW(const wchar_t* server, const wchar_t* environment, uint32_t level,
                               unsigned char* directory, uint32_t size, uint32_t* needed);

// Code pages.
uint32_t GetACP();
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* bytes, int byteCount, wchar_t* units,
                        int unitCount);
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const wchar_t* units, int unitCount, char* bytes,
                        int byteCount, const char* defaultChar, int* usedDefault);

// Threads and synchronization.
void InitializeCriticalSection(void* section);
int InitializeCriticalSectionAndSpinCount(void* section, uint32_t spinCount);
void EnterCriticalSection(void* section);
int TryEnterCriticalSection(void* section);
void LeaveCriticalSection(void* section);
void DeleteCriticalSection(void* section);
uint32_t GetCurrentThreadId();
uint32_t GetCurrentProcessId();
void Sleep(uint32_t milliseconds);
using ThreadStart = uint32_t (*)(void* parameter);
void* CreateThread(std::size_t stackSize, ThreadStart start, void* parameter, uint32_t flags,
                   uint32_t* threadId);
int GetExitCodeThread(void* thread, uint32_t* exitCode);
uint32_t WaitForSingleObject(void* handle, uint32_t milliseconds);
// Events and mutexes, named (in the session's namespace) or not; default security.
void* CreateEventW(int manualReset, int initialState, const wchar_t* name);
void* OpenEventW(uint32_t access, int inherit, const wchar_t* name);
int SetEvent(void* event);
int ResetEvent(void* event);
void* CreateMutexW(int initialOwner, const wchar_t* name);
void* OpenMutexW(uint32_t access, int inherit, const wchar_t* name);
int ReleaseMutex(void* mutex);
uint32_t GetEnvironmentVariableA(const char* name, char* buffer, uint32_t size);
// A process of its own, without a window and without inherited handles.
int CreateProcessW(const wchar_t* application, wchar_t* commandLine, uint32_t flags, const wchar_t* directory,
                   void** process, void** thread, uint32_t* processId, uint32_t* threadId);

// Modules.
void* LoadLibraryExW(const wchar_t* name, uint32_t flags);
int FreeLibrary(void* module);
using Procedure = void (*)();
Procedure GetProcAddress(void* module, const char* name);
void* GetModuleHandleW(const wchar_t* name);
int GetModuleHandleExW(uint32_t flags, const wchar_t* name, void** module);
uint32_t GetModuleFileNameW(void* module, wchar_t* name, uint32_t size);
int DisableThreadLibraryCalls(void* module);
// Resources compiled into a module (names and types as MAKEINTRESOURCE values or texts).
int LoadStringW(void* module, uint32_t id, wchar_t* buffer, int bufferMax);
void* FindResourceW(void* module, const wchar_t* name, const wchar_t* type);
void* LoadResource(void* module, void* resource);
void* LockResource(void* loaded);
uint32_t SizeofResource(void* module, void* resource);
uint32_t GetFileVersionInfoSizeW(const wchar_t* fileName, uint32_t* handle);
int GetFileVersionInfoW(const wchar_t* fileName, uint32_t handle, uint32_t length, void* data);
int VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, uint32_t* length);
// Global memory blocks.
void* GlobalAlloc(uint32_t flags, std::size_t bytes);
void* GlobalFree(void* block);
void* GlobalLock(void* block);
int GlobalUnlock(void* block);
std::size_t GlobalSize(void* block);
// The system's text for an error code, without the line break.
int FormatMessageA(uint32_t error, char* buffer, uint32_t size);

// The machine's version (the SDK's OSVERSIONINFOEXW, its size set) and UI languages.
int GetVersionExW(void* info);
uint16_t GetUserDefaultUILanguage();
uint16_t GetSystemDefaultUILanguage();

// Debug output.
void OutputDebugStringW(const wchar_t* text);
void OutputDebugStringA(const char* text);

// Random bytes and the legacy provider handle.
int CryptAcquireContextA(uintptr_t* provider, const char* container, const char* providerName, uint32_t type,
                         uint32_t flags);
int CryptGenRandom(uintptr_t provider, uint32_t length, unsigned char* buffer);
int CryptReleaseContext(uintptr_t provider, uint32_t flags);
// BCryptGenRandom with the system's preferred generator: true when every byte was filled.
bool SystemRandom(unsigned char* buffer, uint32_t length);

// The machine.
uint32_t GetLogicalDriveStringsA(uint32_t size, char* buffer);
int GetVolumeInformationA(const char* root, char* volumeName, uint32_t volumeNameSize, uint32_t* serial,
                          uint32_t* maximumComponentLength, uint32_t* flags, char* fileSystemName,
                          uint32_t fileSystemNameSize);
int DeviceIoControl(void* device, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                    uint32_t* returned);
void GlobalMemoryStatus(void* status);
void GetSystemInfo(void* info);
int GetComputerNameA(char* buffer, uint32_t* size);
int GetComputerNameW(wchar_t* buffer, uint32_t* size);
uint64_t GetSystemTimeAsFileTime();

// GDI.
void* GetDC(void* window);
int ReleaseDC(void* window, void* dc);
void* CreateCompatibleDC(void* dc);
int DeleteDC(void* dc);
void* SelectObject(void* dc, void* object);
int DeleteObject(void* object);
void* CreateFontIndirectA(const void* logFont);
void* CreateFontIndirectW(const void* logFont);
int GetObjectW(void* object, int size, void* buffer);
int GetTextFaceA(void* dc, int count, char* face);
int GetTextMetricsA(void* dc, void* metrics);
uint32_t GetFontData(void* dc, uint32_t table, uint32_t offset, void* buffer, uint32_t size);
uint32_t GetOutlineTextMetricsA(void* dc, uint32_t size, void* metrics);
int GetCharWidthA(void* dc, uint32_t first, uint32_t last, int* widths);
// The callback has the context passed in; the structures are the SDK's LOGFONT and TEXTMETRIC
// (A or W as the function).
using FontEnumProc = int (*)(const void* logFont, const void* metrics, uint32_t fontType, void* context);
int EnumFontFamiliesExA(void* dc, void* logFont, FontEnumProc callback, void* context, uint32_t flags);
int EnumFontFamiliesExW(void* dc, void* logFont, FontEnumProc callback, void* context, uint32_t flags);

// Windows, hooks, message boxes and subclasses. Procedures have the SDK's calling convention,
// which on x64 is the one convention, with handles as void*; rectangles and points are the SDK's.
using HookProc = intptr_t (*)(int code, uintptr_t wParam, intptr_t lParam);
using EnumWindowsProc = int (*)(void* window, intptr_t data);
using SubclassProc = intptr_t (*)(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  uintptr_t id, uintptr_t data);
int IsWindow(void* window);
void* GetActiveWindow();
void* GetDlgItem(void* dialog, int id);
int GetDlgCtrlID(void* window);
int SetWindowTextW(void* window, const wchar_t* text);
int GetWindowTextW(void* window, wchar_t* text, int maxCount);
int GetClassNameW(void* window, wchar_t* name, int maxCount);
int32_t GetWindowLongW(void* window, int index);
int32_t SetWindowLongW(void* window, int index, int32_t value);
intptr_t GetWindowLongPtrW(void* window, int index);
intptr_t SetWindowLongPtrW(void* window, int index, intptr_t value);
void* GetWindow(void* window, uint32_t command);
void* GetParent(void* window);
int EnumChildWindows(void* parent, EnumWindowsProc callback, intptr_t data);
intptr_t SendMessageW(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int SetWindowPos(void* window, void* insertAfter, int x, int y, int width, int height, uint32_t flags);
int GetWindowRect(void* window, void* rect);
int ScreenToClient(void* window, void* point);
void* CreateWindowExW(uint32_t exStyle, const wchar_t* className, const wchar_t* windowName, uint32_t style,
                      int x, int y, int width, int height, void* parent, void* menu, void* instance,
                      void* param);
int DestroyWindow(void* window);
void* SetWindowsHookExW(int idHook, HookProc proc, void* module, uint32_t threadId);
int UnhookWindowsHookEx(void* hook);
intptr_t CallNextHookEx(void* hook, int code, uintptr_t wParam, intptr_t lParam);
int MessageBoxW(void* owner, const wchar_t* text, const wchar_t* caption, uint32_t type);
int SetWindowSubclass(void* window, SubclassProc procedure, uintptr_t id, uintptr_t data);
int RemoveWindowSubclass(void* window, SubclassProc procedure, uintptr_t id);
intptr_t DefSubclassProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int SystemParametersInfoW(uint32_t action, uint32_t uiParam, void* pvParam, uint32_t winIni);
int GetDeviceCaps(void* dc, int index);
void* GetStockObject(int index);

// The registry. Keys pass as the SDK's HKEY values (the predefined ones have the same values in
// the layer); results are the Win32 error codes the SDK returns.
int32_t RegOpenKeyExW(void* key, const wchar_t* subKey, uint32_t options, uint32_t desired, void** result);
int32_t RegOpenKeyExA(void* key, const char* subKey, uint32_t options, uint32_t desired, void** result);
int32_t RegCreateKeyExW(void* key, const wchar_t* subKey, uint32_t options, uint32_t desired, void** result,
                        uint32_t* disposition);
int32_t RegCreateKeyExA(void* key, const char* subKey, uint32_t options, uint32_t desired, void** result,
                        uint32_t* disposition);
int32_t RegCloseKey(void* key);
int32_t RegFlushKey(void* key);
int32_t RegQueryValueExW(void* key, const wchar_t* name, uint32_t* type, unsigned char* data, uint32_t* size);
int32_t RegQueryValueExA(void* key, const char* name, uint32_t* type, unsigned char* data, uint32_t* size);
int32_t RegSetValueExW(void* key, const wchar_t* name, uint32_t type, const unsigned char* data,
                       uint32_t size);
int32_t RegSetValueExA(void* key, const char* name, uint32_t type, const unsigned char* data, uint32_t size);
int32_t RegDeleteValueW(void* key, const wchar_t* name);
int32_t RegDeleteKeyW(void* key, const wchar_t* subKey);
int32_t RegDeleteKeyExW(void* key, const wchar_t* subKey, uint32_t desired);
int32_t RegDeleteTreeW(void* key, const wchar_t* subKey);
// The last write time as a FILETIME count (may be null).
int32_t RegEnumKeyExW(void* key, uint32_t index, wchar_t* name, uint32_t* nameLength, wchar_t* keyClass,
                      uint32_t* classLength, uint64_t* lastWriteTime);
int32_t RegEnumValueW(void* key, uint32_t index, wchar_t* name, uint32_t* nameLength, uint32_t* type,
                      unsigned char* data, uint32_t* size);
int32_t RegOverridePredefKey(void* key, void* newKey);

}  // namespace KtwSdk

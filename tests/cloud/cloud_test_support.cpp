#include "cloud_test_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "cloud/device_info.h"
#include "cloud/service_state.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/logging/module_log.h"
#include "testing/test_files.h"

#ifdef _WIN32
// windows/sdk_test_system.cpp
int KtwTestThreadCount();
// The two calls work as a pair around the switch to the test's registry file: the key is opened
// before the switch, and its content is copied through that handle afterwards.
void* KtwTestOpenMachineCryptography();
bool KtwTestCopyMachineCryptography(void* machineKey);
#endif

namespace cloud_test {

// The length is passed along, so the conversion does not depend on finding a terminator.
std::string Utf8(const std::u16string& text) {
  const CQV_WideString wide(text.c_str(), static_cast<int32_t>(text.size()));
  return Utf8(wide);
}

std::string Utf8(const CQV_WideString& text) {
  const CQV_ByteString bytes = text.UTF8Encode();
  return std::string(bytes.c_str(), static_cast<size_t>(bytes.GetLength()));
}

std::u16string Wide(const std::string& text) {
  const CQV_WideString wide = CQV_WideString::FromUTF8(text.c_str(), static_cast<int32_t>(text.size()));
  return std::u16string(wide.c_str(), static_cast<size_t>(wide.GetLength()));
}

// The initialiser of a function-local static runs once, on the first call, and later calls only
// return the folder. Code that depends on these environment settings must therefore come after a
// first call.
const std::string& TestRoot() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ktw-cloud-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in the string's own buffer and returns null
    // on failure; a fixed folder name then takes its place.
    const char* made = mkdtemp(pattern.data());
    std::string folder = made ? made : (std::filesystem::temp_directory_path() / "ktw-cloud").string();
    setenv("KTW_PROFILE_ROOT", (folder + "/profile").c_str(), 1);
#ifdef _WIN32
    void* cryptography = KtwTestOpenMachineCryptography();
    setenv("KTW_REGISTRY_FILE", (folder + "/registry.txt").c_str(), 1);
    if (!KtwTestCopyMachineCryptography(cryptography))
      ADD_FAILURE() << "the machine's cryptographic providers could not be kept in the test's registry";
#else
    setenv("KTW_REGISTRY_FILE", (folder + "/registry.txt").c_str(), 1);
#endif
    setenv("KTW_NAMED_OBJECTS_DIR", (folder + "/named").c_str(), 1);
    std::error_code ignored;
    // This also creates the root itself when the fixed name is used, since mkdtemp made nothing in
    // that case. The error code overload keeps a failure from throwing out of the initialiser.
    std::filesystem::create_directories(folder + "/named", ignored);
    setenv("KTW_CLOUD_SCRIPT", (folder + "/script.json").c_str(), 1);
    return folder;
  }();
  return root;
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened reads as empty text, so a caller that must tell the two apart has
// to check that the file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteScript(const std::string& json) {
  WriteFile(TestRoot() + "/script.json", json);
}

std::string InstallDir() {
  return KTW_CLOUD_INSTALL_DIR;
}

void SetInstallPath(const std::string& folder) {
  HKEY key = nullptr;
  // The call opens the key or creates it if it is missing. A failed assertion leaves only this
  // helper; the calling test carries on with the failure recorded.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  const std::u16string value = Wide(folder);
  // The size of a REG_SZ value is in bytes and counts the terminator: a folder of 10 characters is
  // stored as (10 + 1) * 2 = 22 bytes.
  RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
}

void SetCloudSetting(const char16_t* name, const char* value) {
  // Makes sure the registry file setting is in place before the first write.
  TestRoot();
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader\\OstrelPDF",
                      0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      0);
  if (value) {
    const std::u16string text = Wide(value);
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  } else {
    // The result is not looked at, so removing a value that was never set is no failure.
    RegDeleteValueW(key, name);
  }
  RegCloseKey(key);
}

std::string ServiceFolder() {
  // Makes the folders, as the glue does before it writes there.
  OstrelPDF::ServiceFolderFile(CQV_WideString(u"Varne Reader"), CQV_WideString(u"cAppID.host"));
#ifdef _WIN32
  // Windows keeps the user's own profile (the stand-in's profile root is a Linux setting), so the
  // files lie in the roaming application data of the Wine prefix and outlive the program.
  WCHAR appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData) != S_OK) return std::string();
  return KtwNativePath(appData) + "\\Varne Software\\Varne Reader\\OstrelPDF";
#else
  return TestRoot() + "/profile/AppData/Roaming/Varne Software/Varne Reader/OstrelPDF";
#endif
}

std::string AppIdFilePath() {
  return ServiceFolder() + "/cAppID.host";
}

int ThreadCount() {
#ifdef _WIN32
  return KtwTestThreadCount();
#else
  int count = 0;
  // Linux keeps one numbered folder per thread here; the names starting with a dot are the folder
  // itself and its parent. If the folder cannot be opened the count is 0.
  if (DIR* folder = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(folder))
      if (entry->d_name[0] != '.') ++count;
    closedir(folder);
  }
  return count;
#endif
}

int WaitForThreadCount(int count) {
  int now = ThreadCount();
  // At most 400 pauses of 5 ms, about two seconds. The last count is returned even when it is
  // still too high, so the caller must compare it.
  for (int i = 0; i < 400 && now > count; ++i) {
    usleep(5000);
    now = ThreadCount();
  }
  return now;
}

std::string RunCommand(const std::string& command) {
  return CommandOutput(command);
}

std::string RunPython(const std::string& program) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    ADD_FAILURE() << "python3 is missing: install python3";
    return std::string();
  }
  // Each call overwrites the same file, so two programs must not be run at the same time.
  const std::string path = TestRoot() + "/oracle.py";
#ifdef _WIN32
  // The program runs on the Linux host, where the test's files have their Unix names.
  WriteFile(path, ktw_host::UnixPaths(program));
#else
  WriteFile(path, program);
#endif
  return RunCommand("/usr/bin/python3 " + path);
}

// Returns null when the library does not load or lacks the export. The result has no type, so each
// caller must cast it to the export's exact signature.
void* StandInExport(const std::u16string& libraryPath, const char* name) {
  HMODULE module = LoadLibraryW(libraryPath.c_str());  // one more reference; stays loaded
  return module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
}

namespace {

// SetUp registers this same folder as the install path, so that the glue and these helpers reach
// one loaded library and share its counters.
std::u16string CloudLibrary() {
  return Wide(InstallDir() + "/KTWSDK64.dll");
}

std::u16string LoginLibrary() {
  return Wide(InstallDir() + "/plugins/OstrelPDFLogin64.dll");
}

}  // namespace

int CloudCalls(const char* name) {
  auto calls = reinterpret_cast<int (*)(const char*)>(StandInExport(CloudLibrary(), "KtwCloudStandInCalls"));
  // -1 means the export could not be reached, which keeps it apart from a true count of 0.
  return calls ? calls(name) : -1;
}

int LoginCalls(const char* name) {
  auto calls = reinterpret_cast<int (*)(const char*)>(StandInExport(LoginLibrary(), "KtwLoginStandInCalls"));
  return calls ? calls(name) : -1;
}

std::u16string LastToken() {
  auto token =
      reinterpret_cast<const WCHAR* (*)()>(StandInExport(CloudLibrary(), "KtwCloudStandInLastToken"));
  return token ? std::u16string(token()) : std::u16string(u"?");
}

std::u16string LastRequestField(int index) {
  auto field =
      reinterpret_cast<const WCHAR* (*)(int)>(StandInExport(CloudLibrary(), "KtwCloudStandInLastRequest"));
  const WCHAR* text = field ? field(index) : nullptr;
  // "?" stands for a missing export or a null field, so a field sent as empty text can still be
  // told apart.
  return text ? std::u16string(text) : std::u16string(u"?");
}

void ResetStandIns() {
  if (auto reset = reinterpret_cast<void (*)()>(StandInExport(CloudLibrary(), "KtwCloudStandInReset")))
    reset();
  if (auto reset = reinterpret_cast<void (*)()>(StandInExport(LoginLibrary(), "KtwLoginStandInReset")))
    reset();
}

int HangingInitCalls() {
  auto hanging = reinterpret_cast<int (*)()>(StandInExport(CloudLibrary(), "KtwCloudStandInHanging"));
  return hanging ? hanging() : -1;
}

bool WaitForHangingInitCalls(int count) {
  for (int i = 0; i < 1000; ++i) {
    // The count must match exactly; more held calls than asked for do not end the wait. The limit
    // is 1000 pauses of 5 ms, about five seconds.
    if (HangingInitCalls() == count) return true;
    usleep(5000);
  }
  return false;
}

void EndInitHang() {
  if (auto end = reinterpret_cast<void (*)()>(StandInExport(CloudLibrary(), "KtwCloudStandInEndHang"))) end();
}

void CapturingLog::Keep(const WCHAR* message) {
  // The lock lets threads of the glue log while the test reads. Formatted messages arrive here as
  // their bare format, without arguments, so a search has to look for the format's text.
  std::lock_guard<std::mutex> guard(m_lock);
  m_lines.push_back(Utf8(std::u16string(message ? message : u"")));
}

std::vector<std::string> CapturingLog::Lines() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lines;
}

bool CapturingLog::Contains(const std::string& text) {
  // Lines() takes the lock and returns a copy. Holding the lock here as well would deadlock, as
  // the mutex is not recursive.
  for (const std::string& line : Lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void CloudTest::SetUp() {
  TestRoot();
#ifdef _WIN32
  if (!std::filesystem::exists(InstallDir() + "/KTWSDK64.dll") ||
      !std::filesystem::exists(InstallDir() + "/plugins/OstrelPDFLogin64.dll"))
    GTEST_SKIP() << "the cloud service and login stand-ins are not built for Windows (" << InstallDir()
                 << ")";
#endif
  // ThreadSanitizer starts a helper thread with the process's first thread; start one here so
  // that the thread counts the tests compare are taken after it.
  static const bool helperStarted = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)helperStarted;
  WriteScript("{}");
  SetInstallPath(InstallDir());
  // The identity is cleared in both places it can survive, the file here and the text in memory
  // below; otherwise an identifier from the previous test could be taken for a fresh one.
  std::remove(AppIdFilePath().c_str());
  ResetStandIns();
  SetAppIDText(CQV_WideString());
  g_pModuleLog = &m_log;
}

void CloudTest::TearDown() {
  // The logger is a member of this fixture, so the glue has to stop before the pointer is cleared
  // and the object destroyed.
  StopCloudServiceGlue();
  g_pModuleLog = nullptr;
}

void CloudTest::StartGlue(bool needLogin) {
  OstrelPDFService::Prepare(needLogin);
  const int32_t kind = 2;
  // The product name also appears in the path ServiceFolder builds, and the name, language and
  // version in the request fields the identity test expects.
  OstrelPDFService::SetEnvironment(u"Varne Reader", u"en-us", u"9.0.1", &kind);
  OstrelPDFService::StartService();
}

}  // namespace cloud_test

// Put before every test source of the Windows build (cmake/windows.cmake): the POSIX calls the
// tests make to reach their outside oracles (python3, qpdf, xmllint, iconv, ...), answered on the
// Linux host the Windows programs run on under Wine.
//
// Wine starts a Linux program by its Unix path, but hands back neither its output nor its exit
// status. So a command goes into a shell script under the Unix temporary folder; /bin/sh runs it
// with its output and then its status written to files, and the caller waits for the status file.
// Windows paths of drive Z: (the Unix root under Wine) in a command become Unix paths.
#pragma once

#ifdef _WIN32

// Ahead of <stdio.h>, which then leaves these names alone.
#define popen KtwHostPopen
#define pclose KtwHostPclose

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/process_api.h"
#include "platform/win32/registry.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"

namespace ktw_host {

// The Unix temporary folder (TMPDIR as the Linux side set it), for both sides' use.
inline std::string UnixTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir && *dir == '/' ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// "Z:\a\b" and "Z:/a/b" -> "/a/b" wherever they stand in a command line.
inline std::string UnixPaths(const std::string& command) {
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    const bool start = i == 0 || !std::isalnum(static_cast<unsigned char>(command[i - 1]));
    if (start && (command[i] == 'Z' || command[i] == 'z') && i + 2 < command.size() &&
        command[i + 1] == ':' && (command[i + 2] == '\\' || command[i + 2] == '/')) {
      size_t j = i + 2;
      for (; j < command.size(); ++j) {
        const char c = command[j];
        if (c == ' ' || c == '\'' || c == '"' || c == '\n') break;
        out += c == '\\' ? '/' : c;
      }
      i = j - 1;
      continue;
    }
    out += command[i];
  }
  return out;
}

// A path under the Unix temporary folder no other call of this process or of another one names.
inline std::string UniqueFileBase() {
  static std::atomic<unsigned> counter{0};
  // Wine hands out process ids again soon, so the names carry a random part too.
  static const unsigned long long salt = std::random_device{}() * 4294967296ull + std::random_device{}();
  return UnixTempFolder() + "/ktw_host_" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(salt) + "_" + std::to_string(counter++);
}

// Runs the command with /bin/sh on the host; its standard output goes into *output. Returns the
// status in the form of wait(2) (exit code << 8), or -1 when it could not be run.
inline int Run(const std::string& command, std::string* output) {
  const std::string base = UniqueFileBase();
  const std::string script = base + ".sh", out = base + ".out", status = base + ".status";
  {
    std::ofstream file(script, std::ios::binary);
    file << "PATH=/usr/local/bin:/usr/bin:/bin; export PATH\n"
         << "( " << UnixPaths(command) << "\n) > '" << out << "'\n"
         << "echo $? > '" << status << ".tmp' && mv '" << status << ".tmp' '" << status << "'\n";
    if (!file) return -1;
  }
  std::u16string line = u"/bin/sh " + KtwUtf8ToUtf16(script);
  PROCESS_INFORMATION started{};
  // A start that fails (Wine under load refuses one now and then) is tried again.
  bool running = false;
  for (int attempt = 0; attempt < 5 && !running; ++attempt) {
    running =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &started);
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!running) {
    std::fprintf(stderr, "host shell: /bin/sh could not be started (error %u)\n", GetLastError());
    std::remove(script.c_str());
    return -1;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  // Bounded so that a host that never answers fails the test rather than hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  int code = -1;
  for (;;) {
    std::ifstream file(status);
    if (file >> code) break;
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (output) {
    std::ifstream file(out, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    *output = text.str();
  }
  std::remove(script.c_str());
  std::remove(out.c_str());
  std::remove(status.c_str());
  return code < 0 ? -1 : (code & 0xFF) << 8;
}

// argv run without a shell's reading of it: each argument is quoted whole. Standard output goes
// to outputPath when given (a Windows path of drive Z: or a Unix one), standard error nowhere.
inline int RunArguments(const std::vector<std::string>& argv, const std::string& outputPath) {
  std::string command;
  for (const std::string& arg : argv) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += quoted + "' ";
  }
  command += "2>/dev/null";
  if (!outputPath.empty()) command += " > '" + UnixPaths(outputPath) + "'";
  const int status = Run(command, nullptr);
  return status < 0 ? -1 : status >> 8;
}

// A pipe's status and the file its output was read from, until it is closed.
struct OpenPipe {
  int status;
  std::string path;
};
struct OpenPipes {
  std::mutex lock;
  std::map<FILE*, OpenPipe> open;
};
inline OpenPipes& Pipes() {
  static OpenPipes pipes;
  return pipes;
}

}  // namespace ktw_host

// The command runs to its end first; its output is then read from a file of its own. Not the C
// runtime's tmpfile(): its names come from the clock, so test programs running side by side
// under Wine now and then open one another's file, or one being deleted, and get no pipe.
inline FILE* KtwHostPopen(const char* command, const char* mode) {
  if (!command || !mode || mode[0] != 'r') return nullptr;
  std::string output;
  const int status = ktw_host::Run(command, &output);
  if (status < 0) return nullptr;
  const std::string path = ktw_host::UniqueFileBase() + ".pipe";
  {
    std::ofstream out(path, std::ios::binary);
    out.write(output.data(), static_cast<std::streamsize>(output.size()));
    if (!out) {
      std::remove(path.c_str());
      return nullptr;
    }
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    std::remove(path.c_str());
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(ktw_host::Pipes().lock);
  ktw_host::Pipes().open[file] = {status, path};
  return file;
}

inline int KtwHostPclose(FILE* file) {
  ktw_host::OpenPipe pipe{-1, {}};
  {
    std::lock_guard<std::mutex> guard(ktw_host::Pipes().lock);
    auto found = ktw_host::Pipes().open.find(file);
    if (found != ktw_host::Pipes().open.end()) {
      pipe = found->second;
      ktw_host::Pipes().open.erase(found);
    }
  }
  if (file) std::fclose(file);
  if (!pipe.path.empty()) std::remove(pipe.path.c_str());
  return pipe.status;
}

inline int KtwHostSystem(const char* command) {
  if (!command) return 1;
  return ktw_host::Run(command, nullptr);
}

// Statuses as wait(2) gives them (glibc's <stdlib.h> has these too).
#define WIFEXITED(status) (((status)&0x7F) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xFF)

namespace std {
using ::KtwHostSystem;
}
// Function-like, so that only calls change.
#define system(command) KtwHostSystem(command)

inline char* mkdtemp(char* pattern) {
  std::string text(pattern);
  if (text.size() < 6 || text.compare(text.size() - 6, 6, "XXXXXX") != 0) return nullptr;
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned value =
        GetCurrentProcessId() * 7919u + counter++ * 104729u + static_cast<unsigned>(attempt);
    for (int i = 0; i < 6; ++i)
      text[text.size() - 6 + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[(value >> (i * 5)) % 36];
    std::error_code error;
    if (std::filesystem::create_directory(text, error)) {
      text.copy(pattern, text.size());
      return pattern;
    }
  }
  return nullptr;
}

// Only the program's own path, as "/proc/self/exe" names it on Linux.
inline long readlink(const char* path, char* buffer, size_t size) {
  if (!path || std::string(path) != "/proc/self/exe" || size == 0) return -1;
  char16_t wide[1024];
  const DWORD length = GetModuleFileNameW(nullptr, wide, 1024);
  if (length == 0 || length >= 1024) return -1;
  std::string text = KtwUtf16ToUtf8(std::u16string(wide, length));
  const size_t copied = text.size() < size ? text.size() : size;
  text.copy(buffer, copied);
  return static_cast<long>(copied);
}

// A test gives itself a registry of its own by naming a registry file (KTW_REGISTRY_FILE), which
// only the Linux stand-in reads. Here the same setting gives the process a private tree under
// HKEY_CURRENT_USER\Software\KtwTestRegistries, named after the file, to which the predefined
// keys point (HKEY_CLASSES_ROOT at its HKLM\SOFTWARE\Classes, as the stand-in keeps it) until
// the setting is removed, when the tree goes.
namespace ktw_host {
constexpr const char16_t* kTestRegistries = u"Software\\KtwTestRegistries";
inline std::u16string& TestRegistryName() {
  static std::u16string name;
  return name;
}
inline void EndTestRegistry() {
  for (HKEY key : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    RegOverridePredefKey(key, nullptr);
  if (TestRegistryName().empty()) return;
  HKEY parent = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kTestRegistries, 0, KEY_ALL_ACCESS, &parent) == ERROR_SUCCESS) {
    RegDeleteTreeW(parent, TestRegistryName().c_str());
    RegDeleteKeyW(parent, TestRegistryName().c_str());
    RegCloseKey(parent);
  }
  TestRegistryName().clear();
}
inline void BeginTestRegistry(const char* file) {
  EndTestRegistry();
  std::u16string name;
  for (const char* c = file; *c; ++c) name += *c == '\\' || *c == '/' || *c == ':' ? u'_' : char16_t(*c);
  std::u16string root = std::u16string(kTestRegistries) + u"\\" + name;
  RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
  TestRegistryName() = name;
  const std::pair<HKEY, const char16_t*> hives[] = {{HKEY_CURRENT_USER, u"\\HKCU"},
                                                    {HKEY_LOCAL_MACHINE, u"\\HKLM"},
                                                    {HKEY_CLASSES_ROOT, u"\\HKLM\\SOFTWARE\\Classes"}};
  HKEY keys[3] = {};
  for (int i = 0; i < 3; ++i)
    RegCreateKeyExW(HKEY_CURRENT_USER, (root + hives[i].second).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &keys[i], nullptr);
  for (int i = 0; i < 3; ++i) {
    RegOverridePredefKey(hives[i].first, keys[i]);
    RegCloseKey(keys[i]);
  }
}
}  // namespace ktw_host

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  if (std::string(name) == "KTW_REGISTRY_FILE") ktw_host::BeginTestRegistry(value);
  return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
  if (std::string(name) == "KTW_REGISTRY_FILE") ktw_host::EndTestRegistry();
  return _putenv_s(name, "");
}

#endif

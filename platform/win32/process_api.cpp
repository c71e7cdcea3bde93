#include "platform/win32/process_api.h"

#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "platform/win32/win32_errors.h"

extern char** environ;

namespace {

class CProcessHandle : public CWin32HandleObject {};

class CSnapshotHandle : public CWin32HandleObject {
 public:
  std::vector<std::pair<DWORD, std::u16string>> processes;
  size_t next = 0;
};

bool EndsWithExe(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".exe";
}

std::string NativeProgram(LPCWSTR programPath) {
  std::string native = KtwNativePath(programPath);
  if (EndsWithExe(native)) native.resize(native.size() - 4);
  return native;
}

std::string ReadLink(const std::string& path) {
  char target[PATH_MAX];
  ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
  if (length <= 0) return std::string();
  return std::string(target, static_cast<size_t>(length));
}

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// The listed name of a program file: its file name, with ".exe" when it has no extension.
std::u16string ListedName(const std::string& program) {
  std::string name = program.substr(program.rfind('/') + 1);
  if (name.find('.') == std::string::npos) name += ".exe";
  return KtwUtf8ToUtf16(name);
}

// One row of the system's IPv4 TCP socket table: addresses as "AAAAAAAA:PPPP" (the address
// word and port in hexadecimal, as the table prints them), the state code, the uid the system
// gives the socket and its inode.
struct TcpRow {
  std::string local;
  std::string remote;
  std::string state;
  unsigned uid = 0;
  unsigned long inode = 0;
};

// The first row that match accepts.
template <class Match>
bool FindTcpRow(const Match& match, TcpRow& found) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, queues, timer, retransmits, timeout;
    TcpRow row;
    if (!(fields >> slot >> row.local >> row.remote >> row.state >> queues >> timer >> retransmits >>
          row.uid >> timeout >> row.inode))
      continue;
    if (match(row)) {
      found = row;
      return true;
    }
  }
  return false;
}

// The socket inode of a listening IPv4 TCP socket on port of 127.0.0.1 or 0.0.0.0, with the
// uid the system gives it.
bool FindListener(USHORT port, unsigned long& inode, unsigned& uid) {
  TcpRow row;
  const bool found = FindTcpRow(
      [port](const TcpRow& candidate) {
        if (candidate.state != "0A") return false;  // LISTEN
        const size_t colon = candidate.local.find(':');
        if (colon == std::string::npos) return false;
        const std::string address = candidate.local.substr(0, colon);
        const unsigned long listenPort = std::strtoul(candidate.local.c_str() + colon + 1, nullptr, 16);
        return listenPort == port && (address == "0100007F" || address == "00000000");
      },
      row);
  if (!found) return false;
  inode = row.inode;
  uid = row.uid;
  return true;
}

// An IPv4 socket address as the socket table prints it.
std::string TableAddress(const sockaddr_in& address) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                static_cast<unsigned>(ntohs(address.sin_port)));
  return text;
}

}  // namespace

namespace {

// A command line split as the Windows C runtime splits it: blanks end an argument outside
// quotes; 2n backslashes before a quote give n backslashes and the quote toggles quoting,
// 2n+1 give n backslashes and a literal quote; other backslashes stand for themselves.
std::vector<std::string> SplitCommandLine(const std::u16string& line) {
  std::vector<std::u16string> arguments;
  std::u16string current;
  bool inQuotes = false;
  bool any = false;
  for (size_t i = 0; i < line.size();) {
    char16_t unit = line[i];
    if (unit == u'\\') {
      size_t count = 0;
      while (i < line.size() && line[i] == u'\\') ++count, ++i;
      if (i < line.size() && line[i] == u'"') {
        current.append(count / 2, u'\\');
        if (count % 2) {
          current += u'"';
          ++i;
        }
      } else {
        current.append(count, u'\\');
      }
      any = true;
    } else if (unit == u'"') {
      inQuotes = !inQuotes;
      any = true;
      ++i;
    } else if ((unit == u' ' || unit == u'\t') && !inQuotes) {
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
      ++i;
    } else {
      current += unit;
      any = true;
      ++i;
    }
  }
  if (any) arguments.push_back(current);
  std::vector<std::string> native;
  for (const auto& argument : arguments) native.push_back(KtwUtf16ToUtf8(argument));
  return native;
}

}  // namespace

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPVOID, LPVOID, BOOL, DWORD, LPVOID,
                    LPCWSTR currentDirectory, STARTUPINFOW*, PROCESS_INFORMATION* processInformation) {
  std::vector<std::string> arguments;
  if (commandLine && *commandLine) arguments = SplitCommandLine(commandLine);
  const bool named = applicationName && *applicationName;
  if ((!named && arguments.empty()) || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string program =
      named ? NativeProgram(applicationName) : NativeProgram(KtwUtf8ToUtf16(arguments[0]).c_str());
  if (arguments.empty()) arguments.push_back(program);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // The program reads the registry from its file: what this process changed must be there.
  RegFlushKey(HKEY_CURRENT_USER);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string directory;
  if (currentDirectory && *currentDirectory) {
    directory = KtwNativePath(currentDirectory);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  }
  // The program is a process of its own: a signal to the starter's group does not reach it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = 0;
  int error = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  processInformation->hProcess = Win32RegisterHandle(new CProcessHandle);
  processInformation->hThread = Win32RegisterHandle(new CProcessHandle);
  processInformation->dwProcessId = static_cast<DWORD>(child);
  processInformation->dwThreadId = static_cast<DWORD>(child);
  // The started program is collected when it ends, so it never lingers as a zombie.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return TRUE;
}

DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* value = name ? ::getenv(name) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const size_t length = std::strlen(value);
  if (!buffer || length >= size) return static_cast<DWORD>(length + 1);
  std::memcpy(buffer, value, length + 1);
  return static_cast<DWORD>(length);
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  if (!(flags & TH32CS_SNAPPROCESS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto* snapshot = new CSnapshotHandle;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      unsigned long pid = std::strtoul(entry->d_name, &end, 10);
      if (!end || *end || pid == 0) continue;
      // A process that has ended but is not yet collected is not running any more.
      std::ifstream status("/proc/" + std::string(entry->d_name) + "/stat");
      std::string statLine;
      std::getline(status, statLine);
      size_t close = statLine.rfind(')');
      if (close != std::string::npos && close + 2 < statLine.size() && statLine[close + 2] == 'Z') continue;
      std::string program = ReadLink("/proc/" + std::string(entry->d_name) + "/exe");
      if (program.empty()) continue;
      snapshot->processes.emplace_back(static_cast<DWORD>(pid), ListedName(program));
    }
    ::closedir(proc);
  }
  return Win32RegisterHandle(snapshot);
}

static BOOL FillEntry(CSnapshotHandle* snapshot, PROCESSENTRY32W* entry) {
  if (!snapshot || !entry || snapshot->next >= snapshot->processes.size()) {
    SetLastError(18);  // ERROR_NO_MORE_FILES
    return FALSE;
  }
  const auto& [pid, name] = snapshot->processes[snapshot->next++];
  std::memset(reinterpret_cast<char*>(entry) + sizeof(DWORD), 0, sizeof *entry - sizeof(DWORD));
  entry->th32ProcessID = pid;
  entry->cntThreads = 1;
  KtwCopyWide(entry->szExeFile, 260, name);
  return TRUE;
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  CSnapshotHandle* object = Win32FindHandle<CSnapshotHandle>(snapshot);
  if (object) object->next = 0;
  return FillEntry(object, entry);
}

BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return FillEntry(Win32FindHandle<CSnapshotHandle>(snapshot), entry);
}

std::u16string KtwProgramFile(LPCWSTR programPath) {
  return KtwUtf8ToUtf16(NativeProgram(programPath));
}

BOOL KtwIsTcpListenerProgram(USHORT port, LPCWSTR programPath) {
  if (!programPath) return FALSE;
  unsigned long inode = 0;
  unsigned uid = 0;
  if (!FindListener(port, inode, uid) || uid != ::getuid() || inode == 0) return FALSE;
  const std::string expected = RealPath(NativeProgram(programPath));
  if (expected.empty()) return FALSE;
  const std::string socketLink = "socket:[" + std::to_string(inode) + "]";
  bool found = false;
  if (DIR* proc = ::opendir("/proc")) {
    while (!found) {
      dirent* entry = ::readdir(proc);
      if (!entry) break;
      char* end = nullptr;
      std::strtoul(entry->d_name, &end, 10);
      if (!end || *end) continue;
      const std::string base = "/proc/" + std::string(entry->d_name);
      struct stat owner;
      if (::stat(base.c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
      DIR* fds = ::opendir((base + "/fd").c_str());
      if (!fds) continue;
      bool holds = false;
      while (dirent* fd = ::readdir(fds)) {
        if (fd->d_name[0] == '.') continue;
        if (ReadLink(base + "/fd/" + fd->d_name) == socketLink) {
          holds = true;
          break;
        }
      }
      ::closedir(fds);
      if (!holds) continue;
      // Every process that holds the socket must run the expected program.
      found = RealPath(ReadLink(base + "/exe")) == expected;
      if (!found) break;
    }
    ::closedir(proc);
  }
  return found ? TRUE : FALSE;
}

BOOL KtwIsTcpPeerOfCallingUser(SOCKET connection) {
  sockaddr_in self = {};
  sockaddr_in peer = {};
  socklen_t selfLength = sizeof self;
  socklen_t peerLength = sizeof peer;
  if (::getsockname(connection, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
      ::getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      self.sin_family != AF_INET || peer.sin_family != AF_INET)
    return FALSE;
  // The peer's end is the row whose local address is our peer and whose remote one is us. Only
  // an established row counts: a socket its owner has closed may be shown with uid 0.
  const std::string local = TableAddress(peer);
  const std::string remote = TableAddress(self);
  TcpRow row;
  const bool found = FindTcpRow(
      [&](const TcpRow& candidate) {
        return candidate.state == "01" && candidate.local == local && candidate.remote == remote;
      },
      row);
  return found && row.uid == ::getuid() ? TRUE : FALSE;
}

BOOL KtwIsProcessOfCallingUser(DWORD processId) {
  std::ifstream status("/proc/" + std::to_string(processId) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, 4, "Uid:") != 0) continue;
    std::istringstream ids(line.substr(4));
    unsigned real = 0, effective = 0;
    return ids >> real >> effective && real == ::getuid() && effective == ::getuid() ? TRUE : FALSE;
  }
  return FALSE;
}

namespace {

int64_t MonotonicMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

bool KtwRunProgramBounded(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
                          const std::string& label, std::string& why) {
  if (args.empty()) {
    why = label + " could not be started: no program";
    return false;
  }
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  pid_t child = 0;
  const std::string& program = args.front();
  int error = program.find('/') == std::string::npos
                  ? ::posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ)
                  : ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    why = label + " could not be started: " + std::string(std::strerror(error));
    return false;
  }
  const int64_t deadline = MonotonicMs() + timeoutMs;
  // A descriptor that becomes readable when the child ends, so the wait ends with it; without
  // one (an old kernel) the wait looks again every few milliseconds.
  const int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {
      if (ended >= 0) ::close(ended);
      why = "lost the " + label + " process";
      return false;
    }
    const int64_t left = deadline - MonotonicMs();
    if (left <= 0) {
      ::kill(-child, SIGKILL);
      ::waitpid(child, &status, 0);
      if (ended >= 0) ::close(ended);
      why = label + " did not finish within " + std::to_string(timeoutMs) + " ms and was stopped";
      return false;
    }
    if (ended >= 0) {
      pollfd watch = {ended, POLLIN, 0};
      ::poll(&watch, 1, static_cast<int>(left < 1000 ? left : 1000));
    } else {
      ::usleep(2000);
    }
  }
  if (ended >= 0) ::close(ended);
  // Helpers that the program left in its group end with it.
  ::kill(-child, SIGKILL);
  if (WIFSIGNALED(status)) {
    why = label + " was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = label + " exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
  }
  return true;
}

std::string KtwPathForProgram(const std::string&, const std::string& path) {
  return path;
}

bool KtwRunsUnderWine() {
  return false;
}

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/windows/sdk_run_program.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
  return wide;
}

// One argument as the C runtime's splitting gives it back (Wine's for a Linux program too):
// quoted when it holds blanks or quotes, with the backslashes before a quote doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) line += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, L'\\');
  line += L'"';
}

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const std::string& argument : args) AppendQuoted(line, Wide(argument));
  return line;
}

using UnixFileName = char* (*)(const wchar_t* path);

UnixFileName WineUnixFileName() {
  return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
}

std::string UnixPath(UnixFileName unixName, const std::string& path) {
  char* name = unixName(Wide(path).c_str());
  if (!name) return std::string();
  std::string unixPath = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unixPath;
}

// The number a file holds, or -1 when it holds none (yet).
int ReadStatus(const std::wstring& path) {
  HANDLE file =
      ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  char text[16] = {};
  DWORD got = 0;
  const BOOL read = ::ReadFile(file, text, sizeof text - 1, &got, nullptr);
  ::CloseHandle(file);
  if (!read || got == 0 || text[0] < '0' || text[0] > '9') return -1;
  return std::atoi(text);
}

std::string Stopped(const std::string& label, int64_t timeoutMs) {
  return label + " did not finish within " + std::to_string(timeoutMs) + " ms and was stopped";
}

// Wine starts a Linux program without a process handle to wait on and without the standard
// handles it was given, so a constant shell script runs it under timeout(1), which ends the
// program's whole process group on the time-out, sends both outputs to the log and writes the
// exit status to a file beside it when the program has ended; the arguments reach the program as
// the script's positional parameters, never as script text.
bool RunUnderWine(UnixFileName unixName, const std::vector<std::string>& args, const std::string& logPath,
                  int64_t timeoutMs, const std::string& label, std::string& why) {
  const std::string statusPath = logPath + ".status";
  const std::string unixLog = UnixPath(unixName, logPath);
  const std::string unixStatus = UnixPath(unixName, statusPath);
  if (unixLog.empty() || unixStatus.empty()) {
    why = label + " could not be started: its log has no Unix path";
    return false;
  }
  const std::wstring status = Wide(statusPath);
  ::DeleteFileW(status.c_str());
  char limit[32];
  std::snprintf(limit, sizeof limit, "%lld.%03llds", static_cast<long long>(timeoutMs / 1000),
                static_cast<long long>(timeoutMs % 1000));
  std::vector<std::string> line = {"/bin/sh",
                                   "-c",
                                   "log=$1 status=$2 limit=$3; shift 3; /usr/bin/timeout -k 10 \"$limit\" "
                                   "\"$@\" </dev/null >\"$log\" 2>&1; "
                                   "echo $? >\"$status.part\" && mv -f \"$status.part\" \"$status\"",
                                   "sh",
                                   unixLog,
                                   unixStatus,
                                   limit};
  line.insert(line.end(), args.begin(), args.end());
  std::wstring commandLine = CommandLine(line);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessW(L"/bin/sh", commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &started)) {
    why = label + " could not be started: error " + std::to_string(::GetLastError());
    return false;
  }
  // Wine gives no handles for a Linux process; should a later one give them, they are closed.
  if (started.hProcess) ::CloseHandle(started.hProcess);
  if (started.hThread) ::CloseHandle(started.hThread);
  // timeout(1) ends the program at the bound and kills it ten seconds later; the wait allows
  // for that and for the shell around it.
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(timeoutMs) + 20000;
  int exitStatus = -1;
  while ((exitStatus = ReadStatus(status)) < 0) {
    if (::GetTickCount64() > deadline) {
      why = Stopped(label, timeoutMs);
      return false;
    }
    ::Sleep(20);
  }
  ::DeleteFileW(status.c_str());
  if (exitStatus == 124 || exitStatus == 137) {
    why = Stopped(label, timeoutMs);
    return false;
  }
  if (exitStatus == 126 || exitStatus == 127) {
    why = label + " could not be started: " + (exitStatus == 127 ? "no such program" : "not a program");
    return false;
  }
  if (exitStatus != 0) {
    why = label + " exited with status " + std::to_string(exitStatus);
    return false;
  }
  return true;
}

// A Windows program in a job object of its own, so that the time-out ends it with every
// process it started.
bool RunNative(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
               const std::string& label, std::string& why) {
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE log = ::CreateFileW(Wide(logPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  auto close = [&] {
    for (HANDLE handle : {log, input})
      if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (job) ::CloseHandle(job);
  };
  if (log == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE || !job) {
    why = label + " could not be started: no log or job (error " + std::to_string(::GetLastError()) + ")";
    close();
    return false;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
  std::wstring commandLine = CommandLine(args);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = log;
  startup.hStdError = log;
  PROCESS_INFORMATION started = {};
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &started)) {
    why = label + " could not be started: error " + std::to_string(::GetLastError());
    close();
    return false;
  }
  ::AssignProcessToJobObject(job, started.hProcess);
  ::ResumeThread(started.hThread);
  ::CloseHandle(started.hThread);
  const DWORD waited = ::WaitForSingleObject(started.hProcess, static_cast<DWORD>(timeoutMs));
  bool ok = waited == WAIT_OBJECT_0;
  DWORD exitCode = 0;
  if (!ok) {
    ::TerminateJobObject(job, 1);
    ::WaitForSingleObject(started.hProcess, 5000);
    why = waited == WAIT_TIMEOUT ? Stopped(label, timeoutMs) : "lost the " + label + " process";
  } else if (!::GetExitCodeProcess(started.hProcess, &exitCode) || exitCode != 0) {
    why = label + " exited with status " + std::to_string(exitCode);
    ok = false;
  }
  ::CloseHandle(started.hProcess);
  // Helpers the program left in its job end with it.
  close();
  return ok;
}

}  // namespace

namespace KtwSdk {

bool RunProgramBounded(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
                       const std::string& label, std::string& why) {
  if (args.empty() || args[0].empty()) {
    why = label + " could not be started: no program";
    return false;
  }
  if (timeoutMs <= 0 || timeoutMs >= INFINITE) timeoutMs = INFINITE - 1;
  if (args[0][0] == '/')
    if (UnixFileName unixName = WineUnixFileName())
      return RunUnderWine(unixName, args, logPath, timeoutMs, label, why);
  return RunNative(args, logPath, timeoutMs, label, why);
}

std::string PathForProgram(const std::string& program, const std::string& path) {
  if (program.empty() || program[0] != '/' || path.empty()) return path;
  UnixFileName unixName = WineUnixFileName();
  return unixName ? UnixPath(unixName, path) : path;
}

bool RunsUnderWine() {
  return WineUnixFileName() != nullptr;
}

}  // namespace KtwSdk

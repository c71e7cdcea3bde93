// Starting programs and listing processes in the Windows stand-in.
//
// Program names on Linux: a name ending in ".exe" (any case) stands for the program file of the
// same name without it ("Plugins\Server.exe" starts "Plugins/Server"); a program file without an
// extension is listed with ".exe", so the names agree both ways. On Windows the ".exe" is the
// program file. Programs start without a
// shell, with the caller's environment, standard input from /dev/null.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/winsock.h"

constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD TH32CS_SNAPPROCESS = 0x2;

struct STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts applicationName (a full path), or without one the program the command line names
// first. The command line, when given, is split into the program's arguments as the Windows C
// runtime splits it (blanks, double quotes, backslashes before quotes). hProcess and hThread are handles to
// close with CloseHandle. FALSE with ERROR_FILE_NOT_FOUND when the program cannot be started.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPVOID processAttributes,
                    LPVOID threadAttributes, BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                    LPCWSTR currentDirectory, STARTUPINFOW* startupInfo,
                    PROCESS_INFORMATION* processInformation);

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  WCHAR szExeFile[260];
};

// The process's environment variable name into buffer (size counts the terminating zero):
// the length copied, the size needed when buffer is too small, 0 when the variable is not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);

// A snapshot of the processes whose program file can be read: the calling user's, and every
// user's for root (as a Windows snapshot lists every user's); close it with CloseHandle.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);

// The program file a Windows program path names (see above), as a wide Linux path.
std::u16string KtwProgramFile(LPCWSTR programPath);

// TRUE when the TCP socket listening on port of 127.0.0.1 (or of every address) belongs to a
// process of the calling user that runs the program at programPath. The check reads the
// socket table and the listener's process as the system shows them, so a program of another
// user or another program of this user on the port is not taken for the expected one.
BOOL KtwIsTcpListenerProgram(USHORT port, LPCWSTR programPath);

// TRUE when the process runs as the calling user (its real and effective user), as a Windows
// process token's user would be compared; FALSE for another user's or an ended process.
BOOL KtwIsProcessOfCallingUser(DWORD processId);

// TRUE when the other end of the connected IPv4 TCP socket is an open socket of the calling
// user on this machine, read from the system's socket table (a TCP peer has no credentials to
// ask for). FALSE for another user's peer, a peer that has already closed, or a remote one.
BOOL KtwIsTcpPeerOfCallingUser(SOCKET connection);

// Runs a Linux program (args[0], looked up on PATH when it holds no '/') without a shell, in a
// process group of its own, standard input from /dev/null and both outputs into logPath, and
// waits at most timeoutMs for it; on the time-out the whole group is killed, and helpers it
// left in its group end with it. False with why (naming the program as `label`) when it cannot
// be started, is stopped, or does not exit with 0.
bool KtwRunProgramBounded(const std::vector<std::string>& args, const std::string& logPath, int64_t timeoutMs,
                          const std::string& label, std::string& why);

// The name the program KtwRunProgramBounded starts as `program` knows a file by: the path itself,
// except for a Linux program (a Unix path) started from Windows under Wine, which is given the
// file's Unix path. Empty when the file has no name there.
std::string KtwPathForProgram(const std::string& program, const std::string& path);

// True in a Windows process under Wine, which can start the machine's Linux programs by their
// Unix paths; false elsewhere.
bool KtwRunsUnderWine();

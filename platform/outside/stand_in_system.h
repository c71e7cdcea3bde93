// What the outside stand-ins ask of the machine they run on, the same on Linux and Windows: their
// settings (environment variables), files by UTF-8 names, random bytes, the time and the process.
// The stand-ins are the outside world, so this speaks to the system directly (POSIX here, the
// Windows API there) rather than through the add-in's platform layer. Paths are UTF-8; on Windows
// they are Windows paths (either slash), turned into UTF-16 for the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

// A stand-in's export, looked up by name. On Windows the library's .def file names what it
// exports; elsewhere the library hides everything else.
#ifdef _WIN32
#define KTW_STAND_IN_EXPORT extern "C"
#else
#define KTW_STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The environment variable as UTF-8; empty when it is unset.
std::string KtwStandInSetting(const char* name);

// The file a UTF-8 name names, for the standard streams and std::filesystem.
std::filesystem::path KtwStandInPath(const std::string& utf8);

// std::fopen by UTF-8 name.
FILE* KtwStandInOpen(const std::string& utf8, const char* mode);

// A new file for writing ("wb"), never one that is there already (nor a link's target there);
// readable by the user alone where the system has such modes. Null when it cannot be made.
FILE* KtwStandInCreateNew(const std::string& utf8);

// Makes the folder (the user's own alone where the system has such modes); true when it was
// made or is there already.
bool KtwStandInMakeFolder(const std::string& utf8);

// Makes a new folder whose name is prefix followed by random characters, as mkdtemp does; false
// when none could be made.
bool KtwStandInMakeUniqueFolder(const std::string& prefix, std::string& made);

// Takes the exclusive lock of the file (made when missing) without waiting: a handle to give
// back to KtwStandInUnlock, or -1 when another holder has it or it cannot be opened. A lock
// held by an ended process is free again.
intptr_t KtwStandInTryLock(const std::string& utf8);
void KtwStandInUnlock(intptr_t lock);

// Removes a file, or a folder with everything in it, not following links; quiet when absent.
void KtwStandInRemove(const std::string& utf8);

// Moves from over to (replacing a file there) in one step of the file system.
bool KtwStandInReplace(const std::string& from, const std::string& to);

// Fills buffer from the system's random generator; false when it cannot.
bool KtwStandInRandom(void* buffer, size_t size);

uint32_t KtwStandInProcessId();

// Microseconds of a clock that never goes back.
int64_t KtwStandInMonotonicUs();

// The local time of `when` and its offset from UTC in minutes (east positive).
bool KtwStandInLocalTime(time_t when, struct tm& local, long& offsetMinutes);

// The name a program of this machine's own kind knows the file by: the same name, except for a
// Linux program started from Windows under Wine, which is given the file's Unix path.
std::string KtwStandInToolPath(const std::string& path);

// The folder of the module (library or program) that holds the address, with its trailing
// separator; empty when it cannot be told.
std::string KtwStandInModuleFolder(const void* address);

#ifdef _WIN32
// True when the machine's spooler has the printer (Windows' own printer table).
bool KtwStandInPrinterInstalled(const std::u16string& name);
#endif

// True when this Windows process runs under Wine (always false elsewhere).
bool KtwStandInUnderWine();

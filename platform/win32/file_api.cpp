/*
 * Implements the Win32 file calls on POSIX descriptors. Wide and ANSI names are turned into native
 * paths and reach shared helpers; OpenNative registers a CWin32FileObject, and the calls that take
 * a handle look that object up and use its descriptor. Access is checked against the rights asked
 * for at opening, and POSIX errors are translated into the thread's last error. The position in
 * the file belongs to the descriptor, so reading, writing, seeking and SetEndOfFile all depend on
 * the calls made before them on that handle.
 */
#include "platform/win32/file_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/win32/code_page_api.h"
#include "platform/win32/utf16.h"

namespace {

constexpr DWORD ERROR_GEN_FAILURE_CODE = 31;

// Owns the descriptor and closes it on destruction, so code that passes one in must not close it
// afterwards.
class CWin32FileObject final : public CWin32HandleObject {
 public:
  CWin32FileObject(int fd, DWORD access, bool diskFull) : m_Fd(fd), m_Access(access), m_DiskFull(diskFull) {}
  ~CWin32FileObject() override { ::close(m_Fd); }

  int Fd() const { return m_Fd; }
  bool CanRead() const { return (m_Access & GENERIC_READ) != 0; }
  bool CanWrite() const { return (m_Access & GENERIC_WRITE) != 0; }
  bool DiskFull() const { return m_DiskFull; }

 private:
  int m_Fd;
  // The requested rights are kept because the open flags do not tell them fully: a file opened
  // with neither right still has a readable descriptor, but ReadFile refuses it.
  DWORD m_Access;
  // Decided once at opening; a later change of the environment does not affect open handles.
  bool m_DiskFull;
};

// Whether path lies in the folder of KTW_DISK_FULL_FOLDER, whose files the tests see as on a
// full disk.
bool OnFullDisk(const std::string& path) {
  const char* folder = std::getenv("KTW_DISK_FULL_FOLDER");
  if (!folder || !*folder) return false;
  std::string prefix = folder;
  // The closing slash keeps the match to whole folder names: "/tmp/full" covers "/tmp/full/a" but
  // not "/tmp/fuller/a". The comparison is textual, so links and relative paths are not resolved.
  if (prefix.back() != '/') prefix += '/';
  return path.compare(0, prefix.size(), prefix) == 0;
}

// Several errno values share one Win32 code, and those not listed become the general failure. Call
// it before anything else can change errno.
DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EBADF:
    case ETXTBSY:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ELOOP:
      // A link where a file was to be emptied (O_NOFOLLOW), or links that lead round.
      return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_GEN_FAILURE_CODE;
  }
}

// Lets a caller set the error and return in one statement, from bool functions as well.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// For "/a/b.txt" this tests "/a", and for "/b.txt" the root. A name without a slash lies in the
// current folder, which is taken to exist.
bool ParentFolderExists(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info;
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// O_CLOEXEC keeps the descriptor out of programs started later, and an open interrupted by a
// signal is tried again.
int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// ownerOnly: a file made is readable by its owner alone (0600), and an existing one opened is
// made so.
HANDLE OpenNative(const std::string& path, DWORD desiredAccess, DWORD creationDisposition,
                  bool ownerOnly = false) {
  // The mode applies only when a file is created, and the umask narrows it further: 0666 under
  // umask 022 gives 0644.
  const mode_t mode = ownerOnly ? 0600 : 0666;
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int accessFlags = O_RDONLY;
  if (desiredAccess & GENERIC_WRITE) accessFlags = (desiredAccess & GENERIC_READ) ? O_RDWR : O_WRONLY;

  int fd = -1;
  DWORD successError = ERROR_SUCCESS;
  switch (creationDisposition) {
    // O_EXCL makes the test and the creation one step, so two callers cannot both create the file.
    case CREATE_NEW:
      fd = OpenRetrying(path.c_str(), accessFlags | O_CREAT | O_EXCL, mode);
      break;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: {
      // Windows tells the caller through ERROR_ALREADY_EXISTS that the file was there before.
      fd = OpenRetrying(path.c_str(), accessFlags | O_CREAT | O_EXCL, mode);
      // The exclusive attempt has shown that the file exists, so it is opened again without
      // O_CREAT. OPEN_ALWAYS keeps the contents; CREATE_ALWAYS empties them.
      if (fd < 0 && errno == EEXIST) {
        // Emptying a file never goes through a link: it would empty the file the link names.
        const int truncate = creationDisposition == CREATE_ALWAYS ? O_TRUNC | O_NOFOLLOW : 0;
        fd = OpenRetrying(path.c_str(), accessFlags | truncate, mode);
        successError = ERROR_ALREADY_EXISTS;
      }
      break;
    }
    case OPEN_EXISTING:
      fd = OpenRetrying(path.c_str(), accessFlags, mode);
      break;
    case TRUNCATE_EXISTING:
      // As on Windows, emptying an existing file requires write access.
      if (!(desiredAccess & GENERIC_WRITE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      fd = OpenRetrying(path.c_str(), accessFlags | O_TRUNC | O_NOFOLLOW, mode);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if (fd < 0) {
    // errno is read first because the stat call in ParentFolderExists may overwrite it.
    DWORD error = ErrorFromErrno(errno);
    // Windows tells a missing folder apart from a missing file.
    if (error == ERROR_FILE_NOT_FOUND && !ParentFolderExists(path)) error = ERROR_PATH_NOT_FOUND;
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  // Linux lets a folder be opened for reading, so folders are turned away here. For ownerOnly an
  // existing file with, say, mode 0644 is set to 0600, and the open fails if that is not possible.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) ||
      (ownerOnly && (info.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const bool diskFull = (desiredAccess & GENERIC_WRITE) && OnFullDisk(path);
  // From here on the handle object owns the descriptor.
  HANDLE handle = Win32RegisterHandle(new CWin32FileObject(fd, desiredAccess, diskFull));
  // Set last, so that registering the handle cannot disturb it. A successful open may thus still
  // report ERROR_ALREADY_EXISTS.
  SetLastError(successError);
  return handle;
}

// As on Windows, a narrow path is text in the ANSI code page; false (ERROR_INVALID_NAME) when
// it does not convert.
bool AnsiPathToNative(LPCSTR path, std::string& native) {
  // The length -1 makes the count include the terminator: "ab" gives 3 units, and the string is
  // cut back to 2 after the conversion.
  const int units = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
  if (units <= 0) return Fail(ERROR_INVALID_NAME);
  std::u16string wide(static_cast<size_t>(units), u'\0');
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide.data(), units) != units) return Fail(ERROR_INVALID_NAME);
  wide.resize(static_cast<size_t>(units) - 1);
  native = KtwNativePath(wide);
  return true;
}

}  // namespace

// Sharing, security, flags and template file are ignored, so no sharing conflict is reported.
// Failure is INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/, LPVOID /*securityAttributes*/,
                   DWORD creationDisposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  if (!fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return OpenNative(KtwNativePath(fileName), desiredAccess, creationDisposition);
}

HANDLE KtwCreateOwnerOnlyFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                               DWORD creationDisposition) {
  if (!fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return OpenNative(KtwNativePath(fileName), desiredAccess, creationDisposition, true);
}

// The name goes through UTF-16 first, so both forms of the call use the same path mapping.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/, LPVOID /*securityAttributes*/,
                   DWORD creationDisposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  if (!fileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::string native;
  if (!AnsiPathToNative(fileName, native)) return INVALID_HANDLE_VALUE;
  return OpenNative(native, desiredAccess, creationDisposition);
}

namespace {

BOOL DeleteNative(const std::string& path) {
  struct stat info;
  // stat follows links, so a link to a folder is refused as well. For a link to a file, unlink
  // removes the link and leaves the file.
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  return ::unlink(path.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
}

BOOL MoveNative(const std::string& from, const std::string& to, DWORD flags) {
  // rename would replace an existing destination without asking, so its presence is tested first.
  // Other flags have no effect; a move to another file system, which rename cannot do, ends in the
  // general failure.
  if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::access(to.c_str(), F_OK) == 0)
    return Fail(ERROR_ALREADY_EXISTS);
  // rename replaces the destination in one step, so readers never see it missing.
  return ::rename(from.c_str(), to.c_str()) == 0 ? TRUE : Fail(ErrorFromErrno(errno));
}

}  // namespace

BOOL DeleteFileW(LPCWSTR fileName) {
  if (!fileName) return Fail(ERROR_PATH_NOT_FOUND);
  return DeleteNative(KtwNativePath(fileName));
}

BOOL DeleteFileA(LPCSTR fileName) {
  if (!fileName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string native;
  return AnsiPathToNative(fileName, native) ? DeleteNative(native) : FALSE;
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  if (!existingFileName || !newFileName) return Fail(ERROR_PATH_NOT_FOUND);
  return MoveNative(KtwNativePath(existingFileName), KtwNativePath(newFileName), flags);
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  if (!existingFileName || !newFileName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string from, to;
  // Both names are converted before anything is moved, so a bad second name leaves the first file
  // where it was.
  if (!AnsiPathToNative(existingFileName, from) || !AnsiPathToNative(newFileName, to)) return FALSE;
  return MoveNative(from, to, flags);
}

// Reading at the end of the file succeeds with a count of 0. On failure the count tells how many
// bytes had arrived before the error.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPVOID overlapped) {
  if (bytesRead) *bytesRead = 0;
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToRead > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (!object->CanRead()) return Fail(ERROR_ACCESS_DENIED);
  // A disk file read returns everything up to the end, so short POSIX reads are continued.
  DWORD total = 0;
  auto* out = static_cast<char*>(buffer);
  while (total < bytesToRead) {
    ssize_t got = ::read(object->Fd(), out + total, bytesToRead - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (bytesRead) *bytesRead = total;
      return Fail(errno == EIO ? ERROR_READ_FAULT : ErrorFromErrno(errno));
    }
    // End of file is no error. For a 100-byte file and a request of 4096, the first read gives
    // 100, the next gives 0, and the call returns TRUE with 100.
    if (got == 0) break;
    total += static_cast<DWORD>(got);
  }
  if (bytesRead) *bytesRead = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPVOID overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  if (overlapped || (!buffer && bytesToWrite > 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  // The simulated full disk refuses before any byte is written. A write of zero bytes still
  // succeeds.
  if (object->DiskFull() && bytesToWrite > 0) return Fail(ERROR_DISK_FULL);
  DWORD total = 0;
  const auto* in = static_cast<const char*>(buffer);
  // One write may take only part of the data, so the rest is offered again from where it stopped.
  while (total < bytesToWrite) {
    ssize_t put = ::write(object->Fd(), in + total, bytesToWrite - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten) *bytesWritten = total;
      return Fail(errno == EIO ? ERROR_WRITE_FAULT : ErrorFromErrno(errno));
    }
    // No progress without an error is reported as a full disk; continuing could loop for ever.
    if (put == 0) {
      if (bytesWritten) *bytesWritten = total;
      return Fail(ERROR_DISK_FULL);
    }
    total += static_cast<DWORD>(put);
  }
  if (bytesWritten) *bytesWritten = total;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Moving by 0 from FILE_CURRENT just reports the position. Going past the end is allowed and does
// not lengthen the file by itself.
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, LARGE_INTEGER* newFilePointer,
                      DWORD moveMethod) {
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN:
      whence = SEEK_SET;
      break;
    case FILE_CURRENT:
      whence = SEEK_CUR;
      break;
    case FILE_END:
      whence = SEEK_END;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  off_t result = ::lseek(object->Fd(), static_cast<off_t>(distanceToMove.QuadPart), whence);
  // With whence already checked, EINVAL here means a target before the start of the file.
  if (result < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ErrorFromErrno(errno));
  if (newFilePointer) newFilePointer->QuadPart = result;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  if (!fileSize) return Fail(ERROR_INVALID_PARAMETER);
  struct stat info;
  // The size is asked from the descriptor, so the position stays where it is and no read right is
  // needed.
  if (::fstat(object->Fd(), &info) != 0) return Fail(ErrorFromErrno(errno));
  fileSize->QuadPart = info.st_size;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  // As on Windows, only a handle opened for writing can be flushed.
  if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  // fsync waits until the data has been handed to the storage device, so this can be slow.
  if (::fsync(object->Fd()) != 0) return Fail(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Cuts or extends the file to the current position, so callers seek first. In a 100-byte file,
// position 10 leaves 10 bytes, and position 200 adds 100 zero bytes.
BOOL SetEndOfFile(HANDLE file) {
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  if (!object->CanWrite()) return Fail(ERROR_ACCESS_DENIED);
  off_t position = ::lseek(object->Fd(), 0, SEEK_CUR);
  if (position < 0) return Fail(ErrorFromErrno(errno));
  int result;
  do {
    result = ::ftruncate(object->Fd(), position);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return Fail(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

constexpr long long kUnixEpochTicks = 116444736000000000LL;  // 1970-01-01 in 100 ns since 1601

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
long long TicksOf(const FILETIME& time) {
  return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

timespec TimespecOf(const FILETIME* time) {
  timespec stamp{};
  if (!time) {
    // A null time tells futimens to leave that stamp unchanged.
    stamp.tv_nsec = UTIME_OMIT;
    return stamp;
  }
  long long since = TicksOf(*time) - kUnixEpochTicks;
  long long seconds = since / 10000000;
  long long rest = since % 10000000;
  // Division rounds towards zero, but tv_nsec must not be negative. One tick before 1970 gives
  // seconds 0 and rest -1, corrected to seconds -1 and rest 9999999, that is 999999900 ns.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  stamp.tv_sec = static_cast<time_t>(seconds);
  stamp.tv_nsec = static_cast<long>(rest * 100);
  return stamp;
}

}  // namespace

BOOL SetFileTime(HANDLE file, const FILETIME* /*creationTime*/, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
  CWin32FileObject* object = Win32FindHandle<CWin32FileObject>(file);
  if (!object) return FALSE;
  // futimens expects the access time first, then the modification time. It has no place for a
  // creation time, so that argument is ignored.
  timespec times[2] = {TimespecOf(lastAccessTime), TimespecOf(lastWriteTime)};
  if (::futimens(object->Fd(), times) != 0) return Fail(ErrorFromErrno(errno));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Finds the zone offset in force at the given time and adds it to the ticks. For a clock two hours
// ahead of UTC, 12:00 becomes 10:00, a shift of -7200 seconds.
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (!localFileTime || !fileTime) return Fail(ERROR_INVALID_PARAMETER);
  long long ticks = TicksOf(*localFileTime);
  long long seconds = (ticks - kUnixEpochTicks) / 10000000;
  // Read the local clock face as a broken-down time and let mktime find its UTC instant.
  time_t face = static_cast<time_t>(seconds);
  tm broken{};
  gmtime_r(&face, &broken);
  // A negative value makes mktime work out whether summer time applied on that date.
  broken.tm_isdst = -1;
  time_t utc = ::mktime(&broken);
  // When mktime cannot convert the time, it is passed on unchanged and the call still succeeds.
  if (utc == static_cast<time_t>(-1)) {
    *fileTime = *localFileTime;
  } else {
    // Only the difference in whole seconds is added, so the fraction of a second in the original
    // ticks is kept.
    long long result = ticks + (static_cast<long long>(utc) - static_cast<long long>(face)) * 10000000;
    fileTime->dwLowDateTime = static_cast<DWORD>(result & 0xFFFFFFFFu);
    fileTime->dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(result) >> 32);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

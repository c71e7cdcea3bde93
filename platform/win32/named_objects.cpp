#include "platform/win32/named_objects.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win32/utf16.h"

namespace {

constexpr uint32_t kMagic = 0x4B54574Fu;  // "KTWO"

std::mutex& ProcessLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Said once per process and folder: every object call would find the same folder.
void ReportUnsafeFolder(const std::string& folder, const char* why) {
  static std::mutex* lock = new std::mutex;
  static std::string* reported = new std::string;
  std::lock_guard<std::mutex> guard(*lock);
  if (*reported == folder) return;
  *reported = folder;
  std::fprintf(stderr,
               "named objects: the folder %s is not used: %s; no named event, mutex or mapping can be made\n",
               folder.c_str(), why);
}

// The folder must be a real folder of this user that no one else may enter: another user's
// folder, or a link planted in a shared place, would let others see, forge or remove this
// user's objects. A folder of this user that others may enter is closed to them first.
bool UsableFolder(const std::string& folder) {
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
      ReportUnsafeFolder(folder, std::strerror(errno));
      return false;
    }
    if (::lstat(folder.c_str(), &info) != 0) {
      ReportUnsafeFolder(folder, std::strerror(errno));
      return false;
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    ReportUnsafeFolder(folder, "it is not a folder");
    return false;
  }
  if (info.st_uid != ::getuid()) {
    ReportUnsafeFolder(folder,
                       ("it belongs to uid " + std::to_string(info.st_uid) + ", not to this user").c_str());
    return false;
  }
  if ((info.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
    ReportUnsafeFolder(folder, "its mode cannot be made 0700");
    return false;
  }
  return true;
}

// Named after the name's characters where they are plain, so the folder can be read by eye;
// long names are hashed (the header keeps the full name, so a collision is detected).
std::string FileNameFor(std::u16string_view name) {
  std::string out = "obj-";
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : KtwUtf16ToUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
        c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (out.size() <= 200) return out;
  uint64_t hash = 1469598103934665603ull;
  for (char16_t unit : name) {
    hash = (hash ^ (unit & 0xFF)) * 1099511628211ull;
    hash = (hash ^ (unit >> 8)) * 1099511628211ull;
  }
  std::string hashed = "obj#";
  for (int shift = 60; shift >= 0; shift -= 4) hashed += kHex[(hash >> shift) & 15];
  return hashed;
}

class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) : guard_(ProcessLock()) {
    fd_ = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

bool MapWhole(int fd, KtwNamedObject& object) {
  struct stat info;
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(KTW_OBJECT_HEADER_PAGE)) return false;
  void* base = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) return false;
  object.fd = fd;
  object.base = base;
  object.length = static_cast<size_t>(info.st_size);
  return true;
}

}  // namespace

std::string KtwNamedObjectsFolder() {
  std::string folder;
  const char* configured = std::getenv("KTW_NAMED_OBJECTS_DIR");
  if (configured && *configured) {
    folder = configured;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    folder = (runtime && *runtime) ? std::string(runtime) + "/ktw-objects"
                                   : "/tmp/ktw-objects-" + std::to_string(::getuid());
  }
  return UsableFolder(folder) ? folder : std::string();
}

KtwNamedResult KtwOpenNamedObject(std::u16string_view name, uint32_t kind, bool create, uint64_t dataSize,
                                  KtwNamedObject& object) {
  object = KtwNamedObject();
  for (std::u16string_view prefix : {std::u16string_view(u"Local\\"), std::u16string_view(u"Global\\")}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.size() > 260 || name.find(u'\\') != std::u16string_view::npos)
    return KtwNamedResult::kBadName;
  const std::string folder = KtwNamedObjectsFolder();
  if (folder.empty()) return KtwNamedResult::kFailed;
  FolderLock lock(folder);
  if (!lock.ok()) return KtwNamedResult::kFailed;

  const std::string path = folder + "/" + FileNameFor(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return KtwNamedResult::kFailed;
  // A file another user left while the folder was open to them is not this user's object.
  struct stat owner;
  if (::fstat(fd, &owner) != 0 || !S_ISREG(owner.st_mode) || owner.st_uid != ::getuid()) {
    ::close(fd);
    return KtwNamedResult::kFailed;
  }

  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: the object does not exist (any content is left over from a dead holder).
    if (!create) {
      ::unlink(path.c_str());
      ::close(fd);
      return KtwNamedResult::kNotFound;
    }
    const off_t length = static_cast<off_t>(KTW_OBJECT_HEADER_PAGE + dataSize);
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, length) != 0 || !MapWhole(fd, object)) {
      ::close(fd);
      object = KtwNamedObject();
      return KtwNamedResult::kFailed;
    }
    auto* header = static_cast<KtwObjectHeader*>(object.base);
    std::memset(header, 0, sizeof *header);
    header->kind = kind;
    header->dataSize = dataSize;
    header->nameLength = static_cast<uint32_t>(name.size());
    std::memcpy(header->name, name.data(), name.size() * sizeof(char16_t));
    header->magic = kMagic;
    ::flock(fd, LOCK_SH);
    object.path = path;
    return KtwNamedResult::kCreated;
  }
  // Held by someone: a live object.
  if (::flock(fd, LOCK_SH) != 0 || !MapWhole(fd, object)) {
    ::close(fd);
    object = KtwNamedObject();
    return KtwNamedResult::kFailed;
  }
  const auto* header = static_cast<const KtwObjectHeader*>(object.base);
  const bool sameName = header->nameLength == name.size() &&
                        std::memcmp(header->name, name.data(), name.size() * sizeof(char16_t)) == 0;
  if (header->magic != kMagic || !sameName || header->kind != kind ||
      object.length < KTW_OBJECT_HEADER_PAGE + header->dataSize) {
    // Others hold it, so it stays; only this descriptor goes.
    ::munmap(object.base, object.length);
    ::close(fd);
    object = KtwNamedObject();
    return KtwNamedResult::kWrongKind;
  }
  object.path = path;
  return KtwNamedResult::kOpened;
}

void KtwCloseNamedObject(KtwNamedObject& object) {
  if (object.fd < 0) return;
  if (object.base) ::munmap(object.base, object.length);
  const std::string folder = object.path.substr(0, object.path.rfind('/'));
  {
    FolderLock lock(folder);
    // The last holder removes the file, unless it was already replaced by a new object.
    struct stat held, named;
    if (::flock(object.fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(object.fd, &held) == 0 &&
        ::stat(object.path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev)
      ::unlink(object.path.c_str());
  }
  ::close(object.fd);
  object = KtwNamedObject();
}

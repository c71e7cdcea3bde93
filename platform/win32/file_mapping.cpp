/*
 * Implements shared memory with descriptors and mmap. Creating or opening a mapping gives a handle
 * to a MappingObject, which owns either a named object or an anonymous descriptor. MapViewOfFile
 * turns that into an address and records it in one process-wide table, along with the view's own
 * hold on the memory, so the view outlives the handle it came from. UnmapViewOfFile looks the
 * address up there and releases what the entry holds. ViewLock guards the table.
 */
#include "platform/win32/file_mapping.h"

#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/win32/named_objects.h"

namespace {

constexpr uint64_t kGranularity = 65536;

class MappingObject : public CWin32HandleObject {
 public:
  ~MappingObject() override {
    if (named.fd >= 0) KtwCloseNamedObject(named);
    if (anonymousFd >= 0) ::close(anonymousFd);
  }
  std::u16string name;   // empty for an unnamed mapping
  KtwNamedObject named;  // the named object, or
  int anonymousFd = -1;  // the memory of an unnamed one
  uint64_t size = 0;
  // Stays 0 for an unnamed mapping. A named one starts with a header, so a caller's offset 0 must
  // land behind it.
  uint64_t dataOffset = 0;  // where the bytes start in the file
  bool writable = true;
};

// Has no destructor of its own: code that takes an entry out of the table, or fails before adding
// one, must close what it holds.
struct View {
  size_t length = 0;
  KtwNamedObject holder;  // keeps a named mapping alive while its view is
  int fd = -1;            // keeps an unnamed mapping's memory (closed with the view)
};

// Allocated once and not deleted, like the table below, so both stay usable while static objects
// are destroyed at exit.
std::mutex& ViewLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

std::map<uintptr_t, View>& Views() {
  static auto* views = new std::map<uintptr_t, View>;
  return *views;
}

// The last error is set on success too, because that is how a caller of CreateFileMappingW tells a
// new mapping from one that was already there. It is set last so that the registration cannot
// overwrite it.
HANDLE Wrap(MappingObject* mapping, bool existed) {
  HANDLE handle = Win32RegisterHandle(mapping);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

DWORD ErrorFor(KtwNamedResult result) {
  switch (result) {
    case KtwNamedResult::kNotFound:
      return ERROR_FILE_NOT_FOUND;
    case KtwNamedResult::kWrongKind:
      return ERROR_INVALID_HANDLE;
    case KtwNamedResult::kBadName:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

// Opens (or creates) a named mapping; null with the last error set.
MappingObject* OpenNamed(LPCWSTR name, bool create, uint64_t size, bool writable, bool& existed) {
  auto* mapping = new MappingObject;
  mapping->name = name;
  mapping->writable = writable;
  const KtwNamedResult result =
      KtwOpenNamedObject(mapping->name, KTW_OBJECT_MAPPING, create, size, mapping->named);
  if (result != KtwNamedResult::kCreated && result != KtwNamedResult::kOpened) {
    delete mapping;
    SetLastError(ErrorFor(result));
    return nullptr;
  }
  existed = result == KtwNamedResult::kOpened;
  // The size is taken from the object's header, not from the argument: asking for 8192 bytes of an
  // existing 4096-byte mapping gives 4096.
  mapping->size = static_cast<const KtwObjectHeader*>(mapping->named.base)->dataSize;
  mapping->dataOffset = KTW_OBJECT_HEADER_PAGE;
  return mapping;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, LPVOID, DWORD protect, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // A high part of 1 and a low part of 0 ask for 4 GiB.
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0 || (protect & 0xFF) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only the low byte of protect counts, and every non-zero value but PAGE_READONLY makes the
  // mapping writable.
  const bool writable = (protect & 0xFF) != PAGE_READONLY;
  if (name && *name) {
    bool existed = false;
    MappingObject* mapping = OpenNamed(name, true, size, writable, existed);
    return mapping ? Wrap(mapping, existed) : nullptr;
  }
  const int fd = ::memfd_create("ktw-mapping", MFD_CLOEXEC);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (fd >= 0) ::close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* mapping = new MappingObject;
  mapping->anonymousFd = fd;
  mapping->size = size;
  mapping->writable = writable;
  return Wrap(mapping, false);
}

HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  MappingObject* mapping = OpenNamed(name, false, 0, (desiredAccess & FILE_MAP_WRITE) != 0, existed);
  // Finding the mapping is the normal outcome here, so success is reported without
  // ERROR_ALREADY_EXISTS.
  return mapping ? Wrap(mapping, false) : nullptr;
}

LPVOID MapViewOfFile(HANDLE handle, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap) {
  auto* mapping = Win32FindHandle<MappingObject>(handle);
  if (!mapping) return nullptr;
  const bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (write && !mapping->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  if (offset % kGranularity) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The offset is tested first so that the subtraction cannot wrap. With a size of 100000 and an
  // offset of 65536, 34464 bytes are left and a request for 40000 is refused.
  if (offset >= mapping->size || bytesToMap > mapping->size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const size_t length = bytesToMap ? bytesToMap : static_cast<size_t>(mapping->size - offset);
  View view;
  view.length = length;
  int fd = mapping->anonymousFd;
  // A named object is opened a second time for the view, so closing the mapping handle does not
  // end the object under it.
  if (!mapping->name.empty()) {
    if (KtwOpenNamedObject(mapping->name, KTW_OBJECT_MAPPING, false, 0, view.holder) !=
        KtwNamedResult::kOpened) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    fd = view.holder.fd;
  } else {
    view.fd = ::dup(fd);
  }
  void* base = ::mmap(nullptr, length, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, fd,
                      static_cast<off_t>(mapping->dataOffset + offset));
  if (base == MAP_FAILED) {
    if (view.holder.fd >= 0) KtwCloseNamedObject(view.holder);
    if (view.fd >= 0) ::close(view.fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(ViewLock());
  Views()[reinterpret_cast<uintptr_t>(base)] = view;
  return base;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  View view;
  {
    std::lock_guard<std::mutex> guard(ViewLock());
    auto it = Views().find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    view = it->second;
    // The entry goes before the memory is unmapped. In the other order another thread could map a
    // new view at the freed address and have its entry erased.
    Views().erase(it);
  }
  ::munmap(const_cast<void*>(baseAddress), view.length);
  if (view.holder.fd >= 0) KtwCloseNamedObject(view.holder);
  if (view.fd >= 0) ::close(view.fd);
  return TRUE;
}

// The lookup needs the exact start address; a pointer into the middle of a view gives 0.
SIZE_T KtwMappedViewSize(LPCVOID baseAddress) {
  std::lock_guard<std::mutex> guard(ViewLock());
  auto it = Views().find(reinterpret_cast<uintptr_t>(baseAddress));
  return it == Views().end() ? 0 : it->second.length;
}

// Named kernel objects (events, mutexes, file mappings) shared between processes.
//
// Each named object is a file in one folder: KTW_NAMED_OBJECTS_DIR, or by default
// "$XDG_RUNTIME_DIR/ktw-objects" (falling back to "/tmp/ktw-objects-<uid>"); the folder is made
// with mode 0700 and must be a folder of the user (its mode is made 0700 when it is wider);
// another user's folder or a link is refused with a message on the standard error, and then no
// object can be made. Object files must belong to the user too. The file's first page holds the object's
// state (KtwObjectHeader), a file mapping's bytes follow it. Every open handle holds a shared flock on its
// own descriptor, so an object lives exactly as long as some process holds a handle to it, as on Windows: a
// file that nobody holds any more (its last holder closed it or died) counts as absent and is reused.
// Creation, opening and closing are serialised by an exclusive flock on the folder's ".lock".
//
// Names are case-sensitive, as Windows object names are; the "Local\" and "Global\" prefixes
// name the same single namespace here. Handles are not inherited across fork: a child opens the
// object by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

constexpr uint32_t KTW_OBJECT_EVENT = 1;
constexpr uint32_t KTW_OBJECT_MUTEX = 2;
constexpr uint32_t KTW_OBJECT_MAPPING = 3;

// State of one synchronisation object, shared by every handle and process that has it open.
// Waiters sleep on sequence (a futex word), which changes whenever the object may have become
// signaled.
struct KtwObjectHeader {
  uint32_t magic;
  uint32_t kind;
  uint32_t sequence;
  uint32_t state;        // event: 1 signaled; mutex: id of the owning thread, 0 when free
  uint32_t manualReset;  // event only
  uint32_t recursion;    // mutex only: acquisitions by the owner
  uint64_t dataSize;     // mapping only: bytes after the header page
  uint32_t nameLength;   // UTF-16 units of the name below
  char16_t name[260];
};

constexpr size_t KTW_OBJECT_HEADER_PAGE = 4096;

struct KtwNamedObject {
  int fd = -1;
  void* base = nullptr;  // the mapped file: the header page, then the data
  size_t length = 0;
  std::string path;
};

enum class KtwNamedResult { kCreated, kOpened, kWrongKind, kNotFound, kBadName, kFailed };

// Opens the object, or creates it when create is set and it does not exist (a new header of
// the given kind, zero state, dataSize bytes of zeroed data). An existing object keeps its
// state and size. On kCreated and kOpened, object is filled and must be closed with
// KtwCloseNamedObject.
KtwNamedResult KtwOpenNamedObject(std::u16string_view name, uint32_t kind, bool create, uint64_t dataSize,
                                  KtwNamedObject& object);
void KtwCloseNamedObject(KtwNamedObject& object);

// The folder the objects live in (created when missing); empty when it cannot be used.
std::string KtwNamedObjectsFolder();

// What tells a file's contents apart between two looks at its path without reading it: the
// device, inode, size and modification time. A file replaced or rewritten in place changes at
// least one of them, so a cache of a file's contents keeps its identity and reads again when
// the identity differs.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

struct KtwFileIdentity {
  bool present = false;  // false when the path names no file (or cannot be looked at)
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};
  bool operator==(const KtwFileIdentity& o) const {
    return present == o.present && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
  }
};

inline KtwFileIdentity KtwFileIdentityOf(const std::string& path) {
  KtwFileIdentity id;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    id.present = true;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modified = info.st_mtim;
  }
  return id;
}

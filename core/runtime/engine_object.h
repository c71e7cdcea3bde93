// The two small engine types many engine classes rest on: the heap-object base, whose objects
// live in the engine's memory manager, and the pause interface of progressive work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory_manager.h"

// Objects of the engine are created with new and destroyed with delete, both going through the
// memory manager. The allocation is quiet-failing and noexcept, so a failed new yields null
// instead of throwing; callers test the result.
class CQV_Object {
 public:
  static void* operator new(size_t size) noexcept { return CoreMemAlloc(size, 0); }
  static void operator delete(void* pointer) noexcept { CoreMemFree(pointer, 0); }
};

// Supplied by callers of progressive decoding: asked between steps whether to stop for now.
class IQV_PauseMonitor {
 public:
  virtual int32_t ShouldPauseNow() = 0;

 protected:
  ~IQV_PauseMonitor() = default;
};

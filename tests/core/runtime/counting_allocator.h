// An IQV_MemoryAllocator for tests: counts live blocks and can refuse chosen allocations, so
// the containers' failure paths and their use of the given allocator can be observed.
#pragma once

#include <cstdlib>

#include "core/runtime/memory_manager.h"

struct CountingAllocator {
  IQV_MemoryAllocator iface;
  int live = 0;         // blocks handed out and not yet freed
  int allocations = 0;  // successful Alloc and Realloc calls
  int failAt = -1;      // the allocation number (counting every request from 0) to refuse
  int requests = 0;

  CountingAllocator() {
    iface.AllocDebug = [](IQV_MemoryAllocator* self, size_t size, const char*, int32_t) {
      return self->Alloc(self, size);
    };
    iface.Alloc = [](IQV_MemoryAllocator* self, size_t size) -> void* {
      CountingAllocator* me = From(self);
      if (me->requests++ == me->failAt) return nullptr;
      void* p = std::malloc(size ? size : 1);
      if (p) {
        ++me->live;
        ++me->allocations;
      }
      return p;
    };
    iface.ReallocDebug = [](IQV_MemoryAllocator* self, void* pointer, size_t size, const char*, int32_t) {
      return self->Realloc(self, pointer, size);
    };
    iface.Realloc = [](IQV_MemoryAllocator* self, void* pointer, size_t size) -> void* {
      CountingAllocator* me = From(self);
      if (me->requests++ == me->failAt) return nullptr;
      void* p = std::realloc(pointer, size ? size : 1);
      if (p) {
        if (!pointer) ++me->live;
        ++me->allocations;
      }
      return p;
    };
    iface.Free = [](IQV_MemoryAllocator* self, void* pointer) {
      if (!pointer) return;
      --From(self)->live;
      std::free(pointer);
    };
    iface.manager = nullptr;
  }
  CountingAllocator(const CountingAllocator&) = delete;
  CountingAllocator& operator=(const CountingAllocator&) = delete;

  IQV_MemoryAllocator* get() { return &iface; }
  static CountingAllocator* From(IQV_MemoryAllocator* self) {
    return reinterpret_cast<CountingAllocator*>(self);
  }
};

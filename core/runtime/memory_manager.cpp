/*
 * Routes allocations through one process-wide manager whose default heap table ends in malloc,
 * realloc and free. A CoreMem allocation goes to a Manager function, which calls the heap table,
 * then the optional hooks, then Finish, which reports a null result unless the quiet flag is set.
 * The allocator embedded in the manager leads back to the same Manager functions, so its users and
 * direct callers share one heap, one set of hooks and one handler. The byte helpers at the end
 * work without the manager.
 */
#include "core/runtime/memory_manager.h"

#include <cstdlib>
#include <cstring>

namespace {

void* HeapAlloc(CQV_HeapFunctions*, uint64_t size, uint32_t) {
  return std::malloc(size);
}
void* HeapAllocDebug(CQV_HeapFunctions*, uint64_t size, uint32_t, const char*, int32_t) {
  return std::malloc(size);
}
void* HeapRealloc(CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t) {
  return std::realloc(pointer, size);
}
void* HeapReallocDebug(CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t, const char*, int32_t) {
  return std::realloc(pointer, size);
}
void HeapFree(CQV_HeapFunctions*, void* pointer, uint32_t) {
  std::free(pointer);
}

// The allocator interface carries no flags, so these adapters pass 0, and a failure reaches the
// out-of-memory handler as well as returning null.
void* AllocatorAllocDebug(IQV_MemoryAllocator* self, size_t size, const char* file, int32_t line) {
  return ManagerAllocDebug(self->manager, size, 0, file, line);
}
void* AllocatorAlloc(IQV_MemoryAllocator* self, size_t size) {
  return ManagerAlloc(self->manager, size, 0);
}
void* AllocatorReallocDebug(IQV_MemoryAllocator* self, void* pointer, size_t size, const char* file,
                            int32_t line) {
  return ManagerReallocDebug(self->manager, pointer, size, 0, file, line);
}
void* AllocatorRealloc(IQV_MemoryAllocator* self, void* pointer, size_t size) {
  return ManagerRealloc(self->manager, pointer, size, 0);
}
void AllocatorFree(IQV_MemoryAllocator* self, void* pointer) {
  ManagerFree(self->manager, pointer, 0);
}

// Filled by position: the nulls stand for the reserved slots and userValue, so HeapFree must stay
// seventh.
CQV_HeapFunctions g_defaultHeap = {HeapAlloc, HeapAllocDebug, HeapRealloc, HeapReallocDebug, nullptr,
                                   nullptr,   HeapFree,       nullptr,     nullptr,          nullptr};

// Constant-initialised, so it is ready before any static constructor of the engine runs.
CQV_MemoryManager g_manager = {
    &g_defaultHeap,
    nullptr,
    nullptr,
    nullptr,
    {AllocatorAllocDebug, AllocatorAlloc, AllocatorReallocDebug, AllocatorRealloc, AllocatorFree, &g_manager},
};

CQV_MemoryManager* const g_managerPointer = &g_manager;

// The handler is only notified: the request is not retried, and the caller still gets null if the
// handler returns.
void* Finish(CQV_MemoryManager* manager, void* result, uint32_t flags) {
  if (!result && !(flags & kCoreMemQuietFailure)) ReportOutOfMemory(manager);
  return result;
}

bool Aligned4(const void* p) {
  return (reinterpret_cast<uintptr_t>(p) & 3) == 0;
}

}  // namespace

void* ManagerAlloc(CQV_MemoryManager* manager, uint64_t size, uint32_t flags) {
  void* result = manager->heapFunctions->Alloc(manager->heapFunctions, size, flags);
  if (manager->hooks) manager->hooks->AfterAlloc(manager, result, size, flags);
  return Finish(manager, result, flags);
}

void* ManagerAllocDebug(CQV_MemoryManager* manager, uint64_t size, uint32_t flags, const char* file,
                        int32_t line) {
  void* result = manager->heapFunctions->AllocDebug(manager->heapFunctions, size, flags, file, line);
  if (manager->hooks) manager->hooks->AfterAllocDebug(manager, result, size, flags, file, line);
  return Finish(manager, result, flags);
}

void* ManagerRealloc(CQV_MemoryManager* manager, void* pointer, uint64_t size, uint32_t flags) {
  void* result = manager->heapFunctions->Realloc(manager->heapFunctions, pointer, size, flags);
  // The hook may use the old address only as a value, because a successful realloc may already
  // have released that block.
  if (manager->hooks) manager->hooks->AfterRealloc(manager, pointer, result, size, flags);
  return Finish(manager, result, flags);
}

void* ManagerReallocDebug(CQV_MemoryManager* manager, void* pointer, uint64_t size, uint32_t flags,
                          const char* file, int32_t line) {
  void* result =
      manager->heapFunctions->ReallocDebug(manager->heapFunctions, pointer, size, flags, file, line);
  if (manager->hooks) manager->hooks->AfterReallocDebug(manager, pointer, result, size, flags, file, line);
  return Finish(manager, result, flags);
}

void ManagerFree(CQV_MemoryManager* manager, void* pointer, uint32_t flags) {
  if (!pointer) return;
  // Runs before the heap call, while the block is still allocated.
  if (manager->hooks) manager->hooks->BeforeFree(manager, pointer, flags);
  manager->heapFunctions->Free(manager->heapFunctions, pointer, flags);
}

void ReportOutOfMemory(CQV_MemoryManager* manager) {
  if (manager->outOfMemoryHandler) manager->outOfMemoryHandler(manager, manager->handlerValue);
}

CQV_MemoryManager* CoreMemGetManager() {
  return g_managerPointer;
}

void* CoreMemAlloc(uint64_t size, uint32_t flags) {
  return ManagerAlloc(g_managerPointer, size, flags);
}

bool CheckedProduct(uint64_t count, uint64_t unit, uint32_t flags) {
  if (count == 0 || unit == 0) return false;
  // Dividing first keeps the product from overflowing: for a unit of 8 the largest accepted count
  // is 0x0FFFFFFFFFFFFFFF.
  if (UINT64_C(0x7FFFFFFFFFFFFFFF) / unit >= count) return true;
  if (!(flags & kCoreMemQuietFailure)) ReportOutOfMemory(g_managerPointer);
  return false;
}

void* CoreMemAllocArray(uint64_t count, uint64_t unit, uint32_t flags) {
  if (!CheckedProduct(count, unit, flags)) return nullptr;
  return ManagerAlloc(g_managerPointer, count * unit, flags);
}

void* CoreMemRealloc(void* pointer, uint64_t size, uint32_t flags) {
  // Null means a first allocation, so the hooks see AfterAlloc instead of AfterRealloc.
  if (!pointer) return CoreMemAlloc(size, flags);
  return ManagerRealloc(g_managerPointer, pointer, size, flags);
}

void* CoreMemReallocArray(void* pointer, uint64_t count, uint64_t unit, uint32_t flags) {
  if (!pointer) return CoreMemAllocArray(count, unit, flags);
  // A refused size, zero included, returns null without touching the old block, which the caller
  // still has to free.
  if (!CheckedProduct(count, unit, flags)) return nullptr;
  return ManagerRealloc(g_managerPointer, pointer, count * unit, flags);
}

void CoreMemFree(void* pointer, uint32_t flags) {
  ManagerFree(g_managerPointer, pointer, flags);
}

// Pass the allocator that supplied the block, null included, so that the block returns to the heap
// it came from.
void CoreMemFreeWith(void* pointer, IQV_MemoryAllocator* allocator) {
  if (allocator)
    allocator->Free(allocator, pointer);
  else
    CoreMemFree(pointer, 0);
}

// The word-wise copies the engine relies on are what memcpy and memmove already do, with the
// same results for every range the contracts allow.
void* CoreMemCopy(void* destination, const void* source, size_t count) {
  // The test matters because memcpy requires valid pointers even for zero bytes.
  if (count) std::memcpy(destination, source, count);
  return destination;
}

// Orders by the first differing byte taken as signed, so 0x80 against 0x7F gives -128 - 127 =
// -255, the reverse of memcmp's order. Whole words are tested only for equality, which keeps the
// result independent of the machine's byte order.
int CoreMemCompare(const void* a, const void* b, size_t count) {
  auto* pa = static_cast<const uint8_t*>(a);
  auto* pb = static_cast<const uint8_t*>(b);
  if (Aligned4(pa) && Aligned4(pb)) {
    while (count >= 4) {
      uint32_t wa, wb;
      std::memcpy(&wa, pa, 4);
      std::memcpy(&wb, pb, 4);
      if (wa != wb) break;  // the byte loop below finds the first difference
      pa += 4;
      pb += 4;
      count -= 4;
    }
  }
  for (; count; --count, ++pa, ++pb) {
    if (*pa != *pb) return static_cast<int8_t>(*pa) - static_cast<int8_t>(*pb);
  }
  return 0;
}

// Bytes before the first 4-byte boundary and after the last whole word get just the pattern's low
// byte. With pattern 0x01020304, a start one byte short of a boundary and a count of 6, that is
// 0x04, one full word, then 0x04.
void* CoreMemFill32(void* destination, uint32_t pattern, size_t count) {
  auto* d = static_cast<uint8_t*>(destination);
  const uint8_t low = static_cast<uint8_t>(pattern);
  while (count && !Aligned4(d)) {
    *d++ = low;
    --count;
  }
  for (; count >= 4; count -= 4, d += 4) std::memcpy(d, &pattern, 4);
  while (count--) *d++ = low;
  return destination;
}

void* CoreMemSet(void* destination, uint8_t value, size_t count) {
  // Repeats the byte in all four positions, 0xAB becoming 0xABABABAB, so the head, words and tail
  // of the fill agree.
  return CoreMemFill32(destination, value * 0x01010101u, count);
}

void* CoreMemMove(void* destination, const void* source, size_t count) {
  if (count) std::memmove(destination, source, count);
  return destination;
}

// The engine's one memory manager. Every allocation of the PDF engine goes through it, so a
// failure can be reported quietly (flags bit 0) or through the out-of-memory handler, and
// element counts are overflow-checked before the heap is asked.
#pragma once

#include <cstddef>
#include <cstdint>

struct CQV_MemoryManager;
struct CQV_HeapFunctions;

// Bit 0 of every flags word: the caller handles a failure itself.
constexpr uint32_t kCoreMemQuietFailure = 1;

struct CQV_HeapFunctions {
  void* (*Alloc)(CQV_HeapFunctions* table, uint64_t size, uint32_t flags);
  void* (*AllocDebug)(CQV_HeapFunctions* table, uint64_t size, uint32_t flags, const char* file,
                      int32_t line);
  void* (*Realloc)(CQV_HeapFunctions* table, void* pointer, uint64_t size, uint32_t flags);
  void* (*ReallocDebug)(CQV_HeapFunctions* table, void* pointer, uint64_t size, uint32_t flags,
                        const char* file, int32_t line);
  void* reserved5;
  void* reserved6;
  void (*Free)(CQV_HeapFunctions* table, void* pointer, uint32_t flags);
  void* reserved8;
  void* reserved9;
  void* userValue;
};

struct CQV_MemoryHooks {
  void (*AfterAlloc)(CQV_MemoryManager* manager, void* result, uint64_t size, uint32_t flags);
  void (*AfterAllocDebug)(CQV_MemoryManager* manager, void* result, uint64_t size, uint32_t flags,
                          const char* file, int32_t line);
  void (*AfterRealloc)(CQV_MemoryManager* manager, void* oldPointer, void* result, uint64_t size,
                       uint32_t flags);
  void (*AfterReallocDebug)(CQV_MemoryManager* manager, void* oldPointer, void* result, uint64_t size,
                            uint32_t flags, const char* file, int32_t line);
  void (*BeforeFree)(CQV_MemoryManager* manager, void* pointer, uint32_t flags);
};

// The allocator interface containers accept; null everywhere means the process-wide manager.
struct IQV_MemoryAllocator {
  void* (*AllocDebug)(IQV_MemoryAllocator* self, size_t size, const char* file, int32_t line);
  void* (*Alloc)(IQV_MemoryAllocator* self, size_t size);
  void* (*ReallocDebug)(IQV_MemoryAllocator* self, void* pointer, size_t size, const char* file,
                        int32_t line);
  void* (*Realloc)(IQV_MemoryAllocator* self, void* pointer, size_t size);
  void (*Free)(IQV_MemoryAllocator* self, void* pointer);
  CQV_MemoryManager* manager;
};

struct CQV_MemoryManager {
  CQV_HeapFunctions* heapFunctions;
  CQV_MemoryHooks* hooks;
  void (*outOfMemoryHandler)(CQV_MemoryManager* manager, void* value);
  void* handlerValue;
  IQV_MemoryAllocator allocator;
};

void* ManagerAlloc(CQV_MemoryManager* manager, uint64_t size, uint32_t flags);
void* ManagerAllocDebug(CQV_MemoryManager* manager, uint64_t size, uint32_t flags, const char* file,
                        int32_t line);
void* ManagerRealloc(CQV_MemoryManager* manager, void* pointer, uint64_t size, uint32_t flags);
void* ManagerReallocDebug(CQV_MemoryManager* manager, void* pointer, uint64_t size, uint32_t flags,
                          const char* file, int32_t line);
void ManagerFree(CQV_MemoryManager* manager, void* pointer, uint32_t flags);
void ReportOutOfMemory(CQV_MemoryManager* manager);

CQV_MemoryManager* CoreMemGetManager();
void* CoreMemAlloc(uint64_t size, uint32_t flags = 0);
void* CoreMemAllocArray(uint64_t count, uint64_t unit, uint32_t flags = 0);
void* CoreMemRealloc(void* pointer, uint64_t size, uint32_t flags = 0);
void* CoreMemReallocArray(void* pointer, uint64_t count, uint64_t unit, uint32_t flags = 0);
void CoreMemFree(void* pointer, uint32_t flags = 0);
void CoreMemFreeWith(void* pointer, IQV_MemoryAllocator* allocator);

// True when count * unit fits in 2^63 - 1 bytes; a zero count or unit is refused silently.
bool CheckedProduct(uint64_t count, uint64_t unit, uint32_t flags);

void* CoreMemCopy(void* destination, const void* source, size_t count);
int CoreMemCompare(const void* a, const void* b, size_t count);
void* CoreMemFill32(void* destination, uint32_t pattern, size_t count);
void* CoreMemSet(void* destination, uint8_t value, size_t count);
void* CoreMemMove(void* destination, const void* source, size_t count);

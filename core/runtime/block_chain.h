// Raw blocks of fixed-size entries on a singly linked list. Containers that recycle their nodes
// through a free list take memory from here in blocks and give it all back at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/memory_manager.h"

struct CQV_BlockChain {
  void* m_pHead = nullptr;

  // Adds a block for count entries of entrySize bytes at the head of the chain and returns the
  // address of its first entry (8-byte aligned), or null when memory runs out or count is 0.
  void* AddBlock(uint32_t count, size_t entrySize, IQV_MemoryAllocator* allocator);
  // Frees every block, head first.
  void FreeAll(IQV_MemoryAllocator* allocator);
};

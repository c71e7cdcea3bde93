// Doubly linked list of untyped pointers whose positions (node pointers) stay valid while other
// nodes are inserted or removed. Nodes come in blocks from a block chain and are recycled through
// a free list, so adding and removing only allocate when a new block is needed.
#pragma once

#include <cstdint>

#include "core/runtime/block_chain.h"
#include "core/runtime/memory_manager.h"

struct CQV_PtrListNode {
  CQV_PtrListNode* m_pNext;
  CQV_PtrListNode* m_pPrev;
  void* m_pData;
};

// A position is a node pointer; null means none.
using CQV_ListPosition = CQV_PtrListNode*;

class CQV_PointerList {
 public:
  explicit CQV_PointerList(int32_t blockSize = 10, IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_PointerList();
  CQV_PointerList(const CQV_PointerList&) = delete;
  CQV_PointerList& operator=(const CQV_PointerList&) = delete;

  // Each returns the new node, or null when no block could be allocated (the list is unchanged).
  CQV_ListPosition AddTail(void* data);
  CQV_ListPosition AddHead(void* data);
  // A null position appends at the tail.
  CQV_ListPosition InsertAfter(CQV_ListPosition position, void* data);
  void RemoveAt(CQV_ListPosition position);
  // Null when index is outside [0, count).
  CQV_ListPosition FindIndex(int32_t index) const;
  void RemoveAll();

  int32_t GetCount() const { return m_Count; }
  CQV_ListPosition GetHeadPosition() const { return m_pHead; }
  CQV_ListPosition GetTailPosition() const { return m_pTail; }
  static void* GetAt(CQV_ListPosition position) { return position->m_pData; }
  static void SetAt(CQV_ListPosition position, void* data) { position->m_pData = data; }
  static CQV_ListPosition GetNext(CQV_ListPosition position) { return position->m_pNext; }
  static CQV_ListPosition GetPrev(CQV_ListPosition position) { return position->m_pPrev; }

 private:
  CQV_PtrListNode* NewNode(CQV_PtrListNode* previous, CQV_PtrListNode* next);
  void FreeNode(CQV_PtrListNode* node);

  IQV_MemoryAllocator* m_pAllocator;
  CQV_PtrListNode* m_pHead = nullptr;
  CQV_PtrListNode* m_pTail = nullptr;
  int32_t m_Count = 0;
  CQV_PtrListNode* m_pFreeList = nullptr;
  CQV_BlockChain m_Blocks;
  int32_t m_BlockSize;
};

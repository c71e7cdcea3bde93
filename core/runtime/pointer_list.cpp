/*
 * Links, unlinks and recycles the nodes of a doubly linked list. The add methods take a node from
 * NewNode, which sets only the new node's own links, and then repair the neighbours and the head
 * or tail themselves. RemoveAt undoes those links and hands the node to FreeNode, which keeps it
 * for reuse until the list is empty and its blocks are given back.
 */
#include "core/runtime/pointer_list.h"

// Holds only with 8-byte pointers; a build with 4-byte pointers stops here.
static_assert(sizeof(CQV_PtrListNode) == 24, "list nodes are three pointers");

CQV_PointerList::CQV_PointerList(int32_t blockSize, IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator), m_BlockSize(blockSize) {}

CQV_PointerList::~CQV_PointerList() {
  RemoveAll();
}

CQV_PtrListNode* CQV_PointerList::NewNode(CQV_PtrListNode* previous, CQV_PtrListNode* next) {
  // With the default block size of 10, the first add carves ten nodes and uses one, so the next
  // nine adds allocate nothing.
  if (!m_pFreeList) {
    // A block size that is not positive would make an empty block: take one node at a time.
    const uint32_t count = m_BlockSize > 0 ? static_cast<uint32_t>(m_BlockSize) : 1u;
    auto* block =
        static_cast<CQV_PtrListNode*>(m_Blocks.AddBlock(count, sizeof(CQV_PtrListNode), m_pAllocator));
    if (!block) return nullptr;
    // Pushed from the last to the first, so the block is handed out in address order.
    for (uint32_t i = count; i-- > 0;) {
      block[i].m_pNext = m_pFreeList;
      m_pFreeList = &block[i];
    }
  }
  CQV_PtrListNode* node = m_pFreeList;
  m_pFreeList = node->m_pNext;
  node->m_pPrev = previous;
  node->m_pNext = next;
  node->m_pData = nullptr;
  ++m_Count;
  return node;
}

void CQV_PointerList::FreeNode(CQV_PtrListNode* node) {
  node->m_pNext = m_pFreeList;
  m_pFreeList = node;
  --m_Count;
  // Removing the last node returns the blocks too, so the next add starts with a new one.
  if (m_Count == 0) RemoveAll();
}

CQV_ListPosition CQV_PointerList::AddTail(void* data) {
  CQV_PtrListNode* node = NewNode(m_pTail, nullptr);
  if (!node) return nullptr;
  node->m_pData = data;
  if (m_pTail)
    m_pTail->m_pNext = node;
  else
    m_pHead = node;
  m_pTail = node;
  return node;
}

CQV_ListPosition CQV_PointerList::AddHead(void* data) {
  CQV_PtrListNode* node = NewNode(nullptr, m_pHead);
  if (!node) return nullptr;
  node->m_pData = data;
  if (m_pHead)
    m_pHead->m_pPrev = node;
  else
    m_pTail = node;
  m_pHead = node;
  return node;
}

CQV_ListPosition CQV_PointerList::InsertAfter(CQV_ListPosition position, void* data) {
  if (!position) return AddTail(data);
  CQV_PtrListNode* node = NewNode(position, position->m_pNext);
  if (!node) return nullptr;
  node->m_pData = data;
  if (position->m_pNext)
    position->m_pNext->m_pPrev = node;
  else
    m_pTail = node;
  position->m_pNext = node;
  return node;
}

void CQV_PointerList::RemoveAt(CQV_ListPosition position) {
  if (!position) return;
  if (position == m_pHead)
    m_pHead = position->m_pNext;
  else
    position->m_pPrev->m_pNext = position->m_pNext;
  if (position == m_pTail)
    m_pTail = position->m_pPrev;
  else
    position->m_pNext->m_pPrev = position->m_pPrev;
  // Must come last: FreeNode overwrites m_pNext and may free the node's block. A caller walking
  // the list has to take GetNext before removing.
  FreeNode(position);
}

CQV_ListPosition CQV_PointerList::FindIndex(int32_t index) const {
  if (index < 0 || index >= m_Count) return nullptr;
  CQV_PtrListNode* node = m_pHead;
  while (index-- > 0) node = node->m_pNext;
  return node;
}

void CQV_PointerList::RemoveAll() {
  m_Count = 0;
  m_pHead = nullptr;
  m_pTail = nullptr;
  m_pFreeList = nullptr;
  m_Blocks.FreeAll(m_pAllocator);
}

#include "core/runtime/block_chain.h"

namespace {

// Each block starts with the link to the block added before it.
struct BlockHeader {
  BlockHeader* next;
};

}  // namespace

void* CQV_BlockChain::AddBlock(uint32_t count, size_t entrySize, IQV_MemoryAllocator* allocator) {
  if (count == 0 || entrySize == 0) return nullptr;
  // Header plus count entries, refused when the product would not fit.
  if (!CheckedProduct(count, entrySize, kCoreMemQuietFailure)) return nullptr;
  const uint64_t bytes = static_cast<uint64_t>(count) * entrySize + sizeof(BlockHeader);
  BlockHeader* block = static_cast<BlockHeader*>(
      allocator ? allocator->Alloc(allocator, static_cast<size_t>(bytes)) : CoreMemAllocArray(bytes, 1));
  if (!block) return nullptr;
  block->next = static_cast<BlockHeader*>(m_pHead);
  m_pHead = block;
  return block + 1;
}

void CQV_BlockChain::FreeAll(IQV_MemoryAllocator* allocator) {
  BlockHeader* block = static_cast<BlockHeader*>(m_pHead);
  while (block) {
    BlockHeader* next = block->next;
    CoreMemFreeWith(block, allocator);
    block = next;
  }
  m_pHead = nullptr;
}

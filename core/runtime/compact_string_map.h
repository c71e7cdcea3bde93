// A small list map from byte text to a pointer-sized value, kept in a segmented array of
// 24-byte entries: key hash, key length, the key itself in place when up to 11 bytes (else an
// owned copy), and the value. Lookups compare the hash first and then the key bytes.
#pragma once

#include <cstdint>

#include "core/runtime/memory_manager.h"
#include "core/runtime/segmented_array.h"

class CQV_CompactStringMap {
 public:
  // Longest key the entry layout can record (two length bytes).
  static constexpr int32_t kMaxKeyLength = 0xFFFF;

  explicit CQV_CompactStringMap(IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_CompactStringMap();

  CQV_CompactStringMap(const CQV_CompactStringMap&) = delete;
  CQV_CompactStringMap& operator=(const CQV_CompactStringMap&) = delete;

  // Replaces the value of an equal key or appends a new entry. False (and no change) for a
  // negative or too long length, a null key with a length, or when memory runs out.
  bool Set(const uint8_t* key, int32_t length, void* value);
  bool Find(const uint8_t* key, int32_t length, void*& value) const;

  // Iteration: position = FirstPosition(); while (position) value = NextEntry(position);
  int32_t FirstPosition() const { return m_Entries.GetSize() > 0 ? 1 : 0; }
  void* NextEntry(int32_t& position) const;

  int32_t GetCount() const { return m_Entries.GetSize(); }

 private:
  uint8_t* FindEntry(const uint8_t* key, int32_t length) const;

  IQV_MemoryAllocator* m_pAllocator;
  CQV_SegmentedArray m_Entries;
};

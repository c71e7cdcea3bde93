// Per-owner data attached to documents and pages: each entry holds an owner key, the data and
// how to release it. The owners add and find their entries through the array itself.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"

// Base of data objects that destroy themselves (entries with the self-destroying flag set).
class CQV_SelfDestroyingData {
 public:
  virtual ~CQV_SelfDestroyingData() = default;
};

struct CQV_PrivateDataEntry {
  void* ownerKey;
  void* data;
  void (*release)(void* data);
  int32_t selfDestroying;  // non-zero: data is a CQV_SelfDestroyingData deleted through its destructor

  // Nothing for null data; else the data's own destructor or the release function.
  void Release();
};

class CQV_PrivateDataList : public CQV_TypedArray<CQV_PrivateDataEntry> {
 public:
  explicit CQV_PrivateDataList(IQV_MemoryAllocator* allocator = nullptr)
      : CQV_TypedArray<CQV_PrivateDataEntry>(allocator) {}
  ~CQV_PrivateDataList();

  // Releases every entry in order and sets the size to 0.
  void Clear();
};

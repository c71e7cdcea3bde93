// A list of strings held by copy in the engine's memory, for the names the font mapper and the
// scanned faces collect (the engine's arrays hold plain values, not strings with destructors).
#pragma once

#include <cstdint>
#include <new>

#include "core/runtime/array.h"
#include "core/runtime/memory_manager.h"

template <typename String>
class CQV_StringList {
 public:
  CQV_StringList() = default;
  ~CQV_StringList() { RemoveAll(); }
  CQV_StringList(const CQV_StringList&) = delete;
  CQV_StringList& operator=(const CQV_StringList&) = delete;

  // False when memory runs out; the list is then unchanged.
  bool Add(const String& text) {
    void* memory = CoreMemAlloc(sizeof(String));
    if (!memory) return false;
    auto* copy = new (memory) String(text);
    if (m_Items.Add(copy)) return true;
    copy->~String();
    CoreMemFree(memory);
    return false;
  }
  int32_t GetSize() const { return m_Items.GetSize(); }
  const String& GetAt(int32_t index) const { return *m_Items[index]; }
  bool Contains(const String& text) const {
    for (int32_t i = 0; i < GetSize(); ++i)
      if (GetAt(i) == text) return true;
    return false;
  }
  void RemoveAll() {
    for (int32_t i = 0; i < m_Items.GetSize(); ++i) {
      m_Items[i]->~String();
      CoreMemFree(m_Items[i]);
    }
    m_Items.RemoveAll();
  }

 private:
  CQV_TypedArray<String*> m_Items;
};

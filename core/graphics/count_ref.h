// A shared handle to an engine object with a plain (non-atomic) count kept beside it: bitmaps
// and masks that several owners hold, such as the masks of clip regions and their saved copies.
#pragma once

#include <cstdint>

template <class T>
class CQV_CountRef {
 public:
  CQV_CountRef() : m_pObject(nullptr) {}
  CQV_CountRef(const CQV_CountRef& other) : m_pObject(other.m_pObject) {
    if (m_pObject) ++m_pObject->m_RefCount;
  }
  ~CQV_CountRef() { Release(); }
  CQV_CountRef& operator=(const CQV_CountRef& other) {
    if (other.m_pObject) ++other.m_pObject->m_RefCount;
    Release();
    m_pObject = other.m_pObject;
    return *this;
  }

  // Drops the current object and makes a fresh, empty one with count 1; null when it cannot be
  // allocated (the handle is then empty).
  T* New() {
    Release();
    m_pObject = new CountedObject;
    if (!m_pObject) return nullptr;
    m_pObject->m_RefCount = 1;
    return m_pObject;
  }
  void Release() {
    if (m_pObject && --m_pObject->m_RefCount < 1) delete m_pObject;
    m_pObject = nullptr;
  }

  T* Get() const { return m_pObject; }
  T* operator->() const { return m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }
  bool operator==(const CQV_CountRef& other) const { return m_pObject == other.m_pObject; }
  int32_t RefCount() const { return m_pObject ? m_pObject->m_RefCount : 0; }

 private:
  struct CountedObject : public T {
    int32_t m_RefCount;
  };
  CountedObject* m_pObject;
};

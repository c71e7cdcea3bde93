// The allocator and report interface through which the JBIG2 decoder creates every object and
// array, and the object convention built on it: the first field of every decoder object is the
// module it came from, so deleting needs nothing but the object.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

class CJBig2_Module {
 public:
  virtual void* Allocate(uint32_t size) = 0;
  // Null when count * unit overflows 32 bits or the allocation fails.
  virtual void* AllocateArray(uint32_t count, uint32_t unit) = 0;
  // Null when either partial product of a * b * c overflows 32 bits.
  virtual void* AllocateArray3(uint32_t a, uint32_t b, uint32_t c) = 0;
  virtual void* Reallocate(void* block, uint32_t size) = 0;
  virtual void Release(void* block) = 0;
  virtual void Reserved5() {}
  virtual void ReportError(const char* format, ...) = 0;
  virtual void ReportWarning(const char* format, ...) = 0;
  virtual void Reserved8() {}

 protected:
  ~CJBig2_Module() = default;
};

struct CJBig2_Object {
  explicit CJBig2_Object(CJBig2_Module* module) : m_pModule(module) {}
  CJBig2_Module* m_pModule;
};

template <class T, class... Args>
T* JBig2New(CJBig2_Module* module, Args&&... args) {
  void* block = module->Allocate(sizeof(T));
  if (!block) return nullptr;
  return new (block) T(module, std::forward<Args>(args)...);
}

template <class T>
void JBig2Delete(T* object) {
  if (!object) return;
  CJBig2_Module* module = object->m_pModule;
  object->~T();
  module->Release(object);
}

template <class T>
T* JBig2AllocArray(CJBig2_Module* module, uint32_t count) {
  return static_cast<T*>(module->AllocateArray(count, sizeof(T)));
}

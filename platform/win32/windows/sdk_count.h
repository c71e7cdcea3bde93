// For the sdk_*.cpp files: an in-out count of the SDK's DWORD (unsigned long, 32 bits on
// Windows) kept in the layer's uint32_t for the length of one call.
#pragma once

#include <cstdint>

namespace KtwSdk {

template <typename SdkDword>
class CountInOut {
 public:
  explicit CountInOut(uint32_t* target) : m_target(target), m_value(target ? *target : 0) {}
  ~CountInOut() {
    if (m_target) *m_target = static_cast<uint32_t>(m_value);
  }
  CountInOut(const CountInOut&) = delete;
  CountInOut& operator=(const CountInOut&) = delete;
  SdkDword* Get() { return m_target ? &m_value : nullptr; }

 private:
  uint32_t* m_target;
  SdkDword m_value;
};

}  // namespace KtwSdk

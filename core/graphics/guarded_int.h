// 32-bit arithmetic that carries a state word instead of wrapping silently. Image geometry read
// from a file is combined through these so that a size computed from hostile numbers is caught
// before it reaches an allocation. A result may be used only when its state is 0.
#pragma once

#include <cstdint>

// State bits shared by both guarded types.
constexpr uint32_t kGuardedNegative = 1;  // invalid negative operand, or below the signed minimum
constexpr uint32_t kGuardedOverflow = 2;  // above the maximum

class GuardedUint32 {
 public:
  GuardedUint32(uint32_t value = 0, uint32_t state = 0) : m_Value(value), m_State(state) {}

  uint32_t Value() const { return m_Value; }
  uint32_t State() const { return m_State; }
  bool IsValid() const { return m_State == 0; }

  GuardedUint32 Add(const GuardedUint32& other) const {
    uint64_t sum = uint64_t(m_Value) + other.m_Value;
    return GuardedUint32(uint32_t(sum), m_State | other.m_State | (sum > 0xFFFFFFFFu ? kGuardedOverflow : 0));
  }
  GuardedUint32 CheckedMultiply(const GuardedUint32& other) const {
    uint64_t product = uint64_t(m_Value) * other.m_Value;
    return GuardedUint32(uint32_t(product),
                         m_State | other.m_State | (product > 0xFFFFFFFFu ? kGuardedOverflow : 0));
  }
  // A negative factor makes the result invalid.
  GuardedUint32 CheckedMultiply(int32_t factor) const {
    if (factor < 0) return GuardedUint32(m_Value * uint32_t(factor), m_State | kGuardedNegative);
    return CheckedMultiply(GuardedUint32(uint32_t(factor)));
  }

  GuardedUint32 operator+(const GuardedUint32& other) const { return Add(other); }
  GuardedUint32 operator*(const GuardedUint32& other) const { return CheckedMultiply(other); }
  GuardedUint32& operator+=(const GuardedUint32& other) { return *this = Add(other); }
  GuardedUint32& operator*=(const GuardedUint32& other) { return *this = CheckedMultiply(other); }
  GuardedUint32& operator*=(int32_t factor) { return *this = CheckedMultiply(factor); }

 private:
  uint32_t m_Value;
  uint32_t m_State;
};

class GuardedInt32 {
 public:
  GuardedInt32(int32_t value = 0, uint32_t state = 0) : m_Value(value), m_State(state) {}

  int32_t Value() const { return m_Value; }
  uint32_t State() const { return m_State; }
  bool IsValid() const { return m_State == 0; }

  GuardedInt32 Add(const GuardedInt32& other) const {
    return FromWide(int64_t(m_Value) + other.m_Value, m_State | other.m_State);
  }
  GuardedInt32 Add(uint16_t other) const { return FromWide(int64_t(m_Value) + other, m_State); }
  GuardedInt32 Add(uint32_t other) const { return FromWide(int64_t(m_Value) + other, m_State); }
  GuardedInt32 CheckedMultiply(const GuardedInt32& other) const {
    return FromWide(int64_t(m_Value) * other.m_Value, m_State | other.m_State);
  }
  GuardedInt32 CheckedMultiply(uint16_t other) const { return FromWide(int64_t(m_Value) * other, m_State); }
  GuardedInt32 CheckedMultiply(uint32_t other) const { return FromWide(int64_t(m_Value) * other, m_State); }

  GuardedInt32 operator+(const GuardedInt32& other) const { return Add(other); }
  GuardedInt32 operator*(const GuardedInt32& other) const { return CheckedMultiply(other); }
  GuardedInt32& operator+=(const GuardedInt32& other) { return *this = Add(other); }
  GuardedInt32& operator*=(const GuardedInt32& other) { return *this = CheckedMultiply(other); }

 private:
  // Both operands fit in 32 bits, so their exact sum or product fits in 64.
  static GuardedInt32 FromWide(int64_t exact, uint32_t state) {
    if (exact > INT32_MAX) state |= kGuardedOverflow;
    if (exact < INT32_MIN) state |= kGuardedNegative;
    return GuardedInt32(int32_t(uint32_t(uint64_t(exact))), state);
  }

  int32_t m_Value;
  uint32_t m_State;
};

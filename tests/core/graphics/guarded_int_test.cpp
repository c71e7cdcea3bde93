/*
 * Checks that guarded 32-bit integers record in their state when a sum or product leaves the
 * type's range, and that this state passes on to later results. Values are compared only for
 * results that stayed in range.
 */
#include "core/graphics/guarded_int.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(GuardedArithmetic, MarksOverflowAndNegativeResults) {
  struct Case {
    // 0x10000 * 0x10000 is 2^32, one more than fits; 0xFFFF * 0x10001 is exactly 0xFFFFFFFF and
    // still valid.
    uint32_t a, b;
    uint32_t state;
  } unsignedProducts[] = {{0x10000, 0x10000, kGuardedOverflow}, {0xFFFF, 0x10001, 0}, {0, 0xFFFFFFFF, 0}};
  for (const Case& c : unsignedProducts) {
    GuardedUint32 product = GuardedUint32(c.a) * GuardedUint32(c.b);
    EXPECT_EQ(product.State(), c.state) << std::hex << c.a << " * " << c.b;
    if (!c.state) {
      EXPECT_EQ(product.Value(), c.a * c.b);
    }
  }
  EXPECT_EQ((GuardedUint32(0xFFFFFFFF) + GuardedUint32(1)).State(), kGuardedOverflow);
  EXPECT_EQ(GuardedUint32(5).CheckedMultiply(int32_t(-1)).State(), kGuardedNegative);
  EXPECT_EQ(GuardedUint32(5).CheckedMultiply(int32_t(3)).Value(), 15u);

  EXPECT_EQ((GuardedInt32(0x7FFFFFFF) + GuardedInt32(1)).State(), kGuardedOverflow);
  // Signed results below INT32_MIN are marked negative, those above INT32_MAX overflow: 0x10000 *
  // 0x8000 is 2^31, one too many.
  EXPECT_EQ((GuardedInt32(INT32_MIN) + GuardedInt32(-1)).State(), kGuardedNegative);
  EXPECT_EQ((GuardedInt32(-0x10000) * GuardedInt32(0x10000)).State(), kGuardedNegative);
  EXPECT_EQ((GuardedInt32(0x10000) * GuardedInt32(0x8000)).State(), kGuardedOverflow);
  EXPECT_EQ(GuardedInt32(-3).CheckedMultiply(uint16_t(7)).Value(), -21);
  EXPECT_EQ(GuardedInt32(0x7FFFFFFF).Add(uint32_t(1)).State(), kGuardedOverflow);

  // The state of an operand travels into every result built from it.
  GuardedUint32 bad = GuardedUint32(0x10000) * GuardedUint32(0x10000);
  bad += GuardedUint32(1);
  EXPECT_FALSE(bad.IsValid());
}

}  // namespace

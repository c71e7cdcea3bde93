// Hash functions of the maps. All arithmetic is unsigned 32-bit and wraps.
#pragma once

#include <cstdint>

// h = h * 1313 + each 16 bits of the key, least significant end first.
uint32_t PointerHash(uintptr_t key);
// h = h * 31 + each byte taken as unsigned.
uint32_t StringHash31(const uint8_t* bytes, int32_t length);
// Low half from h * 31 + signed byte, bits 16-30 from a multiplier that changes per byte;
// 0 for no key or an empty one, never above 0x7FFFFFFF.
uint32_t CompactKeyHash(const uint8_t* bytes, int32_t length);

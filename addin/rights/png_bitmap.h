// The ribbon's pictures as bitmaps: the add-in module's PNG resources and the user's picture
// file, decoded by the engine's PNG codec.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

class CQV_DIBitmap;

// The add-in module's "PNG" resource of the id as a bitmap (delete it): 8-bit grey, 24-bit RGB or
// 32-bit ARGB with its colours multiplied by alpha; null when it is missing or does not decode.
CQV_DIBitmap* LoadPngResourceBitmap(UINT resourceId);
// The same from bytes in memory.
CQV_DIBitmap* DecodePngBitmap(const uint8_t* data, uint32_t size);

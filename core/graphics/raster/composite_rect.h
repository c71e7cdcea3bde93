// CompositeRect: one colour with a constant alpha painted source-over (no blend mode) onto a
// rectangle of a bitmap of any depth the engine has. The colour is ARGB, or CMYK when alphaFlag
// has bits above its low byte; the alpha is then alphaFlag's low byte, else the colour's top byte.
#pragma once

#include <cstdint>

class CQV_DIBitmap;
struct CCodec_IccTransform;

bool CompositeRect(CQV_DIBitmap* bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                   uint32_t color, uint32_t alphaFlag, CCodec_IccTransform* transform);

// Pixel routines for device bitmaps that hold R, G, B (, A) in memory instead of the engine's
// B, G, R (, A). They are defined for 24- and 32-bit bitmaps and leave other formats alone.
#pragma once

#include <cstdint>

class CQV_DIBitmap;

// A 32-bit bitmap with alpha takes the colour as it is; others blend it by its alpha.
void SetPixelSwapped(CQV_DIBitmap* bitmap, int32_t x, int32_t y, uint32_t color);
// The colour blended source-over by its alpha onto the rectangle (clipped to the bitmap).
void FillRectSwapped(CQV_DIBitmap* bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                     uint32_t color);
// Copies between the swapped order and the normal one (either way round), through the overlap of
// both bitmaps; 24-bit sources into 32-bit destinations get alpha 255.
void TransferBitmapSwapped(CQV_DIBitmap* dest, int32_t destLeft, int32_t destTop, int32_t width,
                           int32_t height, const CQV_DIBitmap* source, int32_t srcLeft, int32_t srcTop);

// Two small operations of the bitmap layer: a source resampled into a new bitmap of another size,
// and the clip of a quarter-turn draw in the orientation of the stretched image.
#pragma once

#include <cstdint>

#include "core/runtime/geometry.h"

class CQV_DIBSource;
class CQV_DIBitmap;

// A new bitmap (the caller's) of |destWidth| x |destHeight| restricted to the clip; a negative
// size mirrors that axis. Null for an empty clip or when the stretch fails.
CQV_DIBitmap* StretchToBitmap(const CQV_DIBSource* source, int32_t destWidth, int32_t destHeight,
                              uint32_t flags, const CQV_Rect* clip);

// The clip is given in the destination's orientation; the result's x axis runs along the
// destination's y axis.
CQV_Rect RotatedClip(const CQV_Rect& clip, int32_t width, int32_t height, bool mirrorX, bool mirrorY);

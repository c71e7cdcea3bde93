// How bitmap operations reach the ICC module of the engine's codec set: a transform is used only
// while the graphics root holds a module set with an ICC module, and is ignored otherwise.
#pragma once

#include <cstdint>

struct CCodec_IccTransform;

// The transform to use, or null when there is no ICC module to run it.
CCodec_IccTransform* EffectiveTransform(CCodec_IccTransform* transform);
// pixels pixels through the ICC module; only for a transform EffectiveTransform let through.
void TranslatePixels(CCodec_IccTransform* transform, uint8_t* dest, const uint8_t* source, int32_t pixels);

/*
 * Looks up the ICC module on each call; TranslatePixels uses it without a null test, so
 * EffectiveTransform has to come first.
 */
#include "core/graphics/colour_transform.h"

#include "core/codec/codec_interfaces.h"
#include "core/graphics/graphics_root.h"

CCodec_IccTransform* EffectiveTransform(CCodec_IccTransform* transform) {
  return transform && GraphicsIccModule() ? transform : nullptr;
}

void TranslatePixels(CCodec_IccTransform* transform, uint8_t* dest, const uint8_t* source, int32_t pixels) {
  GraphicsIccModule()->TranslateScanline(transform, dest, source, pixels);
}

/*
 * Connects the document layer's caches, which handle images and bitmaps as untyped pointers, to
 * the concrete classes. RegisterImageBuilders fills one callback table for the page caches and one
 * for the render caches.
 */
#include "core/pdf/image/image_builders.h"

#include "core/graphics/dib.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/image/image.h"

namespace {

// Loaded as not inline and without stream ownership, so destroying the image leaves the stream
// alone. The result must point to a RIRE_Image, the type DestroyImage casts back to.
void* BuildImage(RIRE_Document* document, RIRE_Stream* stream) {
  RIRE_Image* image = new RIRE_Image(document);
  if (image) image->LoadStream(stream, 0);
  return image;
}

void DestroyImage(void* image) {
  delete static_cast<RIRE_Image*>(image);
}

// Cached images and Type 3 glyphs of the render caches keep their own copies of these bitmaps.
void* CopyBitmap(void* bitmap) {
  return static_cast<const CQV_DIBitmap*>(bitmap)->Clone();
}

void DestroyBitmap(void* bitmap) {
  delete static_cast<CQV_DIBitmap*>(bitmap);
}

uint32_t BitmapMemorySize(void* bitmap) {
  return GetBitmapMemorySize(static_cast<const CQV_DIBitmap*>(bitmap));
}

}  // namespace

void RegisterImageBuilders() {
  // Zeroed first, so a callback not assigned below is null.
  RIRE_PageCacheBuilders builders = {};
  builders.m_BuildImage = BuildImage;
  builders.m_DestroyImage = DestroyImage;
  RIRE_PageCaches::RegisterBuilders(builders);
  RIRE_RenderCacheServices bitmaps = {};
  bitmaps.m_CopyBitmap = CopyBitmap;
  bitmaps.m_DestroyBitmap = DestroyBitmap;
  bitmaps.m_BitmapMemorySize = BitmapMemorySize;
  RIRE_RenderCaches::RegisterServices(bitmaps);
}

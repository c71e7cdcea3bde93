#include "core/pdf/image/image_builders.h"

#include "core/pdf/document/page_caches.h"
#include "core/pdf/image/image.h"

namespace {

void* BuildImage(RIRE_Document* document, RIRE_Stream* stream) {
  RIRE_Image* image = new RIRE_Image(document);
  if (image) image->LoadStream(stream, 0);
  return image;
}

void DestroyImage(void* image) {
  delete static_cast<RIRE_Image*>(image);
}

}  // namespace

void RegisterImageBuilders() {
  RIRE_PageCacheBuilders builders = {};
  builders.m_BuildImage = BuildImage;
  builders.m_DestroyImage = DestroyImage;
  RIRE_PageCaches::RegisterBuilders(builders);
}

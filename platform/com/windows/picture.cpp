// OLE pictures over the real API (sdk_picture.h): Windows' own picture objects, which a host
// renders by their bitmap handle; the stand-in's pixel interface is not offered here.
#include "platform/com/picture.h"

#include <cstddef>

#include "platform/com/windows/sdk_picture.h"

static_assert(sizeof(PICTDESC) == KtwSdk::kPictDescSize);
static_assert(offsetof(PICTDESC, hbitmap) == 8 && offsetof(PICTDESC, hpal) == 16);

HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID riid, BOOL own, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The layer's record holds the bitmap member only: any other kind would hand Windows the
  // wrong union.
  if (!desc || desc->cbSizeofstruct < sizeof(PICTDESC) || desc->picType != PICTYPE_BITMAP || !desc->hbitmap)
    return E_INVALIDARG;
  return KtwSdk::OleCreatePictureIndirect(desc, &riid, own, object);
}

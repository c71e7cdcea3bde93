// The one file of the OLE pictures that includes the SDK's headers (see sdk_picture.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <ocidl.h>
#include <olectl.h>

#include <cstddef>

#include "platform/com/windows/sdk_picture.h"

static_assert(sizeof(PICTDESC) == KtwSdk::kPictDescSize);
static_assert(offsetof(PICTDESC, bmp.hbitmap) == 8 && offsetof(PICTDESC, bmp.hpal) == 16);

namespace KtwSdk {

int32_t OleCreatePictureIndirect(const void* desc, const void* iid, int own, void** object) {
  // mingw-w64 declares the record without const; it is only read.
  return ::OleCreatePictureIndirect(static_cast<PICTDESC*>(const_cast<void*>(desc)),
                                    *static_cast<const IID*>(iid), own, object);
}

}  // namespace KtwSdk

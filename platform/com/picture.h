// IPictureDisp: the automation face of an OLE picture, the type in which the ribbon's image
// callbacks hand pictures to the host. Its properties are reached through IDispatch:
// Handle (DISPID 0), Type (3), Width (4) and Height (5), the sizes in HIMETRIC units.
//
// The stand-in's pictures hold bitmaps only. A host cannot read a GDI handle that another
// module's copy of the platform layer made, so a picture also answers IKtwPictureBits, which
// hands out its pixels directly (a stand-in extension; Windows hosts render the handle instead).
#pragma once

#include "platform/com/dispatch.h"
#include "platform/win32/gdi.h"

struct IPictureDisp : IDispatch {};
KTW_DEFINE_UUID(IPictureDisp, "7BF80981-BF32-101A-8BBB-00AA00300CAB");

inline constexpr IID IID_IPictureDisp = KtwUuidOf<IPictureDisp>();

// The picture's bitmap as 32-bit rows, top row first, bytes blue, green, red, alpha.
struct IKtwPictureBits : IUnknown {
  STDMETHOD(GetPixels)(LONG* width, LONG* height, LONG* stride, const BYTE** pixels) = 0;
};
KTW_DEFINE_UUID(IKtwPictureBits, "4C6A00FB-2B7D-4231-8F55-DFD77197B69B");

constexpr UINT PICTYPE_BITMAP = 1;

struct PICTDESC {
  UINT cbSizeofstruct;
  UINT picType;
  HBITMAP hbitmap;  // the bitmap member of the Windows union; other kinds are not offered
  void* hpal;
};

constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

// A picture over a 24- or 32-bit DIB section (CreateDIBSection). With own the picture deletes
// the bitmap when its last reference goes. E_INVALIDARG for anything but such a bitmap;
// E_NOINTERFACE for an interface other than IUnknown, IDispatch, IPictureDisp, IKtwPictureBits.
HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID riid, BOOL own, void** object);

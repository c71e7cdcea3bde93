#include "platform/com/picture.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

class CPictureObject final : public IPictureDisp, public IKtwPictureBits {
 public:
  CPictureObject(HBITMAP bitmap, bool own, const DIBSECTION& section) : m_bitmap(bitmap), m_own(own) {
    m_width = section.dsBm.bmWidth;
    m_height = section.dsBm.bmHeight;
    m_stride = m_width * 4;
    // 32-bit rows top first, whatever the section's depth and direction, copied now: a bitmap the
    // picture does not own may go before the picture does.
    m_pixels.assign(static_cast<size_t>(m_stride) * static_cast<size_t>(m_height), 0xFF);
    const auto* bits = static_cast<const BYTE*>(section.dsBm.bmBits);
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const int bytes = section.dsBm.bmBitsPixel / 8;
    for (LONG y = 0; y < m_height; ++y) {
      const BYTE* source =
          bits + static_cast<size_t>(bottomUp ? m_height - 1 - y : y) * section.dsBm.bmWidthBytes;
      BYTE* target = m_pixels.data() + static_cast<size_t>(y) * m_stride;
      for (LONG x = 0; x < m_width; ++x)
        std::memcpy(target + 4 * x, source + bytes * x, static_cast<size_t>(bytes));
    }
  }
  CPictureObject(const CPictureObject&) = delete;
  CPictureObject& operator=(const CPictureObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IPictureDisp)
      *object = static_cast<IPictureDisp*>(this);
    else if (riid == KtwUuidOf<IKtwPictureBits>())
      *object = static_cast<IKtwPictureBits*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (!names || !ids) return E_POINTER;
    static const struct {
      const char16_t* name;
      DISPID id;
    } kNames[] = {{u"Handle", DISPID_PICT_HANDLE},
                  {u"Type", DISPID_PICT_TYPE},
                  {u"Width", DISPID_PICT_WIDTH},
                  {u"Height", DISPID_PICT_HEIGHT}};
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const auto& entry : kNames)
        if (names[i] && std::u16string_view(names[i]) == entry.name) ids[i] = entry.id;
      if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    LONG value = 0;
    switch (id) {
      case DISPID_PICT_HANDLE:
        // OLE_HANDLE is 32 bits; the handle of a stand-in bitmap does not fit it, so only its
        // presence is told here (IKtwPictureBits gives the pixels).
        value = m_bitmap ? 1 : 0;
        break;
      case DISPID_PICT_TYPE:
        value = PICTYPE_BITMAP;
        break;
      case DISPID_PICT_WIDTH:
        value = MulDiv(m_width, 2540, 96);
        break;
      case DISPID_PICT_HEIGHT:
        value = MulDiv(m_height, 2540, 96);
        break;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    if (result) {
      VariantInit(result);
      result->vt = VT_I4;
      result->lVal = value;
    }
    return S_OK;
  }

  STDMETHODIMP GetPixels(LONG* width, LONG* height, LONG* stride, const BYTE** pixels) override {
    if (!width || !height || !stride || !pixels) return E_POINTER;
    *width = m_width;
    *height = m_height;
    *stride = m_stride;
    *pixels = m_pixels.data();
    return S_OK;
  }

 private:
  ~CPictureObject() {
    if (m_own && m_bitmap) DeleteObject(m_bitmap);
  }

  std::atomic<ULONG> m_refs{1};
  HBITMAP m_bitmap;
  bool m_own;
  LONG m_width = 0;
  LONG m_height = 0;
  LONG m_stride = 0;
  std::vector<BYTE> m_pixels;
};

}  // namespace

HRESULT OleCreatePictureIndirect(const PICTDESC* desc, REFIID riid, BOOL own, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!desc || desc->cbSizeofstruct < sizeof(PICTDESC) || desc->picType != PICTYPE_BITMAP)
    return E_INVALIDARG;
  DIBSECTION section = {};
  if (GetObjectType(desc->hbitmap) != OBJ_BITMAP ||
      GetObjectW(desc->hbitmap, sizeof section, &section) != static_cast<int>(sizeof section))
    return E_INVALIDARG;
  auto* picture = new (std::nothrow) CPictureObject(desc->hbitmap, own != FALSE, section);
  if (!picture) return E_OUTOFMEMORY;
  HRESULT hr = picture->QueryInterface(riid, object);
  picture->Release();
  return hr;
}

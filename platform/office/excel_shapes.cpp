#include "platform/office/excel_shapes.h"

#include "platform/office/office_com_util.h"
#include "platform/win32/utf16.h"

// ---- formats ----

STDMETHODIMP CExcelColorFormat::get_RGB(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_rgb;
  return S_OK;
}

STDMETHODIMP CExcelColorFormat::put_RGB(LONG RHS) {
  m_rgb = RHS & 0xFFFFFF;
  return S_OK;
}

HRESULT CExcelFillFormat::FinalConstruct() {
  return KtwCreateObject(m_foreColor);
}

STDMETHODIMP CExcelFillFormat::get_Visible(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_visible;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::put_Visible(LONG RHS) {
  m_visible = RHS ? msoTrue : msoFalse;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::get_Type(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_type;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::Solid() {
  m_type = msoFillSolid;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::get_Transparency(FLOAT* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_transparency;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::put_Transparency(FLOAT RHS) {
  if (!(RHS >= 0.0f && RHS <= 1.0f)) return E_INVALIDARG;
  m_transparency = RHS;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::get_ForeColor(ColorFormat** RHS) {
  return KtwReturnInterface<ColorFormat>(m_foreColor.p, RHS);
}

STDMETHODIMP CExcelPropertyStore::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

STDMETHODIMP CExcelPropertyStore::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_POINTER;
  *ppTInfo = nullptr;
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelPropertyStore::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                DISPID* rgDispId) {
  if (!rgszNames || !rgDispId || cNames == 0 || !rgszNames[0]) return E_INVALIDARG;
  std::u16string name;
  for (const OLECHAR* p = rgszNames[0]; *p; ++p) name += KtwUpperCase(*p);
  auto it = m_names.find(name);
  // Names get numbers of their own, far from the fixed DISPIDs callers may use.
  if (it == m_names.end()) it = m_names.emplace(name, 0x10000 + static_cast<DISPID>(m_names.size())).first;
  rgDispId[0] = it->second;
  for (UINT i = 1; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CExcelPropertyStore::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*, UINT*) {
  if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!pDispParams || pDispParams->cArgs < 1 || !pDispParams->rgvarg) return DISP_E_BADPARAMCOUNT;
    m_values[dispIdMember] = _variant_t(pDispParams->rgvarg[0]);
    return S_OK;
  }
  if (pVarResult) {
    VariantInit(pVarResult);
    auto it = m_values.find(dispIdMember);
    if (it != m_values.end()) return VariantCopy(pVarResult, &it->second);
  }
  return S_OK;
}

_variant_t CExcelPropertyStore::Value(DISPID dispid) const {
  auto it = m_values.find(dispid);
  return it == m_values.end() ? _variant_t() : it->second;
}

// ---- shape ----

#define KTW_SHAPE_GET(Name, member)                  \
  STDMETHODIMP CExcelShape::get_##Name(FLOAT* RHS) { \
    if (!RHS) return E_POINTER;                      \
    if (!m_owner) return CO_E_OBJNOTCONNECTED;       \
    *RHS = member;                                   \
    return S_OK;                                     \
  }                                                  \
  STDMETHODIMP CExcelShape::put_##Name(FLOAT RHS) {  \
    if (!m_owner) return CO_E_OBJNOTCONNECTED;       \
    member = RHS;                                    \
    return S_OK;                                     \
  }
KTW_SHAPE_GET(Left, m_left)
KTW_SHAPE_GET(Top, m_top)
KTW_SHAPE_GET(Width, m_width)
KTW_SHAPE_GET(Height, m_height)
KTW_SHAPE_GET(Rotation, m_rotation)
#undef KTW_SHAPE_GET

STDMETHODIMP CExcelShape::get_ID(LONG* RHS) {
  if (!RHS) return E_POINTER;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  *RHS = m_id;
  return S_OK;
}

STDMETHODIMP CExcelShape::get_Name(BSTR* RHS) {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  return KtwReturnText(m_name, RHS);
}

STDMETHODIMP CExcelShape::put_Name(BSTR RHS) {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  std::string name = KtwTextOf(RHS);
  if (name.empty()) return E_INVALIDARG;
  m_name = name;
  return S_OK;
}

STDMETHODIMP CExcelShape::get_AutoShapeType(LONG* RHS) {
  if (!RHS) return E_POINTER;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  *RHS = m_type;
  return S_OK;
}

STDMETHODIMP CExcelShape::get_Fill(FillFormat** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  if (!m_fill) {
    HRESULT hr = KtwCreateObject(m_fill);
    if (FAILED(hr)) return hr;
  }
  return KtwReturnInterface<FillFormat>(m_fill.p, RHS);
}

HRESULT CExcelShape::Format(FormatKind kind, IDispatch** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  auto& store = m_formats[kind];
  if (!store) {
    HRESULT hr = KtwCreateObject(store);
    if (FAILED(hr)) return hr;
  }
  return KtwReturnInterface<IDispatch>(static_cast<IDispatch*>(store.p), RHS);
}

STDMETHODIMP CExcelShape::Delete() {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  CExcelShapes* owner = m_owner;
  m_owner = nullptr;
  owner->Remove(this);
  return S_OK;
}

// ---- shapes ----

CExcelShapes::~CExcelShapes() {
  for (auto& shape : m_items) shape->m_owner = nullptr;
}

STDMETHODIMP CExcelShapes::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_items.size());
  return S_OK;
}

STDMETHODIMP CExcelShapes::Item(VARIANT Index, Shape** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string name;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &name, &isNumber)) return DISP_E_TYPEMISMATCH;
  if (isNumber) {
    if (number < 1 || number > static_cast<LONG>(m_items.size())) return DISP_E_BADINDEX;
    return KtwReturnInterface<Shape>(m_items[static_cast<size_t>(number - 1)].p, RHS);
  }
  std::u16string wanted = KtwUtf8ToUtf16(name);
  for (auto& shape : m_items)
    if (KtwEqualNoCase(KtwUtf8ToUtf16(shape->m_name), wanted)) return KtwReturnInterface<Shape>(shape.p, RHS);
  return DISP_E_BADINDEX;
}

STDMETHODIMP CExcelShapes::AddShape(LONG Type, FLOAT Left, FLOAT Top, FLOAT Width, FLOAT Height,
                                    Shape** RHS) {
  if (RHS) *RHS = nullptr;
  if (Type < 1 || !(Width >= 0) || !(Height >= 0)) return E_INVALIDARG;
  ATL::CComPtr<CExcelShape> shape;
  HRESULT hr = KtwCreateObject(shape);
  if (FAILED(hr)) return hr;
  ++m_added;
  shape->m_owner = this;
  shape->m_id = 1024 + m_added;
  shape->m_type = Type;
  shape->m_name = (Type == msoShapeRectangle ? "Rectangle " : "AutoShape ") + std::to_string(m_added);
  shape->m_left = Left;
  shape->m_top = Top;
  shape->m_width = Width;
  shape->m_height = Height;
  m_items.push_back(shape);
  return RHS ? KtwReturnInterface<Shape>(shape.p, RHS) : S_OK;
}

void CExcelShapes::Remove(CExcelShape* shape) {
  for (auto it = m_items.begin(); it != m_items.end(); ++it) {
    if (it->p == shape) {
      ATL::CComPtr<CExcelShape> keep = *it;
      m_items.erase(it);
      return;
    }
  }
}

/*
 * Keeps the drawing shapes of a worksheet in memory and answers the property calls made on them.
 * Load turns shape records into live objects, the getters and putters work on those, and Snapshot
 * turns them back into records by asking each shape for its Record. The collection holds counted
 * references to its shapes, while a shape holds only a plain pointer back; once that is null, the
 * shape's own properties answer CO_E_OBJNOTCONNECTED. The fill has a typed object, whereas line,
 * shadow and the other formats share a generic property store, from which only the line's
 * visibility returns to a record.
 */
#include "platform/office/excel_shapes.h"

#include <algorithm>

#include "platform/office/office_com_util.h"
#include "platform/win32/utf16.h"

// ---- formats ----

STDMETHODIMP CExcelColorFormat::get_RGB(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_rgb;
  return S_OK;
}

STDMETHODIMP CExcelColorFormat::put_RGB(LONG RHS) {
  // Only the low 24 bits are kept, so 0xFF123456 is stored as 0x123456. Load applies the same mask
  // to a record's colour.
  m_rgb = RHS & 0xFFFFFF;
  return S_OK;
}

// The colour object is made together with the fill, because Load writes through m_foreColor right
// after creating a fill.
HRESULT CExcelFillFormat::FinalConstruct() {
  return KtwCreateObject(m_foreColor);
}

STDMETHODIMP CExcelFillFormat::get_Visible(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = m_visible;
  return S_OK;
}

STDMETHODIMP CExcelFillFormat::put_Visible(LONG RHS) {
  // Any nonzero value becomes msoTrue, so a caller that puts 1 reads back -1.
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
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  // The bounds 0 and 1 themselves are accepted.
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

// Looks names up without regard to case, so "Visible" and "VISIBLE" share one number. An unknown
// name is registered instead of refused: the first gets 0x10000, the next 0x10001.
STDMETHODIMP CExcelPropertyStore::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID,
                                                DISPID* rgDispId) {
  if (!rgszNames || !rgDispId || cNames == 0 || !rgszNames[0]) return E_INVALIDARG;
  std::u16string name;
  for (const OLECHAR* p = rgszNames[0]; *p; ++p) name += KtwUpperCase(*p);
  auto it = m_names.find(name);
  // Names get numbers of their own, far from the fixed DISPIDs callers may use.
  if (it == m_names.end()) it = m_names.emplace(name, 0x10000 + static_cast<DISPID>(m_names.size())).first;
  rgDispId[0] = it->second;
  // Names after the first would be argument names, which this object does not have. The call then
  // reports DISP_E_UNKNOWNNAME although the first element has been filled in.
  for (UINT i = 1; i < cNames; ++i) rgDispId[i] = DISPID_UNKNOWN;
  return cNames == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

STDMETHODIMP CExcelPropertyStore::Invoke(DISPID dispIdMember, REFIID, LCID, WORD wFlags,
                                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO*, UINT*) {
  if (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!pDispParams || pDispParams->cArgs < 1 || !pDispParams->rgvarg) return DISP_E_BADPARAMCOUNT;
    // A property put carries its new value in rgvarg[0]. It replaces an earlier value under the
    // same DISPID.
    m_values[dispIdMember] = _variant_t(pDispParams->rgvarg[0]);
    return S_OK;
  }
  // Property reads and method calls both end here. A DISPID that was never put gives S_OK with an
  // empty variant. The result is initialised without being cleared, so the caller must not pass in
  // a variant that still owns something.
  if (pVarResult) {
    VariantInit(pVarResult);
    auto it = m_values.find(dispIdMember);
    if (it != m_values.end()) return VariantCopy(pVarResult, &it->second);
  }
  return S_OK;
}

// Uses find and not the map's operator[], so asking for a value that was never put adds no entry.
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
// Each of these lines expands into a getter and a putter for one member. The putters store the
// value as given, without the size test that AddShape makes.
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
  // An empty name leaves the old one in place. Duplicates are not looked for; Item returns the
  // first match.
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
  // A shape made by AddShape gets its fill on first request, so a null m_fill tells Record that
  // nobody has asked for it.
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
  // This refers to the array slot itself, so creating the store fills the member and later calls
  // for the same kind return the same object.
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
  // Cleared before the shape leaves the list, so a caller still holding it gets
  // CO_E_OBJNOTCONNECTED, also from a second Delete.
  m_owner = nullptr;
  // The collection's reference may be the last one, so no member may be touched after this call.
  owner->Remove(this);
  return S_OK;
}

// ---- shapes ----

CExcelShapes::~CExcelShapes() {
  // Callers may hold shapes for longer than the collection lives, and their back pointers would
  // otherwise dangle.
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
    // Numbers are 1-based: with three shapes, 3 gives m_items[2], while 0 and 4 are refused.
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
  // The negated comparisons also refuse NaN; a width or height of zero is allowed.
  if (Type < 1 || !(Width >= 0) || !(Height >= 0)) return E_INVALIDARG;
  ATL::CComPtr<CExcelShape> shape;
  HRESULT hr = KtwCreateObject(shape);
  if (FAILED(hr)) return hr;
  // Removal does not lower this counter, so a deleted shape's number is not given out again. The
  // first rectangle on an empty sheet becomes "Rectangle 1" with id 1025.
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
      // Holds the shape until the erase is complete, so its destructor cannot run while the vector
      // is being changed.
      ATL::CComPtr<CExcelShape> keep = *it;
      m_items.erase(it);
      return;
    }
  }
}

HRESULT CExcelShapes::Load(const std::vector<CXlsxShape>& shapes) {
  for (const CXlsxShape& record : shapes) {
    ATL::CComPtr<CExcelShape> shape;
    HRESULT hr = KtwCreateObject(shape);
    if (SUCCEEDED(hr)) hr = KtwCreateObject(shape->m_fill);
    if (FAILED(hr)) return hr;
    shape->m_owner = this;
    // The whole record is kept, so that Record can carry over fields without a live counterpart
    // and detect changes.
    shape->m_read = record;
    shape->m_id = record.id;
    shape->m_name = record.name;
    shape->m_type = record.type;
    shape->m_left = record.left;
    shape->m_top = record.top;
    shape->m_width = record.width;
    shape->m_height = record.height;
    shape->m_rotation = record.rotation;
    shape->m_fill->m_visible = record.fillVisible ? msoTrue : msoFalse;
    shape->m_fill->m_transparency = record.transparency;
    shape->m_fill->m_foreColor->m_rgb = record.fillRgb & 0xFFFFFF;
    // Moves the counter past the loaded shapes. A first record with id 1030 gives max(0, max(6,
    // 1)) = 6, so the next new shape gets id 1031. With id 3 the difference is negative, the
    // position counts instead, and the next id is 1026.
    m_added =
        std::max<LONG>(m_added, std::max<LONG>(record.id - 1024, static_cast<LONG>(m_items.size() + 1)));
    m_items.push_back(shape);
  }
  return S_OK;
}

std::vector<CXlsxShape> CExcelShapes::Snapshot() const {
  std::vector<CXlsxShape> shapes;
  for (const auto& shape : m_items) shapes.push_back(shape->Record());
  return shapes;
}

CXlsxShape CExcelShape::Record() const {
  CXlsxShape r = m_read;
  r.id = m_id;
  r.name = m_name;
  r.type = m_type;
  r.left = m_left;
  r.top = m_top;
  r.width = m_width;
  r.height = m_height;
  r.rotation = m_rotation;
  // Without a fill object the record keeps the fill values of m_read, and fillChanged stays false.
  if (m_fill) {
    r.fillVisible = m_fill->m_visible != msoFalse;
    r.transparency = m_fill->m_transparency;
    r.fillRgb = m_fill->m_foreColor ? m_fill->m_foreColor->m_rgb : m_read.fillRgb;
  }
  if (m_formats[kLine]) {
    _variant_t visible = m_formats[kLine]->Value(DISPID_FillFormat_Visible);
    _variant_t number;
    // Callers may have put a boolean, a number or text, so the value is converted first. If that
    // fails, the line keeps the visibility it was read with.
    if (visible.vt != VT_EMPTY && SUCCEEDED(VariantChangeType(&number, &visible, 0, VT_I4)))
      r.lineVisible = number.lVal != msoFalse;
  }
  // Changes are found by comparing values, not by noting puts, so a colour changed and then put
  // back counts as unchanged.
  r.fillChanged = r.fillVisible != m_read.fillVisible || r.transparency != m_read.transparency ||
                  r.fillRgb != m_read.fillRgb;
  r.lineChanged = r.lineVisible != m_read.lineVisible;
  return r;
}

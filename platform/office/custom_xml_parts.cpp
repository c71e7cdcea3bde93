/*
 * Keeps a workbook's custom XML parts as COM objects that callers may hold longer than the
 * collection does. The collection owns references to its parts, while a part points back through a
 * plain m_owner, which avoids a reference cycle. That pointer must be cleared whenever a part
 * leaves the list or the collection dies; the part then answers CO_E_OBJNOTCONNECTED. Load and
 * Snapshot exchange plain data with the package, and edits by Add, LoadXML and Delete are reported
 * through Changed.
 */
#include "platform/office/custom_xml_parts.h"

#include "platform/office/office_com_util.h"
#include "platform/office/office_xml.h"
#include "platform/win32/utf16.h"

STDMETHODIMP CCustomXMLPart::get_XML(BSTR* RHS) {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  return KtwReturnText(m_part.xml, RHS);
}

STDMETHODIMP CCustomXMLPart::get_Id(BSTR* RHS) {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  return KtwReturnText(m_part.id, RHS);
}

STDMETHODIMP CCustomXMLPart::get_NamespaceURI(BSTR* RHS) {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  std::string uri;
  if (auto root = ParseOfficeXml(m_part.xml)) {
    // The prefix of the root's name picks the declaration to read: "a:data" leads to "xmlns:a",
    // plain "data" to "xmlns". With no such attribute, or text that does not parse, the result is
    // an empty string.
    size_t colon = root->name.find(':');
    std::string attribute = colon == std::string::npos ? "xmlns" : "xmlns:" + root->name.substr(0, colon);
    if (const std::string* value = root->Attribute(attribute)) uri = *value;
  }
  return KtwReturnText(uri, RHS);
}

STDMETHODIMP CCustomXMLPart::get_BuiltIn(VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  *RHS = VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CCustomXMLPart::Delete() {
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  CCustomXMLParts* owner = m_owner;
  // Cleared before Remove, so that the change callback already sees the part as deleted and a
  // second Delete is refused. The local copy of the owner is needed for the call that follows.
  m_owner = nullptr;
  owner->Remove(this);  // may drop the collection's reference to this part
  return S_OK;
}

STDMETHODIMP CCustomXMLPart::LoadXML(BSTR bstrXML, VARIANT_BOOL* RHS) {
  if (!RHS) return E_POINTER;
  if (!m_owner) return CO_E_OBJNOTCONNECTED;
  std::string xml = KtwTextOf(bstrXML);
  // Text that does not parse is reported through RHS with S_OK; the part keeps its former XML and
  // no change is raised.
  if (!ParseOfficeXml(xml)) {
    *RHS = VARIANT_FALSE;
    return S_OK;
  }
  m_part.xml = std::move(xml);
  *RHS = VARIANT_TRUE;
  m_owner->Changed();
  return S_OK;
}

CCustomXMLParts::~CCustomXMLParts() {
  // Callers may still hold parts, whose m_owner would otherwise dangle.
  for (auto& part : m_parts) part->m_owner = nullptr;
}

STDMETHODIMP CCustomXMLParts::get_Count(LONG* RHS) {
  if (!RHS) return E_POINTER;
  *RHS = static_cast<LONG>(m_parts.size());
  return S_OK;
}

STDMETHODIMP CCustomXMLParts::get_Item(VARIANT Index, _CustomXMLPart** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  LONG number = 0;
  std::string id;
  bool isNumber = false;
  if (!KtwReadIndex(Index, &number, &id, &isNumber)) return DISP_E_TYPEMISMATCH;
  if (isNumber) {
    // Numbers count from 1: with two parts, 1 and 2 give m_parts[0] and m_parts[1], while 0 and 3
    // are bad indexes.
    if (number < 1 || number > static_cast<LONG>(m_parts.size())) return DISP_E_BADINDEX;
    return KtwReturnInterface<_CustomXMLPart>(m_parts[static_cast<size_t>(number - 1)].p, RHS);
  }
  for (auto& part : m_parts)
    if (KtwEqualNoCase(KtwUtf8ToUtf16(part->m_part.id), KtwUtf8ToUtf16(id)))
      return KtwReturnInterface<_CustomXMLPart>(part.p, RHS);
  return DISP_E_BADINDEX;
}

STDMETHODIMP CCustomXMLParts::Add(BSTR XML, VARIANT, _CustomXMLPart** RHS) {
  // RHS is optional here; Append skips the returned interface when it is null.
  if (RHS) *RHS = nullptr;
  CXlsxCustomPart data;
  data.xml = KtwTextOf(XML);
  // Office refuses a part that is not well-formed XML, and so does the package.
  if (!ParseOfficeXml(data.xml)) return E_INVALIDARG;
  data.id = NewPartId();
  HRESULT hr = Append(data, RHS);
  if (SUCCEEDED(hr)) Changed();
  return hr;
}

STDMETHODIMP CCustomXMLParts::SelectByID(BSTR Id, _CustomXMLPart** RHS) {
  if (!RHS) return E_POINTER;
  *RHS = nullptr;
  std::u16string wanted = KtwUtf8ToUtf16(KtwTextOf(Id));
  for (auto& part : m_parts)
    if (KtwEqualNoCase(KtwUtf8ToUtf16(part->m_part.id), wanted))
      return KtwReturnInterface<_CustomXMLPart>(part.p, RHS);
  // An unknown id gives S_OK and a null part, unlike get_Item, which fails with DISP_E_BADINDEX.
  return S_OK;
}

std::vector<CXlsxCustomPart> CCustomXMLParts::Snapshot() const {
  std::vector<CXlsxCustomPart> out;
  for (const auto& part : m_parts) out.push_back(part->m_part);
  return out;
}

void CCustomXMLParts::Load(const std::vector<CXlsxCustomPart>& parts) {
  // Parts still held outside are detached first, so a late LoadXML or Delete on one cannot touch
  // the newly loaded list. Load itself does not call Changed, as reading a package is not an edit.
  for (auto& part : m_parts) part->m_owner = nullptr;
  m_parts.clear();
  for (const auto& data : parts) Append(data, nullptr);
}

void CCustomXMLParts::Remove(CCustomXMLPart* part) {
  for (auto it = m_parts.begin(); it != m_parts.end(); ++it) {
    if (it->p == part) {
      ATL::CComPtr<CCustomXMLPart> keep = *it;  // the part outlives its removal from the list
      // Erased before Changed, so a Snapshot taken in the callback no longer has the part. The
      // iterator is invalid from here on, hence the return.
      m_parts.erase(it);
      Changed();
      return;
    }
  }
}

HRESULT CCustomXMLParts::Append(const CXlsxCustomPart& data, _CustomXMLPart** RHS) {
  ATL::CComPtr<CCustomXMLPart> part;
  HRESULT hr = KtwCreateObject(part);
  if (FAILED(hr)) return hr;
  part->m_part = data;
  // A plain pointer without a reference; the destructor, Load and Delete clear it.
  part->m_owner = this;
  m_parts.push_back(part);
  if (RHS) return KtwReturnInterface<_CustomXMLPart>(part.p, RHS);
  return S_OK;
}

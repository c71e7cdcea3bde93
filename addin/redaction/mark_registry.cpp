/*
 * Keeps one DocMarks entry per workbook key and fills it from the workbook's custom XML parts.
 * LoadDocMarks creates the entry; the other methods find it through the key the host reports at
 * that moment, so they act on whichever workbook is active. Changes to the marks end with the
 * invalidation of two ribbon controls.
 */
#include "addin/redaction/mark_registry.h"

#include "core/runtime/xml_element.h"
#include "platform/com/bstr.h"
#include "platform/com/variant_t.h"

namespace {

// Takes the length from the string itself, so the copy does not depend on a terminator.
std::u16string WideOf(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

}  // namespace

CXML_Element* ReadMarksPart(const std::string& utf8, CShapeInfoCollection& into) {
  CXML_Element* root = CXML_Element::Parse(utf8.data(), utf8.size());
  if (!root) return nullptr;
  CQV_ByteString tag = root->GetTag(false);
  // A workbook may hold custom XML parts of other programs; those are freed here and reported as
  // null.
  if (!(tag == CQV_ByteStringView("Redacted") || tag == CQV_ByteStringView("RedactedVADU"))) {
    delete root;
    return nullptr;
  }
  for (int32_t i = 0; i < root->ChildCount(); ++i) {
    if (root->GetChildKind(i) != CXML_Element::Element) continue;
    CXML_Element* child = root->GetChildElement(i);
    CQV_WideString name;
    // A mark without a name is skipped, while a missing id or nExID merely becomes 0.
    if (!child->GetAttribute("name", name) || name.GetLength() == 0) continue;
    int32_t id = 0, nExID = 0;
    if (!child->GetAttributeInt("id", id)) id = 0;
    if (!child->GetAttributeInt("nExID", nExID)) nExID = 0;
    into.Add(new CShapeInfo(WideOf(name), id, nExID), true);
  }
  return root;
}

bool CMarkRegistry::LoadDocMarks(_CustomXMLParts* parts, bool reload, const CMarkRegistryHost& host) {
  if (!parts) return false;
  try {
    uint32_t key = host.workbookKey();
    // Keeps marks changed since the first load; only a reload replaces them.
    if (m_entries.count(key) && !reload) return true;
    auto fresh = std::make_unique<DocMarks>();
    DocMarks* entry = fresh.get();
    // Filed before any part is read, so an error part way leaves the entry in place. On a reload
    // this destroys the old DocMarks, and pointers from FindDocMarks to it become invalid.
    m_entries[key] = std::move(fresh);

    LONG count = parts->GetCount();
    // Office collections count from 1, so the last index is count itself.
    for (LONG index = 1; index <= count; ++index) {
      _variant_t item;
      item.vt = VT_INT;
      item.intVal = index;
      _CustomXMLPartPtr part = parts->GetItem(item);
      if (!part) continue;
      _bstr_t xml = part->GetXML();
      const OLECHAR* text = static_cast<const OLECHAR*>(xml);
      CQV_ByteString utf8 = CQV_WideString(text ? text : u"").UTF8Encode();
      CXML_Element* root =
          ReadMarksPart(std::string(utf8.c_str(), static_cast<size_t>(utf8.GetLength())), *entry->m_spMarks);
      if (!root) continue;
      // ReadMarksPart hands over the tree; from here it is freed even if a callback raises. The
      // child found below belongs to it and must not be kept.
      std::unique_ptr<CXML_Element> owner(root);
      if (CXML_Element* extra = root->FindNamedChild("", "ExtraData", 0))
        if (host.serializeSheetIdMap) host.serializeSheetIdMap(extra, true);
      if (host.syncMarksWithShapes) host.syncMarksWithShapes(entry);
    }
  } catch (const _com_error& error) {
    (void)error.Description();  // the records read so far stay
  }
  return true;
}

DocMarks* CMarkRegistry::FindDocMarks(uint32_t key) const {
  auto it = m_entries.find(key);
  return it == m_entries.end() ? nullptr : it->second.get();
}

std::shared_ptr<CShapeInfoCollection> CMarkRegistry::GetDocMarks(const CMarkRegistryHost& host) const {
  DocMarks* entry = FindDocMarks(host.workbookKey());
  return entry ? entry->m_spMarks : nullptr;
}

HRESULT CMarkRegistry::InvalidateRedactionControls(const CMarkRegistryHost& host) {
  // Raises a COM error instead of the exception an empty std::function would throw.
  if (!host.invalidateControl) _com_issue_error(E_POINTER);
  host.invalidateControl(u"VarneSplitMenuRemove");
  return host.invalidateControl(u"VarneRedactDynamicMenu");
}

HRESULT CMarkRegistry::AddMarks(CShapeInfoCollection& marks, const CMarkRegistryHost& host) {
  DocMarks* entry = FindDocMarks(host.workbookKey());
  // Without an entry nothing is filed, yet the controls are still invalidated. The walk uses the
  // position stored in marks itself, so Reset has to come first.
  if (entry && marks.Reset())
    while (std::shared_ptr<CShapeInfo> info = marks.GetNext()) entry->m_spMarks->Add(info);
  return InvalidateRedactionControls(host);
}

HRESULT CMarkRegistry::RemoveMarks(CShapeInfoCollection& marks, const CMarkRegistryHost& host) {
  DocMarks* entry = FindDocMarks(host.workbookKey());
  if (entry && marks.Reset())
    while (std::shared_ptr<CShapeInfo> info = marks.GetNext()) entry->m_spMarks->Remove(info);
  return InvalidateRedactionControls(host);
}

bool CMarkRegistry::HasMarkedAreas(const CMarkRegistryHost& host) const {
  uint32_t key = 0;
  try {
    key = host.workbookKey();
  } catch (const _com_error& error) {
    (void)error.Description();
    // Caught here because the answer is a plain yes or no; AddMarks and RemoveMarks let the same
    // error through.
    return false;
  }
  DocMarks* entry = FindDocMarks(key);
  return entry && entry->m_spMarks->Count() > 0;
}

// The cloud identity of a workbook: the document and version identifiers, each kept as one
// custom XML part holding a single empty element (<DocID Value="..."/>, <VersionID Value="..."/>).
// When reading, the first part of the kind wins; writing replaces that first part.
#include "addin/command/common_interface.h"

#include <memory>

#include "core/runtime/xml_element.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/com/variant_t.h"
#include "services/util/text_functions.h"

namespace {

struct XmlDeleter {
  void operator()(CXML_Element* element) const { delete element; }
};

// The root of a part's XML when its tag is the wanted one, else null.
std::unique_ptr<CXML_Element, XmlDeleter> ParseRoot(_CustomXMLPart* part, const char* tag) {
  if (!part) return nullptr;
  _bstr_t xml = part->GetXML();
  const WCHAR* text = static_cast<const WCHAR*>(xml);
  CQV_ByteString utf8 = CQV_WideString(text ? text : u"").UTF8Encode();
  std::unique_ptr<CXML_Element, XmlDeleter> root(CXML_Element::Parse(utf8.c_str(), utf8.GetLength()));
  if (!root || root->GetTag() != tag) return nullptr;
  return root;
}

_variant_t Index(LONG index) {
  return _variant_t(index);
}

CQV_WideString ReadPart(_CustomXMLParts* parts, const char* tag) {
  if (!parts) return CQV_WideString();
  LONG count = parts->GetCount();
  for (LONG i = 1; i <= count; ++i) {
    _com_ptr_t<_CustomXMLPart> part = parts->GetItem(Index(i));
    auto root = ParseRoot(part, tag);
    if (!root) continue;
    CQV_WideString value;
    root->GetAttribute("Value", value);
    return value;
  }
  return CQV_WideString();
}

// The identifier as attribute text: the markup characters escaped, and the control characters
// XML cannot carry at all left out.
CQV_WideString AttributeText(const CQV_WideString& value) {
  CQV_WideString kept;
  for (int32_t i = 0; i < value.GetLength(); ++i) {
    WCHAR c = value.c_str()[i];
    if (c >= 0x20 || c == u'\t') kept += c;
  }
  CQV_WideString escaped;
  XmlEscape(kept.c_str(), kept.GetLength(), escaped);
  return escaped;
}

bool WritePart(_CustomXMLParts* parts, const char* tag, const WCHAR* opening, const CQV_WideString& value) {
  if (!parts) return false;
  LONG count = parts->GetCount();
  for (LONG i = 1; i <= count; ++i) {
    _com_ptr_t<_CustomXMLPart> part = parts->GetItem(Index(i));
    if (!ParseRoot(part, tag)) continue;
    part->DeleteOrRaise();
    break;
  }
  if (!value.IsEmpty()) {
    CQV_WideString xml(opening);
    xml += AttributeText(value);
    xml += u"\"/>";
    parts->AddPart(_bstr_t(xml.c_str()));
  }
  return true;
}

}  // namespace

CQV_WideString ICommonInterface::ReadDocIdPart(_CustomXMLParts* parts) {
  return ReadPart(parts, "DocID");
}

CQV_WideString ICommonInterface::ReadVersionIdPart(_CustomXMLParts* parts) {
  return ReadPart(parts, "VersionID");
}

bool ICommonInterface::WriteDocIdPart(_CustomXMLParts* parts, const CQV_WideString& docId) {
  return WritePart(parts, "DocID", u"<DocID Value=\"", docId);
}

bool ICommonInterface::WriteVersionIdPart(_CustomXMLParts* parts, const CQV_WideString& versionId) {
  return WritePart(parts, "VersionID", u"<VersionID Value=\"", versionId);
}

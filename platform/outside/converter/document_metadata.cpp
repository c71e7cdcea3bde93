#include "platform/outside/converter/document_metadata.h"

#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/xmp_metadata.h"
#include "core/runtime/xml_element.h"

namespace {

const char kDublinCore[] = "http://purl.org/dc/elements/1.1/";
const char kAdobePdf[] = "http://ns.adobe.com/pdf/1.3/";
const char kXmpBasic[] = "http://ns.adobe.com/xap/1.0/";
const char kPdfAId[] = "http://www.aiim.org/pdfa/ns/id/";

// How a property holds its value: plain text, a language alternative (x-default) or an
// ordered list of one.
enum class Shape { Text, Alt, Seq };

struct Equivalent {
  const char* key;
  const char* namespaceURI;
  const char* prefix;
  const char* name;
  Shape shape;
};

// The information entries that have an XMP equivalent the two must agree on.
const Equivalent kEquivalents[] = {
    {"Title", kDublinCore, "dc", "title", Shape::Alt},
    {"Author", kDublinCore, "dc", "creator", Shape::Seq},
    {"Subject", kDublinCore, "dc", "description", Shape::Alt},
    {"Keywords", kAdobePdf, "pdf", "Keywords", Shape::Text},
    {"Producer", kAdobePdf, "pdf", "Producer", Shape::Text},
    {"Creator", kXmpBasic, "xmp", "CreatorTool", Shape::Text},
};

bool ViewIs(const CQV_ByteStringView& view, const char* text) {
  return CQV_ByteString(view) == text;
}

bool IsDescription(const CXML_Element* element) {
  return element && ViewIs(element->GetPrefixView(), "rdf") && ViewIs(element->GetTagView(), "Description");
}

// An element of the namespace with the local name, whatever prefix the packet gave it.
bool IsProperty(const CXML_Element* element, const char* namespaceURI, const char* name) {
  return element && ViewIs(element->GetTagView(), name) &&
         element->ResolveNamespace(element->GetPrefixView()) == namespaceURI;
}

CQV_WideString TextOf(const CXML_Element* element) {
  CQV_WideString text;
  for (int32_t i = 0; i < element->ChildCount(); ++i)
    if (element->GetChildKind(i) == CXML_Element::Content) text += element->GetChildText(i);
  auto blank = [](WCHAR unit) { return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n'; };
  int32_t first = 0;
  int32_t end = text.GetLength();
  while (first < end && blank(text[first])) ++first;
  while (end > first && blank(text[end - 1])) --end;
  return text.Mid(first, end - first);
}

CXML_Element* FindProperty(CXML_Element* rdf, const char* namespaceURI, const char* name) {
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!IsDescription(description)) continue;
    for (int32_t j = 0; j < description->ChildCount(); ++j) {
      CXML_Element* element = description->GetChildElement(j);
      if (IsProperty(element, namespaceURI, name)) return element;
    }
  }
  return nullptr;
}

CXML_Element* Adopt(CXML_Element* parent, CXML_Element* child) {
  if (!child) return nullptr;
  if (!parent->AppendChildElement(child)) {
    delete child;
    return nullptr;
  }
  return child;
}

// A description that declares the namespace under the prefix, made when there is none; it
// describes the same resource as the packet's first description.
CXML_Element* DescriptionFor(CXML_Element* rdf, const char* namespaceURI, const char* prefix) {
  const CQV_ByteString declaration = CQV_ByteString("xmlns:") + prefix;
  const CQV_WideString uri = CQV_WideString::FromUTF8(namespaceURI);
  CQV_WideString about;
  bool haveAbout = false;
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!IsDescription(description)) continue;
    if (!haveAbout) haveAbout = description->GetAttribute("rdf:about", about);
    CQV_WideString value;
    if (description->GetAttribute(declaration.AsView(), value) && value == uri) return description;
  }
  CXML_Element* description = Adopt(rdf, new CXML_Element("rdf", "Description"));
  if (!description) return nullptr;
  description->SetAttribute("rdf:about", about);
  description->SetAttribute(declaration.AsView(), uri);
  return description;
}

bool SetValue(CXML_Element* property, Shape shape, const CQV_WideStringView& text) {
  property->RemoveAllChildren();
  if (shape == Shape::Text) return property->AppendChildText(text);
  CXML_Element* container = Adopt(property, new CXML_Element("rdf", shape == Shape::Alt ? "Alt" : "Seq"));
  CXML_Element* item = container ? Adopt(container, new CXML_Element("rdf", "li")) : nullptr;
  if (!item) return false;
  if (shape == Shape::Alt) item->SetAttribute("xml:lang", u"x-default");
  return item->AppendChildText(text);
}

bool WriteProperty(CXML_Element* rdf, const char* namespaceURI, const char* prefix, const char* name,
                   Shape shape, const CQV_WideStringView& text) {
  CXML_Element* property = FindProperty(rdf, namespaceURI, name);
  if (!property) {
    CXML_Element* description = DescriptionFor(rdf, namespaceURI, prefix);
    if (!description) return false;
    property = Adopt(description, new CXML_Element(prefix, name));
    if (!property) return false;
  }
  return SetValue(property, shape, text);
}

// Every element of the property, in whichever description it stands.
void RemoveProperty(CXML_Element* rdf, const char* namespaceURI, const char* name) {
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!IsDescription(description)) continue;
    for (int32_t j = description->ChildCount() - 1; j >= 0; --j)
      if (IsProperty(description->GetChildElement(j), namespaceURI, name)) description->RemoveChildAt(j);
  }
}

// The description that identifies the PDF/A part, or null.
CXML_Element* IdentificationOf(CXML_Element* rdf) {
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!IsDescription(description)) continue;
    for (int32_t j = 0; j < description->ChildCount(); ++j)
      if (IsProperty(description->GetChildElement(j), kPdfAId, "part")) return description;
    CQV_WideString value;
    if (description->GetAttribute("pdfaid:part", value) && description->ResolveNamespace("pdfaid") == kPdfAId)
      return description;
  }
  return nullptr;
}

// The identification's value of name, as an element's text or as an attribute.
CQV_WideString IdentificationValue(CXML_Element* identification, const char* name) {
  for (int32_t j = 0; j < identification->ChildCount(); ++j) {
    CXML_Element* element = identification->GetChildElement(j);
    if (IsProperty(element, kPdfAId, name)) return TextOf(element);
  }
  CQV_WideString value;
  identification->GetAttribute(CQV_ByteString("pdfaid:") + name, value);
  return value;
}

bool HasPdfA1OutputIntent(RIRE_Document* document) {
  RIRE_Dictionary* catalog = document->GetCatalog();
  RIRE_Array* intents = catalog ? catalog->GetArray("OutputIntents") : nullptr;
  for (int32_t i = 0; intents && i < intents->GetCount(); ++i) {
    RIRE_Object* item = intents->GetResolvedItem(i);
    RIRE_Dictionary* intent = item ? item->GetDict() : nullptr;
    if (intent && intent->GetString("S") == "GTS_PDFA1" && intent->GetStream("DestOutputProfile"))
      return true;
  }
  return false;
}

// Level A asks for the logical structure that the tag-stripping option takes out again; level B
// is what the export keeps in every case.
bool DeclareConformanceB(CXML_Element* rdf) {
  CXML_Element* identification = IdentificationOf(rdf);
  if (!identification) return false;
  for (int32_t j = 0; j < identification->ChildCount(); ++j) {
    CXML_Element* element = identification->GetChildElement(j);
    if (IsProperty(element, kPdfAId, "conformance")) return SetValue(element, Shape::Text, u"B");
  }
  CQV_WideString value;
  if (identification->GetAttribute("pdfaid:conformance", value)) {
    identification->SetAttribute("pdfaid:conformance", u"B");
    return true;
  }
  CXML_Element* element = Adopt(identification, new CXML_Element("pdfaid", "conformance"));
  return element && SetValue(element, Shape::Text, u"B");
}

}  // namespace

bool IsPdfA1Document(RIRE_Document* document, std::string& why) {
  RIRE_XMPMetadata xmp;
  if (!document || !xmp.LoadDoc(document, 0) || !xmp.GetRDF()) {
    why = "the export has no readable XMP metadata";
    return false;
  }
  CXML_Element* identification = IdentificationOf(xmp.GetRDF());
  if (!identification || IdentificationValue(identification, "part") != u"1") {
    why = "the export does not declare PDF/A-1";
    return false;
  }
  if (!HasPdfA1OutputIntent(document)) {
    why = "the export has no PDF/A output intent with an ICC profile";
    return false;
  }
  return true;
}

bool WriteDocumentInformation(RIRE_Document* document, const DocumentInfoText* texts, int32_t count) {
  if (!document) return false;
  RIRE_Dictionary* info = document->GetInfo();
  if (!info) {
    info = RIRE_Dictionary::Create();
    if (!info) return false;
    document->AddNumberedObject(info);
    document->m_pInfo = info;
  }
  std::vector<CQV_ByteString> keys;
  for (void* position = info->GetFirstPosition(); position;) {
    CQV_ByteString key;
    info->GetNextEntry(position, key);
    if (key != "CreationDate") keys.push_back(key);
  }
  for (const CQV_ByteString& key : keys) info->RemoveAt(key.AsView());
  for (int32_t i = 0; i < count; ++i) {
    if (!texts[i].text || !*texts[i].text) continue;
    const int32_t length = static_cast<int32_t>(std::char_traits<WCHAR>::length(texts[i].text));
    info->SetString(texts[i].key, WideToTextString(texts[i].text, length).AsView());
  }
  return true;
}

bool KeepMetadataInStep(RIRE_Document* document, bool declarePdfA1b) {
  RIRE_Dictionary* catalog = document ? document->GetCatalog() : nullptr;
  RIRE_Stream* stream = catalog ? catalog->GetStream("Metadata") : nullptr;
  RIRE_XMPMetadata xmp;
  if (!stream || !xmp.LoadDoc(document, 1) || !xmp.GetRDF()) return false;
  CXML_Element* rdf = xmp.GetRDF();
  if (declarePdfA1b && !DeclareConformanceB(rdf)) return false;
  RIRE_Dictionary* info = document->GetInfo();
  for (const Equivalent& equivalent : kEquivalents) {
    const CQV_WideString text = info && info->HasKey(equivalent.key)
                                    ? TextStringObjectToWide(info->GetString(equivalent.key))
                                    : CQV_WideString();
    if (text.IsEmpty()) {
      RemoveProperty(rdf, equivalent.namespaceURI, equivalent.name);
    } else if (!WriteProperty(rdf, equivalent.namespaceURI, equivalent.prefix, equivalent.name,
                              equivalent.shape, text.AsView())) {
      return false;
    }
  }
  return RIRE_XMPMetadata::WriteXMPPacket(xmp.GetRoot(), stream);
}

#include "platform/outside/converter/document_metadata.h"

#include <time.h>

#include <cstdio>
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

// A date of the information dictionary (ISO 32000-1, 7.9.4: D:YYYYMMDDHHmmSSOHH'mm', every
// part after the year optional). zone is 'Z', '+' or '-', or 0 when the date gives none.
struct PdfDate {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  char zone = 0;
  int zoneHours = 0, zoneMinutes = 0;
};

bool ReadDigits(const CQV_ByteString& text, int32_t& at, int count, int low, int high, int& value) {
  if (at + count > text.GetLength()) return false;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text.c_str()[at + i];
    if (c < '0' || c > '9') return false;
    read = read * 10 + (c - '0');
  }
  if (read < low || read > high) return false;
  value = read;
  at += count;
  return true;
}

bool ParsePdfDate(const CQV_ByteString& text, PdfDate& date) {
  int32_t at = 0;
  const int32_t length = text.GetLength();
  if (length >= 2 && text.c_str()[0] == 'D' && text.c_str()[1] == ':') at = 2;
  if (!ReadDigits(text, at, 4, 0, 9999, date.year)) return false;
  int* const fields[] = {&date.month, &date.day, &date.hour, &date.minute, &date.second};
  const int lows[] = {1, 1, 0, 0, 0};
  const int highs[] = {12, 31, 23, 59, 59};
  for (int i = 0; i < 5 && at < length && text.c_str()[at] >= '0' && text.c_str()[at] <= '9'; ++i)
    if (!ReadDigits(text, at, 2, lows[i], highs[i], *fields[i])) return false;
  if (at < length) {
    const char zone = text.c_str()[at++];
    if (zone != 'Z' && zone != '+' && zone != '-') return false;
    date.zone = zone;
    // Writers put an offset after Z too ("Z00'00'"), and quotes where they like.
    while (at < length && text.c_str()[at] == '\'') ++at;
    if (at < length) {
      if (!ReadDigits(text, at, 2, 0, 23, date.zoneHours)) return false;
      if (at < length && text.c_str()[at] == '\'') ++at;
      if (at < length && !ReadDigits(text, at, 2, 0, 59, date.zoneMinutes)) return false;
    }
    while (at < length && text.c_str()[at] == '\'') ++at;
    if (zone == 'Z') date.zoneHours = date.zoneMinutes = 0;
  }
  return at == length;
}

// The local time with the offset from UTC in force now.
PdfDate Now() {
  const time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  PdfDate date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.hour = local.tm_hour;
  date.minute = local.tm_min;
  date.second = local.tm_sec;
  long offset = local.tm_gmtoff / 60;
  date.zone = offset == 0 ? 'Z' : offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  date.zoneHours = static_cast<int>(offset / 60);
  date.zoneMinutes = static_cast<int>(offset % 60);
  return date;
}

CQV_ByteString InfoDateText(const PdfDate& date) {
  char text[64];
  int used = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", date.year, date.month, date.day,
                           date.hour, date.minute, date.second);
  if (date.zone == 'Z')
    std::snprintf(text + used, sizeof text - used, "Z");
  else if (date.zone)
    std::snprintf(text + used, sizeof text - used, "%c%02d'%02d'", date.zone, date.zoneHours,
                  date.zoneMinutes);
  return CQV_ByteString(text);
}

CQV_WideString XmpDateText(const PdfDate& date) {
  char text[64];
  int used = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month,
                           date.day, date.hour, date.minute, date.second);
  if (date.zone == 'Z')
    std::snprintf(text + used, sizeof text - used, "Z");
  else if (date.zone)
    std::snprintf(text + used, sizeof text - used, "%c%02d:%02d", date.zone, date.zoneHours,
                  date.zoneMinutes);
  return CQV_WideString::FromUTF8(text);
}

// Writes the date of the information entry into the XMP property, or takes the property out
// when the entry is absent or no date.
bool WriteDateEquivalent(CXML_Element* rdf, RIRE_Dictionary* info, const char* key, const char* name) {
  PdfDate date;
  if (!info || !info->HasKey(key) || !ParsePdfDate(info->GetString(key), date)) {
    RemoveProperty(rdf, kXmpBasic, name);
    return true;
  }
  return WriteProperty(rdf, kXmpBasic, "xmp", name, Shape::Text, XmpDateText(date).AsView());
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
  PdfDate created;
  if (!info->HasKey("CreationDate") || !ParsePdfDate(info->GetString("CreationDate"), created))
    created = Now();
  std::vector<CQV_ByteString> keys;
  for (void* position = info->GetFirstPosition(); position;) {
    CQV_ByteString key;
    info->GetNextEntry(position, key);
    keys.push_back(key);
  }
  for (const CQV_ByteString& key : keys) info->RemoveAt(key.AsView());
  for (int32_t i = 0; i < count; ++i) {
    if (!texts[i].text || !*texts[i].text) continue;
    const int32_t length = static_cast<int32_t>(std::char_traits<WCHAR>::length(texts[i].text));
    info->SetString(texts[i].key, WideToTextString(texts[i].text, length).AsView());
  }
  const CQV_ByteString date = InfoDateText(created);
  info->SetString("CreationDate", date.AsView());
  info->SetString("ModDate", date.AsView());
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
  if (!WriteDateEquivalent(rdf, info, "CreationDate", "CreateDate") ||
      !WriteDateEquivalent(rdf, info, "ModDate", "ModifyDate"))
    return false;
  if (CXML_Element* modified = FindProperty(rdf, kXmpBasic, "ModifyDate")) {
    if (FindProperty(rdf, kXmpBasic, "MetadataDate") &&
        !WriteProperty(rdf, kXmpBasic, "xmp", "MetadataDate", Shape::Text, TextOf(modified).AsView()))
      return false;
  }
  return RIRE_XMPMetadata::WriteXMPPacket(xmp.GetRoot(), stream);
}

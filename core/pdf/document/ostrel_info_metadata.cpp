// The XMP side of the OstrelPDF identity: identifier elements in a description that declares
// the service's namespace, the PDF/A extension schema that describes that namespace, and the
// metadata stream made when a document has none.
#include <cstdio>
#include <ctime>

#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/xmp_metadata.h"
#include "core/runtime/xml_element.h"

namespace {

const int32_t kKinds[3] = {kOstrelDocID, kOstrelVersionID, kOstrelReviewID};

bool ViewIs(const CQV_ByteStringView& view, const char* text) {
  return CQV_ByteString(view) == text;
}

bool IsNamed(const CXML_Element* element, const char* prefix, const char* tag) {
  return ViewIs(element->GetPrefixView(), prefix) && ViewIs(element->GetTagView(), tag);
}

CQV_WideString AttributeOf(const CXML_Element* element, const char* qualifiedName) {
  CQV_WideString value;
  element->GetAttribute(qualifiedName, value);
  return value;
}

bool DeclaresBase(const CXML_Element* element, const CQV_WideString& base) {
  CQV_WideString value;
  if (!element->GetAttribute("xmlns:oPDF", value)) return false;
  return value.Find(base.c_str()) >= 0;
}

// The element's text children run together.
CQV_WideString TextOf(const CXML_Element* element) {
  CQV_WideString text;
  for (int32_t i = 0; i < element->ChildCount(); ++i) {
    if (element->GetChildKind(i) == CXML_Element::Content) text += element->GetChildText(i);
  }
  return text;
}

CXML_Element* NewElement(const char* prefix, const char* tag) {
  return new CXML_Element(prefix, tag);
}

// Appends child to parent; the child is freed when the parent cannot take it.
CXML_Element* Adopt(CXML_Element* parent, CXML_Element* child) {
  if (!child) return nullptr;
  if (!parent->AppendChildElement(child)) {
    delete child;
    return nullptr;
  }
  return child;
}

CXML_Element* AppendTextElement(CXML_Element* parent, const char* prefix, const char* tag,
                                const CQV_WideStringView& text) {
  CXML_Element* child = Adopt(parent, NewElement(prefix, tag));
  if (child) child->AppendChildText(text);
  return child;
}

void DeclarePDFASchemas(CXML_Element* element) {
  element->SetAttribute("xmlns:pdfaExtension", kXMPNamespacePDFAExtension);
  element->SetAttribute("xmlns:pdfaSchema", kXMPNamespacePDFASchema);
  element->SetAttribute("xmlns:pdfaProperty", kXMPNamespacePDFAProperty);
}

bool DeclaresPDFASchemas(const CXML_Element* element) {
  CQV_WideString value;
  return element->GetAttribute("xmlns:pdfaExtension", value) && value == kXMPNamespacePDFAExtension &&
         element->GetAttribute("xmlns:pdfaSchema", value) && value == kXMPNamespacePDFASchema &&
         element->GetAttribute("xmlns:pdfaProperty", value) && value == kXMPNamespacePDFAProperty;
}

// The local date and time with the offset from UTC in force at that moment (daylight saving
// included), as XMP dates want it; UTC itself is "+00:00".
CQV_WideString CurrentXMPDate() {
  const time_t now = time(nullptr);
  struct tm local = {};
#ifdef _WIN32
  // The C run-time of Windows has neither localtime_r nor tm_gmtoff: the offset is how far the
  // local fields, read as UTC, stand from the moment.
  localtime_s(&local, &now);
  long offset = static_cast<long>((_mkgmtime(&local) - now) / 60);
#else
  localtime_r(&now, &local);
  long offset = local.tm_gmtoff / 60;
#endif
  const char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign, offset / 60,
                offset % 60);
  return CQV_WideString::FromUTF8(text);
}

}  // namespace

int32_t RIRE_OstrelInfo::ReadIDFromMetadata(int32_t kind, CQV_ByteString& text) {
  const char* key = GetOstrelKeyName(kind);
  if (!key || !m_pDocument) return 0;
  RIRE_XMPMetadata xmp;
  if (RIRE_Parser* parser = m_pDocument->GetDocParser(); parser && parser->GetEncryptionDict()) {
    RIRE_Object* catalog = m_pDocument->GetObjectByNumber(parser->GetRootNumber());
    RIRE_Dictionary* root = catalog ? catalog->GetDict() : nullptr;
    RIRE_Stream* stream = root ? root->GetStream("Metadata") : nullptr;
    if (!stream || !xmp.LoadStream(stream, 1)) return 0;
  } else if (!xmp.LoadDoc(m_pDocument, 1)) {
    return 0;
  }
  CXML_Element* rdf = xmp.GetRDF();
  if (!rdf) return 0;
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!description || !IsNamed(description, "rdf", "Description")) continue;
    if (!DeclaresBase(description, m_NamespaceBase)) continue;
    for (int32_t j = 0; j < description->ChildCount(); ++j) {
      CXML_Element* element = description->GetChildElement(j);
      if (!element || !ViewIs(element->GetTagView(), key)) continue;
      const CQV_WideString value =
          element->GetChildKind(0) == CXML_Element::Content ? element->GetChildText(0) : CQV_WideString();
      text = value.UTF8Encode();
      return 1;
    }
  }
  return 0;
}

int32_t RIRE_OstrelInfo::EnsureMetadataStream(RIRE_Dictionary* root) {
  if (root->GetStream("Metadata")) {
    RIRE_XMPMetadata xmp;
    if (xmp.LoadDoc(m_pDocument, 1)) return 1;
    m_pDocument->m_bMetadataUnreadable = 1;
    return 0;
  }
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return 0;
  dict->SetName("Type", "Metadata");
  dict->SetName("Subtype", "XML");
  RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, dict);
  if (!stream) {
    RIRE_Object::Release(dict);
    return 0;
  }
  if (!m_pDocument->AddNumberedObject(stream)) {
    RIRE_Object::Release(stream);
    return 0;
  }
  root->SetAt("Metadata", stream, m_pDocument);

  CXML_Element* meta = NewElement("x", "xmpmeta");
  if (!meta) return 0;
  meta->SetAttribute("xmlns:x", kXMPNamespaceMeta);
  meta->SetAttribute("x:xmptk", u"Adobe XMP Core 5.2-c001 63.139439, 2010/09/27-13:37:26        ");
  CXML_Element* rdf = Adopt(meta, NewElement("rdf", "RDF"));
  if (rdf) {
    rdf->SetAttribute("xmlns:rdf", kXMPNamespaceRDF);
    CXML_Element* dates = Adopt(rdf, NewElement("rdf", "Description"));
    if (dates) {
      dates->SetAttribute("rdf:about", u"");
      dates->SetAttribute("xmlns:xmp", kXMPNamespaceBasic);
      const CQV_WideString now = CurrentXMPDate();
      AppendTextElement(dates, "xmp", "CreateDate", now);
      AppendTextElement(dates, "xmp", "ModifyDate", now);
      AppendTextElement(dates, "xmp", "MetadataDate", now);
    }
  }
  RIRE_XMPMetadata::WriteXMPPacket(meta, stream);
  delete meta;
  return 1;
}

void RIRE_OstrelInfo::SetIdentityElementText(CXML_Element* element, int32_t kind) {
  element->RemoveAllChildren();
  // The identifiers are UTF-8 text; reading them back converts to UTF-8 again.
  const CQV_ByteString uri = BuildIdentityURI(kind, m_Identifiers[KindIndex(kind)]);
  element->AppendChildText(CQV_WideString::UTF8Decode(uri));
}

void RIRE_OstrelInfo::AddSchemaProperty(CXML_Element* seq, int32_t kind) {
  CXML_Element* item = Adopt(seq, NewElement("rdf", "li"));
  if (!item) return;
  item->SetAttribute("rdf:parseType", u"Resource");
  const char* key = GetOstrelKeyName(kind);
  const CQV_WideString name = CQV_WideString::FromUTF8(key);
  AppendTextElement(item, "pdfaProperty", "name", name);
  AppendTextElement(item, "pdfaProperty", "valueType", u"Text");
  AppendTextElement(item, "pdfaProperty", "category", u"external");
  CQV_WideString description(u"The ");
  description += name;
  AppendTextElement(item, "pdfaProperty", "description", description);
}

CXML_Element* RIRE_OstrelInfo::BuildSchemaItem() {
  CXML_Element* item = NewElement("rdf", "li");
  if (!item) return nullptr;
  item->SetAttribute("rdf:parseType", u"Resource");
  AppendTextElement(item, "pdfaSchema", "namespaceURI", GetNamespaceURI());
  AppendTextElement(item, "pdfaSchema", "prefix", u"oPDF");
  AppendTextElement(item, "pdfaSchema", "schema", u"OstrelPDF Schema");
  CXML_Element* property = Adopt(item, NewElement("pdfaSchema", "property"));
  CXML_Element* seq = property ? Adopt(property, NewElement("rdf", "Seq")) : nullptr;
  if (seq) {
    for (int32_t kind : kKinds) AddSchemaProperty(seq, kind);
  }
  return item;
}

void RIRE_OstrelInfo::BuildExtensionSchema(CXML_Element* target, int32_t level) {
  if (level == -1) DeclarePDFASchemas(target);
  if (level == 0) {
    CXML_Element* description = Adopt(target, NewElement("rdf", "Description"));
    if (!description) return;
    description->SetAttribute("rdf:about", u"");
    DeclarePDFASchemas(description);
    target = description;
  }
  if (level < 2) {
    target = Adopt(target, NewElement("pdfaExtension", "schemas"));
    if (!target) return;
  }
  if (level < 3) {
    target = Adopt(target, NewElement("rdf", "Bag"));
    if (!target) return;
  }
  if (level < 4) Adopt(target, BuildSchemaItem());
}

void RIRE_OstrelInfo::EnsureSchemaProperties(CXML_Element* schema) {
  CXML_Element* property = schema->FindNamedChild("pdfaSchema", "property");
  CXML_Element* seq = property ? property->FindNamedChild("rdf", "Seq") : nullptr;
  if (!seq) return;
  bool present[3] = {false, false, false};
  for (int32_t i = 0; i < seq->ChildCount(); ++i) {
    CXML_Element* item = seq->GetChildElement(i);
    CXML_Element* name = item ? item->FindNamedChild("pdfaProperty", "name") : nullptr;
    if (!name) continue;
    const CQV_WideString text = TextOf(name);
    for (int32_t k = 0; k < 3; ++k) {
      if (text == CQV_WideString::FromUTF8(GetOstrelKeyName(kKinds[k]))) present[k] = true;
    }
  }
  for (int32_t k = 0; k < 3; ++k) {
    if (!present[k]) AddSchemaProperty(seq, kKinds[k]);
  }
}

CQV_WideString RIRE_OstrelInfo::EnsureExtensionSchema(CXML_Element* rdf) {
  CXML_Element* target = rdf;
  int32_t level = 0;
  CQV_WideString about;
  const CQV_WideString namespaceURI = GetNamespaceURI();
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* child = rdf->GetChildElement(i);
    if (!child) continue;
    CQV_WideString value;
    if (child->GetAttribute("xmlns:pdfaid", value) && value == kXMPNamespacePDFAId) {
      target = child;
      level = -1;
      about = AttributeOf(child, "rdf:about");
    }
    if (DeclaresPDFASchemas(child)) {
      CXML_Element* schemas = child->FindNamedChild("pdfaExtension", "schemas");
      if (!schemas) {
        target = child;
        level = 1;
        break;
      }
      CXML_Element* bag = schemas->FindNamedChild("rdf", "Bag");
      if (!bag) {
        target = schemas;
        level = 2;
        break;
      }
      for (int32_t j = 0; j < bag->ChildCount(); ++j) {
        CXML_Element* item = bag->GetChildElement(j);
        if (!item) continue;
        CXML_Element* uri = item->FindNamedChild("pdfaSchema", "namespaceURI");
        if (uri && TextOf(uri) == namespaceURI) {
          EnsureSchemaProperties(item);
          return about;
        }
      }
      target = bag;
      level = 3;
    } else if (level == -1) {
      break;
    }
  }
  BuildExtensionSchema(target, level);
  return about;
}

void RIRE_OstrelInfo::AddIdentityElement(CXML_Element* rdf, int32_t kind) {
  const CQV_WideString about = EnsureExtensionSchema(rdf);
  const CQV_WideString namespaceURI = GetNamespaceURI();
  CXML_Element* description = nullptr;
  for (int32_t i = 0; i < rdf->ChildCount() && !description; ++i) {
    CXML_Element* child = rdf->GetChildElement(i);
    if (child && IsNamed(child, "rdf", "Description") && AttributeOf(child, "xmlns:oPDF") == namespaceURI)
      description = child;
  }
  if (!description) {
    description = Adopt(rdf, NewElement("rdf", "Description"));
    if (!description) return;
    description->SetAttribute("rdf:about", about);
    description->SetAttribute("xmlns:oPDF", namespaceURI);
  }
  CXML_Element* element = Adopt(description, NewElement("oPDF", GetOstrelKeyName(kind)));
  if (element) SetIdentityElementText(element, kind);
}

void RIRE_OstrelInfo::UpdateMetadata() {
  if (!m_pDocument) return;
  RIRE_Dictionary* root = GetRootDict();
  if (!root || !EnsureMetadataStream(root)) return;
  RIRE_XMPMetadata xmp;
  if (!xmp.LoadDoc(m_pDocument, 1)) {
    m_pDocument->m_bMetadataUnreadable = 1;
    return;
  }
  CXML_Element* rdf = xmp.GetRDF();
  if (!xmp.GetRoot() || !rdf) return;
  int32_t found = 0;
  for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
    CXML_Element* description = rdf->GetChildElement(i);
    if (!description || !IsNamed(description, "rdf", "Description")) continue;
    if (!DeclaresBase(description, m_NamespaceBase)) continue;
    for (int32_t j = 0; j < description->ChildCount(); ++j) {
      CXML_Element* element = description->GetChildElement(j);
      if (!element || !ViewIs(element->GetPrefixView(), "oPDF")) continue;
      for (int32_t kind : kKinds) {
        if (!ViewIs(element->GetTagView(), GetOstrelKeyName(kind))) continue;
        if (m_PresentFlags & kind) SetIdentityElementText(element, kind);
        found |= kind;
      }
    }
  }
  for (int32_t kind : kKinds) {
    if ((m_PresentFlags & kind) && !(found & kind)) AddIdentityElement(rdf, kind);
  }
  RIRE_XMPMetadata::WriteXMPPacket(xmp.GetRoot(), root->GetStream("Metadata"));
}

void RIRE_OstrelInfo::RemoveFromMetadata(uint32_t kinds) {
  if (!m_pDocument) return;
  RIRE_Dictionary* root = GetRootDict();
  if (!root || !root->GetStream("Metadata")) return;
  RIRE_XMPMetadata xmp;
  if (!xmp.LoadDoc(m_pDocument, 1)) return;
  if (CXML_Element* rdf = xmp.GetRDF()) {
    for (int32_t i = 0; i < rdf->ChildCount(); ++i) {
      CXML_Element* description = rdf->GetChildElement(i);
      if (!description || !IsNamed(description, "rdf", "Description")) continue;
      if (!DeclaresBase(description, m_NamespaceBase)) continue;
      if (kinds & kOstrelDocID) {
        rdf->RemoveChildAt(i);
      } else {
        for (int32_t j = description->ChildCount() - 1; j >= 0; --j) {
          CXML_Element* element = description->GetChildElement(j);
          if (!element) continue;
          if (((kinds & kOstrelVersionID) && ViewIs(element->GetTagView(), "cVersionID")) ||
              ((kinds & kOstrelReviewID) && ViewIs(element->GetTagView(), "cReviewID")))
            description->RemoveChildAt(j);
        }
      }
      break;
    }
  }
  RIRE_XMPMetadata::WriteXMPPacket(xmp.GetRoot(), root->GetStream("Metadata"));
}

#include "platform/outside/converter/document_metadata.h"

#include <time.h>

#include <cstdio>

#include "platform/outside/stand_in_system.h"

namespace {

const char kPdfAIdNamespace[] = "http://www.aiim.org/pdfa/ns/id/";
const char kRdfNamespace[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// The cloud service's XMP namespace, which its readers find by the part before the version.
const char kIdentityNamespace[] = "http://ns.ostrelpdf.com/identity/1.0/";
const char* const kIdentityKeys[] = {"cDocID", "cVersionID", "cReviewID"};

bool ReadDigits(const std::string& text, size_t& at, int count, int low, int high, int& value) {
  if (at + count > text.size()) return false;
  int read = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    read = read * 10 + (c - '0');
  }
  if (read < low || read > high) return false;
  value = read;
  at += count;
  return true;
}

// The local time with the offset from UTC in force now.
PdfDate Now() {
  const time_t now = time(nullptr);
  struct tm local = {};
  long offset = 0;
  KtwStandInLocalTime(now, local, offset);
  PdfDate date;
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.hour = local.tm_hour;
  date.minute = local.tm_min;
  date.second = local.tm_sec;
  date.zone = offset == 0 ? 'Z' : offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  date.zoneHours = static_cast<int>(offset / 60);
  date.zoneMinutes = static_cast<int>(offset % 60);
  return date;
}

std::string InfoDateText(const PdfDate& date) {
  char text[64];
  int used = std::snprintf(text, sizeof text, "D:%04d%02d%02d%02d%02d%02d", date.year, date.month, date.day,
                           date.hour, date.minute, date.second);
  if (date.zone == 'Z')
    std::snprintf(text + used, sizeof text - used, "Z");
  else if (date.zone)
    std::snprintf(text + used, sizeof text - used, "%c%02d'%02d'", date.zone, date.zoneHours,
                  date.zoneMinutes);
  return text;
}

std::string XmpDateText(const PdfDate& date) {
  char text[64];
  int used = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", date.year, date.month,
                           date.day, date.hour, date.minute, date.second);
  if (date.zone == 'Z')
    std::snprintf(text + used, sizeof text - used, "Z");
  else if (date.zone)
    std::snprintf(text + used, sizeof text - used, "%c%02d:%02d", date.zone, date.zoneHours,
                  date.zoneMinutes);
  return text;
}

// A text string's bytes as the text they stand for, where only ASCII matters (dates).
std::string AsciiOf(const std::string& bytes) {
  if (bytes.size() < 2 || bytes[0] != '\xFE' || bytes[1] != '\xFF') return bytes;
  std::string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(bytes[i] == 0 ? bytes[i + 1] : '?');
  return text;
}

// UTF-16 as XML character data in UTF-8: markup characters escaped, characters XML 1.0 cannot
// hold left out, an unpaired surrogate as U+FFFD.
std::string XmlText(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || code == 0xFFFE || code == 0xFFFF)
      continue;
    if (code == '&') {
      out += "&amp;";
    } else if (code == '<') {
      out += "&lt;";
    } else if (code == '>') {
      out += "&gt;";
    } else if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

const std::u16string* TextOf(const DocumentDescription& document, const char* key) {
  for (const auto& [name, text] : document.texts)
    if (name == key && !text.empty()) return &text;
  return nullptr;
}

// The prefix the packet binds to the namespace, or empty.
std::string PrefixOf(const std::string& packet, const std::string& namespaceURI) {
  for (const char quote : {'"', '\''}) {
    const std::string value = std::string(1, quote) + namespaceURI + quote;
    for (size_t at = packet.find(value); at != std::string::npos; at = packet.find(value, at + 1)) {
      size_t equals = at;
      while (equals > 0 && (packet[equals - 1] == ' ' || packet[equals - 1] == '=')) --equals;
      size_t start = equals;
      while (start > 0 && packet[start - 1] != ' ' && packet[start - 1] != '\n' &&
             packet[start - 1] != '\t' && packet[start - 1] != '\r' && packet[start - 1] != '<')
        --start;
      const std::string name = packet.substr(start, equals - start);
      if (name.compare(0, 6, "xmlns:") == 0 && name.size() > 6) return name.substr(6);
    }
  }
  return "";
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The value of prefix:name as an element's text or as an attribute, or empty.
std::string PropertyValue(const std::string& packet, const std::string& prefix, const std::string& name) {
  const std::string qualified = prefix + ":" + name;
  const size_t element = packet.find("<" + qualified + ">");
  if (element != std::string::npos) {
    const size_t start = element + qualified.size() + 2;
    const size_t end = packet.find("</" + qualified + ">", start);
    return end == std::string::npos ? "" : Trimmed(packet.substr(start, end - start));
  }
  for (const char quote : {'"', '\''}) {
    const std::string attribute = qualified + "=" + quote;
    const size_t at = packet.find(attribute);
    if (at == std::string::npos) continue;
    const size_t start = at + attribute.size();
    const size_t end = packet.find(quote, start);
    return end == std::string::npos ? "" : Trimmed(packet.substr(start, end - start));
  }
  return "";
}

bool HasPdfA1OutputIntent(const PdfFile& file, const PdfValue& catalog) {
  const PdfValue* entry = catalog.Find("OutputIntents");
  PdfObject intents;
  if (!entry || !file.Resolve(*entry, intents) || intents.value.kind != PdfValue::Array) return false;
  for (const PdfValue& item : intents.value.items) {
    PdfObject intent;
    if (!file.Resolve(item, intent) || intent.value.kind != PdfValue::Dictionary) continue;
    const PdfValue* subtype = intent.value.Find("S");
    const PdfValue* profile = intent.value.Find("DestOutputProfile");
    PdfObject stream;
    if (subtype && subtype->kind == PdfValue::Name && subtype->text == "GTS_PDFA1" && profile &&
        file.Resolve(*profile, stream) && stream.isStream)
      return true;
  }
  return false;
}

std::string Element(const char* name, const std::string& content) {
  return std::string("   <") + name + ">" + content + "</" + name + ">\n";
}

std::string ListElement(const char* name, const char* list, bool defaultLanguage,
                        const std::u16string& text) {
  return std::string("   <") + name + "><rdf:" + list + "><rdf:li" +
         (defaultLanguage ? " xml:lang=\"x-default\"" : "") + ">" + XmlText(text) + "</rdf:li></rdf:" + list +
         "></" + name + ">\n";
}

std::string Description(const std::string& namespaces, const std::string& properties) {
  if (properties.empty()) return "";
  return "  <rdf:Description rdf:about=\"\"" + namespaces + ">\n" + properties + "  </rdf:Description>\n";
}

// The PDF/A extension schema (ISO 19005-1, 6.7.8) that describes the identity's namespace.
std::string IdentitySchema() {
  std::string properties;
  for (const char* key : kIdentityKeys) {
    properties += std::string("       <rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>") + key +
                  "</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
                  "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>The " +
                  key + "</pdfaProperty:description></rdf:li>\n";
  }
  return std::string(
             "   <pdfaExtension:schemas>\n    <rdf:Bag>\n     <rdf:li rdf:parseType=\"Resource\">\n"
             "      <pdfaSchema:namespaceURI>") +
         kIdentityNamespace +
         "</pdfaSchema:namespaceURI>\n      <pdfaSchema:prefix>oPDF</pdfaSchema:prefix>\n"
         "      <pdfaSchema:schema>OstrelPDF Schema</pdfaSchema:schema>\n      <pdfaSchema:property>\n"
         "      <rdf:Seq>\n" +
         properties +
         "      </rdf:Seq>\n      </pdfaSchema:property>\n     </rdf:li>\n    </rdf:Bag>\n"
         "   </pdfaExtension:schemas>\n";
}

std::string IdentityURI(const char* key, const std::string& identifier) {
  return std::string("/") + key + "/" + identifier;
}

}  // namespace

bool ParsePdfDate(const std::string& text, PdfDate& date) {
  size_t at = text.compare(0, 2, "D:") == 0 ? 2 : 0;
  const size_t length = text.size();
  if (!ReadDigits(text, at, 4, 0, 9999, date.year)) return false;
  int* const fields[] = {&date.month, &date.day, &date.hour, &date.minute, &date.second};
  const int lows[] = {1, 1, 0, 0, 0};
  const int highs[] = {12, 31, 23, 59, 59};
  for (int i = 0; i < 5 && at < length && text[at] >= '0' && text[at] <= '9'; ++i)
    if (!ReadDigits(text, at, 2, lows[i], highs[i], *fields[i])) return false;
  if (at < length) {
    const char zone = text[at++];
    if (zone != 'Z' && zone != '+' && zone != '-') return false;
    date.zone = zone;
    // Writers put an offset after Z too ("Z00'00'"), and quotes where they like.
    while (at < length && text[at] == '\'') ++at;
    if (at < length) {
      if (!ReadDigits(text, at, 2, 0, 23, date.zoneHours)) return false;
      if (at < length && text[at] == '\'') ++at;
      if (at < length && !ReadDigits(text, at, 2, 0, 59, date.zoneMinutes)) return false;
    }
    while (at < length && text[at] == '\'') ++at;
    if (zone == 'Z') date.zoneHours = date.zoneMinutes = 0;
  }
  return at == length;
}

PdfDate CreationDateOf(const PdfFile& file) {
  const PdfValue* entry = file.Trailer().Find("Info");
  PdfObject info;
  PdfDate date;
  if (entry && file.Resolve(*entry, info) && info.value.kind == PdfValue::Dictionary) {
    const PdfValue* created = info.value.Find("CreationDate");
    if (created && created->kind == PdfValue::String && ParsePdfDate(AsciiOf(created->text), date))
      return date;
  }
  return Now();
}

bool IsPdfA1Export(const PdfFile& file, const PdfValue& catalog, std::string& why) {
  const PdfValue* entry = catalog.Find("Metadata");
  PdfObject metadata;
  // A filtered packet is no PDF/A-1 metadata (ISO 19005-1, 6.7.2), and no packet this reads.
  if (!entry || !file.Resolve(*entry, metadata) || !metadata.isStream || metadata.value.Find("Filter") ||
      metadata.data.find(kRdfNamespace) == std::string::npos) {
    why = "the export has no readable XMP metadata";
    return false;
  }
  const std::string prefix = PrefixOf(metadata.data, kPdfAIdNamespace);
  if (prefix.empty() || PropertyValue(metadata.data, prefix, "part") != "1") {
    why = "the export does not declare PDF/A-1";
    return false;
  }
  if (!HasPdfA1OutputIntent(file, catalog)) {
    why = "the export has no PDF/A output intent with an ICC profile";
    return false;
  }
  return true;
}

std::string InformationDictionary(const DocumentDescription& document) {
  std::string dictionary = "<<";
  for (const auto& [key, text] : document.texts)
    if (!text.empty()) dictionary += PdfName(key) + PdfTextString(text) + "\n";
  const std::string date = PdfLiteral(InfoDateText(document.created));
  return dictionary + "/CreationDate" + date + "\n/ModDate" + date + ">>";
}

std::string IdentityDictionary(const DocumentDescription& document) {
  const std::pair<const char*, const std::string*> identifiers[] = {{kIdentityKeys[0], &document.docId},
                                                                    {kIdentityKeys[1], &document.versionId}};
  std::string dictionary = "<</Type/OstrelPDF";
  for (const auto& [key, identifier] : identifiers)
    dictionary +=
        std::string("/") + key + "<</Type/" + key + "/URI" + PdfLiteral(IdentityURI(key, *identifier)) + ">>";
  return dictionary + ">>";
}

std::string MetadataPacket(const DocumentDescription& document, bool pdfA1b) {
  auto text = [&](const char* key) { return TextOf(document, key); };
  std::string dublinCore;
  if (auto* title = text("Title")) dublinCore += ListElement("dc:title", "Alt", true, *title);
  if (auto* author = text("Author")) dublinCore += ListElement("dc:creator", "Seq", false, *author);
  if (auto* subject = text("Subject")) dublinCore += ListElement("dc:description", "Alt", true, *subject);
  std::string adobePdf;
  if (auto* producer = text("Producer")) adobePdf += Element("pdf:Producer", XmlText(*producer));
  if (auto* keywords = text("Keywords")) adobePdf += Element("pdf:Keywords", XmlText(*keywords));
  std::string basic;
  if (auto* creator = text("Creator")) basic += Element("xmp:CreatorTool", XmlText(*creator));
  const std::string date = XmpDateText(document.created);
  basic +=
      Element("xmp:CreateDate", date) + Element("xmp:ModifyDate", date) + Element("xmp:MetadataDate", date);

  const std::string extension =
      " xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\""
      " xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\""
      " xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\"";
  std::string identification;
  if (pdfA1b) {
    identification =
        Description(std::string(" xmlns:pdfaid=\"") + kPdfAIdNamespace + "\"" + extension,
                    Element("pdfaid:part", "1") + Element("pdfaid:conformance", "B") + IdentitySchema());
  } else {
    identification = Description(extension, IdentitySchema());
  }
  // The identifiers are hexadecimal: nothing in them needs escaping.
  const std::string identity = Element("oPDF:cDocID", IdentityURI(kIdentityKeys[0], document.docId)) +
                               Element("oPDF:cVersionID", IdentityURI(kIdentityKeys[1], document.versionId));

  std::string packet =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"" +
      std::string(kRdfNamespace) + "\">\n" + identification +
      Description(" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"", dublinCore) +
      Description(" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"", adobePdf) +
      Description(" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"", basic) +
      Description(std::string(" xmlns:oPDF=\"") + kIdentityNamespace + "\"", identity) +
      " </rdf:RDF>\n</x:xmpmeta>\n";
  // Room for an editor to change the packet in place, as XMP writers leave.
  for (int line = 0; line < 20; ++line) packet += std::string(99, ' ') + "\n";
  return packet + "<?xpacket end=\"w\"?>";
}

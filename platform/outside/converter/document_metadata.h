// The document information, the cloud identity and the XMP metadata of the stand-in converter's
// result. The printer the converter stands for knows the document only through the record, so
// the information dictionary holds the record's texts and the creation date, and nothing
// LibreOffice copied from the workbook; the XMP then says what the dictionary says (ISO 32000-1,
// 14.3.2), in the plain export as in the PDF/A-1 one, which is also checked and declared here.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/outside/converter/pdf_update.h"

// A date of the information dictionary (ISO 32000-1, 7.9.4: D:YYYYMMDDHHmmSSOHH'mm', every part
// after the year optional). zone is 'Z', '+' or '-', or 0 when the date gives none.
struct PdfDate {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  char zone = 0;
  int zoneHours = 0, zoneMinutes = 0;
};

bool ParsePdfDate(const std::string& text, PdfDate& date);

// What the converter writes of the document: the record's texts by information key ("Title",
// "Author", ...), the creation date (also the modification date, as the document was last
// changed when it was made) and the identifiers the cloud service knows it by.
struct DocumentDescription {
  std::vector<std::pair<std::string, std::u16string>> texts;  // empty texts are not written
  PdfDate created;
  std::string docId;
  std::string versionId;
};

// The creation date of the export's information dictionary when it reads as a date, else the
// time of this call.
PdfDate CreationDateOf(const PdfFile& file);

// True when the export's XMP declares part 1 of the PDF/A standard and its catalogue has a
// GTS_PDFA1 output intent with an ICC profile; otherwise why says what is missing.
bool IsPdfA1Export(const PdfFile& file, const PdfValue& catalog, std::string& why);

// The information dictionary, as object syntax.
std::string InformationDictionary(const DocumentDescription& document);

// The catalogue's OstrelPDF entry value: the document and version identifiers as identity URIs.
std::string IdentityDictionary(const DocumentDescription& document);

// The XMP packet: each information entry with an XMP equivalent (Title dc:title, Author
// dc:creator, Subject dc:description, Keywords pdf:Keywords, Producer pdf:Producer, Creator
// xmp:CreatorTool, the dates xmp:CreateDate, xmp:ModifyDate and xmp:MetadataDate), the identity
// in the service's namespace with the PDF/A extension schema that describes it, and with pdfA1b
// the PDF/A-1 identification at conformance level B.
std::string MetadataPacket(const DocumentDescription& document, bool pdfA1b);

// The document information and the XMP metadata of the stand-in converter's result. The printer
// the converter stands for knows the document only through the record, so the information
// dictionary holds the record's texts and the creation date, and nothing LibreOffice copied from
// the workbook; the XMP then says what the dictionary says (ISO 32000-1, 14.3.2), in the plain
// export as in the PDF/A-1 one, which is also checked and declared here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

class RIRE_Document;

// One entry of the document information dictionary as the converter writes it.
struct DocumentInfoText {
  const char* key;    // "Title", "Author", ...
  const WCHAR* text;  // null or empty: not written
};

// Makes the information dictionary hold the non-empty texts and, of what was there before, only
// a CreationDate that reads as a date (the time of this call otherwise); ModDate is set to the
// creation date, as the document was last changed when it was made. False when the dictionary
// cannot be made.
bool WriteDocumentInformation(RIRE_Document* document, const DocumentInfoText* texts, int32_t count);

// True when the XMP declares part 1 of the PDF/A standard and the catalogue has a GTS_PDFA1
// output intent with an ICC profile; otherwise why says what is missing.
bool IsPdfA1Document(RIRE_Document* document, std::string& why);

// Brings the XMP in line with the information dictionary: each entry with an XMP equivalent
// (Title dc:title, Author dc:creator, Subject dc:description, Keywords pdf:Keywords, Producer
// pdf:Producer, Creator xmp:CreatorTool, CreationDate xmp:CreateDate, ModDate xmp:ModifyDate)
// is written there, and an equivalent whose entry is absent is taken out; xmp:MetadataDate, when
// present, follows xmp:ModifyDate. With declarePdfA1b the XMP also declares conformance level
// B. False when the document has no readable XMP (or, with declarePdfA1b, no PDF/A
// identification).
bool KeepMetadataInStep(RIRE_Document* document, bool declarePdfA1b);

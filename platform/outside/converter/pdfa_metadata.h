// PDF/A-1 upkeep of the stand-in converter: whether LibreOffice's export came out as PDF/A-1,
// and the XMP properties that must say what the document information dictionary says once the
// record's properties are written into it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

class RIRE_Document;

// One entry of the document information dictionary as the converter writes it.
struct PdfAInfoText {
  const char* key;    // "Title", "Author", ...
  const WCHAR* text;  // null or empty: not written
};

// True when the XMP declares part 1 of the PDF/A standard and the catalogue has a GTS_PDFA1
// output intent with an ICC profile; otherwise why says what is missing.
bool IsPdfA1Document(RIRE_Document* document, std::string& why);

// Declares conformance level B in the XMP and writes each non-empty text into its XMP
// equivalent (Title dc:title, Author dc:creator, Subject dc:description, Keywords pdf:Keywords,
// Producer pdf:Producer, Creator xmp:CreatorTool); other keys have none and are passed over.
// False when the document has no readable XMP.
bool DeclarePdfA1b(RIRE_Document* document, const PdfAInfoText* texts, int32_t count);

// The wrapper PDF of a rights-protected redaction: the redacted workbook with a notice across the
// top of its first page (a lock and the product logo, two centred lines of text with links to
// the reader download and to the maker's site) telling readers that the full content is
// protected by Microsoft RMS.
#pragma once

#include <string>
#include <vector>

#include "core/runtime/wide_string.h"

class CQV_DIBitmap;
class RIRE_Document;

// The notice's six texts: 0-2 the first line (bold), 3-5 the second (regular); 1 and 4 are links.
std::vector<CQV_WideString> RmsBannerTexts();
// The two link addresses: the reader download ("redaction_here") and the maker's page
// ("redaction_varne"), blanks written as %20.
std::vector<CQV_ByteString> RmsBannerUrls();

// Draws the notice onto page 1 and writes its content again; draws nothing unless the document and
// both bitmaps exist, there are six texts and two addresses, and page 1 and both fonts are there.
void BuildRmsWrapperPage(RIRE_Document* document, const CQV_DIBitmap* logo, const CQV_DIBitmap* lock,
                         const std::vector<CQV_WideString>& texts, const std::vector<CQV_ByteString>& urls);

// Reads source, adds the notice (the module's PNG resources 640, the logo, and 641, the lock) and
// writes destination. 1 when destination was written; 0 when source cannot be parsed (nothing is
// written then) or the writer failed.
int AddRmsWrapperBanner(CQV_WideString source, CQV_WideString destination);

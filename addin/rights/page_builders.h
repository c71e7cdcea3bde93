// Building a page of the add-in's own over the PDF engine: a line of text, a web link and a
// bitmap, each appended after the page's existing objects. The builders take over the state
// records and strings handed to them and release them on every path.
#pragma once

#include "core/pdf/page/graphic_states.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/geometry.h"

class CQV_DIBitmap;
class RIRE_Document;
class RIRE_Page;

// A text object at (x, y) in page space; text is in the encoding of the text state's font.
// Without a document or page nothing is added.
void AddTextObject(RIRE_Document* document, RIRE_Page* page, RIRE_SharedHandle<RIRE_TextParams> textState,
                   RIRE_SharedHandle<RIRE_ColorParams> colorState, CQV_ByteString text, float x, float y);

// A borderless, printable link annotation over rect (left, bottom, right, top in page space) that
// opens uri, appended to the page's Annots. False, with nothing added, without document or page.
bool AddUriLinkAnnotation(RIRE_Document* document, RIRE_Page* page, const float rect[4], CQV_ByteString uri);

// The bitmap as an image drawn through matrix (the unit square to page space), after the page's
// last object. Nothing happens unless all four are given and the bitmap can be stored.
void AddBitmapToPage(RIRE_Document* document, RIRE_Page* page, const CQV_DIBitmap* bitmap,
                     const CQV_Matrix* matrix);

// Small editing operations on a document's objects that the content-writing code stands on:
// a content stream a page may overwrite, turning nested direct objects into numbered ones,
// dropping an object number and replacing the catalog.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"

class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Object;
class RIRE_ObjectHolder;
class RIRE_Stream;

// A stream of the page's Contents that no other page shows, so that overwriting it changes
// this page only; a new numbered stream (set as Contents) when there is none. The later streams
// of a Contents array that no other page shares are emptied. Null without a page dictionary, or
// when Contents is neither a stream nor an array (or memory runs out).
RIRE_Stream* GetWritableContentStream(RIRE_Document* document, RIRE_Dictionary* pageDict);

// Every GetWritableContentStream first holds each page's Contents against the table it keeps of
// which page shows which stream, a comparison a page. A caller that alone changes pages'
// Contents, and only through GetWritableContentStream, page after page, holds one of these
// meanwhile: the table is checked once, when it is made, and then trusted, so that editing every
// page stays linear in the page count.
class RIRE_ContentSharingScope {
 public:
  explicit RIRE_ContentSharingScope(RIRE_Document* document);
  ~RIRE_ContentSharingScope();
  RIRE_ContentSharingScope(const RIRE_ContentSharingScope&) = delete;
  RIRE_ContentSharingScope& operator=(const RIRE_ContentSharingScope&) = delete;

 private:
  RIRE_Document* m_pDocument;
  int32_t m_bTrusting = 0;
};

// Numbers the direct streams (streams) and direct dictionaries (dictionaries) found below object
// and puts references in their places. pathStack (object addresses of the walk so far) breaks
// reference cycles; without it a cycle is followed as far as the object nesting limit.
void MakeObjectsIndirect(RIRE_Document* document, RIRE_Object* object, int32_t streams, int32_t dictionaries,
                         CQV_TypedArray<RIRE_Object*>* pathStack);

// The object keeps existing (the caller still owns what it holds) but is no longer part of the
// document, and the file's parser forgets the number too.
void ForgetIndirectObject(RIRE_ObjectHolder* holder, uint32_t objNum);

// The catalog becomes the object of that number (null when there is none or it is no
// dictionary).
void SetRootObject(RIRE_Document* document, uint32_t objNum);

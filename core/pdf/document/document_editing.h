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

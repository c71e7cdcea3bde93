// Removal of the "Artifact" and "P" marked-content marks from a document's pages and from the
// form XObjects they draw: each content is parsed into page objects, the marks of those tags
// are taken off the objects, and the content is written anew from them. Other marks, and
// everything the marks enclosed, stay.
#pragma once

#include <cstdint>

class RIRE_Document;

// Decoded content one page or form may have, and all of them together, for their marks to be
// taken out. The size is counted a piece at a time before anything is parsed, so a small file
// whose streams inflate to gigabytes costs neither the memory nor the time.
constexpr uint64_t kMaxPageContentSize = uint64_t{64} << 20;
constexpr uint64_t kMaxDocumentContentSize = uint64_t{1} << 30;

// RemoveContentMarks' answer when a page's content, a form's or the document's, is larger than
// the bounds above, or memory ran out: the document may then be changed in part and is not to
// be written.
constexpr int32_t kContentMarksFailed = -1;

// For each page: the marks taken off its objects and its content written anew, as one stream
// the page alone shows, or one it shares with the pages that showed the same content with the
// same resources before. Each form XObject a page draws is changed once, in place, for every
// page that draws it. Pages and forms that hold no such mark, whose content cannot be read or
// does not parse whole, are left alone. Answers the number of pages changed, or
// kContentMarksFailed.
int32_t RemoveContentMarks(RIRE_Document* document);

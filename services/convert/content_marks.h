// Removal of marked-content sequences' marks from page content: the BMC/BDC operator of each
// sequence whose tag is listed, with its operands, and the EMC that closes it. The content in
// between stays; marks with other tags stay as they are.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class RIRE_Document;

// The content with the marks of the given tags (names without the slash) taken out; the other
// bytes are kept as they are.
std::string StripContentMarks(std::string_view content, std::initializer_list<std::string_view> tags);

// Decoded content one page may have, and all pages together, for their marks to be taken out.
// The content is decoded a piece at a time and never held past these bounds, so a small file
// whose streams inflate to gigabytes costs neither the memory nor the time.
constexpr uint64_t kMaxPageContentSize = uint64_t{64} << 20;
constexpr uint64_t kMaxDocumentContentSize = uint64_t{1} << 30;

// RemoveContentMarks' answer when a page's content, or the document's, is larger than the
// bounds above, or memory ran out: the document may then be changed in part and is not to be
// written.
constexpr int32_t kContentMarksFailed = -1;

// For each page: its content streams joined, the "Artifact" and "P" marks taken out, written
// back as one stream the page alone shows (a new one where another page shows its stream too).
// Pages whose content holds no such mark, or whose content cannot be read,
// are left alone. Answers the number of pages changed, or kContentMarksFailed.
int32_t RemoveContentMarks(RIRE_Document* document);

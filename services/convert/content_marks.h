// Removal of marked-content sequences' marks from page content: the BMC/BDC operator of each
// sequence whose tag is listed, with its operands, and the EMC that closes it. The content in
// between stays; marks with other tags stay as they are.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

class RIRE_Document;

// The content with the marks of the given tags (names without the slash) taken out; the other
// bytes are kept as they are.
std::string StripContentMarks(std::string_view content, std::initializer_list<std::string_view> tags);

// For each page: its content streams joined, the "Artifact" and "P" marks taken out, written
// back as one stream. Pages whose content holds no such mark are left alone. Answers the
// number of pages changed.
int32_t RemoveContentMarks(RIRE_Document* document);

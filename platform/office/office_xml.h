// A small XML reader and writer for the parts of a workbook package and for ribbon XML: enough
// of XML 1.0 to read what Office writes (elements, attributes, text, CDATA, comments, processing
// instructions, character and the five predefined entity references) and to refuse what is not
// well-formed. Texts are UTF-8.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct COfficeXmlElement {
  std::string name;  // qualified, as written ("cp:keywords")
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<std::unique_ptr<COfficeXmlElement>> children;
  std::string text;  // all character data directly inside, concatenated

  // The name without its prefix.
  std::string_view LocalName() const;
  // Attribute by qualified name; null when absent.
  const std::string* Attribute(std::string_view qualifiedName) const;
  // First child whose local name matches; null when none.
  const COfficeXmlElement* Child(std::string_view localName) const;
  // Depth-first search (this element included) for an element whose attribute has the value.
  const COfficeXmlElement* FindByAttribute(std::string_view attribute, std::string_view value) const;
};

// A reader of one pass over XML text, element by element, with no tree built (a sheet of a few
// hundred megabytes costs many times its size as a tree). Any callback answering false stops
// the pass, which then fails.
class IOfficeXmlHandler {
 public:
  // An element opens; the root is at depth 0. Attribute values are decoded.
  virtual bool StartElement(std::string_view name,
                            const std::vector<std::pair<std::string, std::string>>& attributes,
                            int depth) = 0;
  // Decoded character data (or CDATA) directly inside the innermost open element, in pieces.
  virtual bool Text(std::string_view) { return true; }
  // The element opened at `depth` closes (right after StartElement for an empty element).
  virtual bool EndElement(std::string_view, int) { return true; }

 protected:
  ~IOfficeXmlHandler() = default;
};

// Where a pass failed: the line counts from 1 and the column (bytes after the line's start)
// from 0.
struct COfficeXmlPosition {
  size_t line = 1;
  size_t column = 0;
  size_t byte = 0;
};

// Runs the handler over the text; false when the text is not one well-formed element or the
// handler stopped the pass, and *error and *where (when given) then say why and where. The same
// XML is accepted and refused as by ParseOfficeXml.
bool ScanOfficeXml(std::string_view text, IOfficeXmlHandler& handler, std::string* error = nullptr,
                   COfficeXmlPosition* where = nullptr);

// Null when the text is not one well-formed element (with an optional prolog and trailing
// comments); *error (when given) then says why. Nesting deeper than 256 levels is refused.
std::unique_ptr<COfficeXmlElement> ParseOfficeXml(std::string_view text, std::string* error = nullptr);

// Escapes &, <, > and both quote kinds.
std::string EscapeOfficeXml(std::string_view text);

// The element as XML text (no declaration): attributes in order, then the text, then the
// children. Enough for the package parts this stand-in rewrites, which hold no mixed content.
std::string SerializeOfficeXml(const COfficeXmlElement& element);

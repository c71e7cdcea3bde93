/*
 * Reads XML in a single forward pass and writes element trees back as text. The parser keeps one
 * position in the text and a list of open element names, and reports starts, text and ends to a
 * handler as it meets them. Building a tree is just one such handler, so scanning and tree parsing
 * accept the same input. The first failure ends the pass and fixes the error and its position; by
 * then the handler may already have seen part of the document.
 */
#include "platform/office/office_xml.h"

#include <algorithm>
#include <cstdint>

namespace {

// Also bounds the recursion of the tree functions below when they run on a parsed tree.
constexpr int kMaxDepth = 256;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// Bytes from 0x80 up count as name characters, so multi-byte UTF-8 names pass without being
// decoded. The cast matters because plain char may be signed, which would make those bytes
// negative.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}

// Expects a code point already checked by Decode: no surrogates and nothing above 0x10FFFF. For
// example, 0x20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Holds views into the text and a reference to the handler, so both must outlive it. An instance
// serves one call of Document, since position, open names and error are not reset.
class Parser {
 public:
  Parser(std::string_view text, IOfficeXmlHandler& handler) : m_text(text), m_handler(handler) {}

  bool Document() {
    // A byte order mark is skipped but still counts in reported byte offsets and in columns of the
    // first line.
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
    if (!SkipMisc()) return false;
    if (AtEnd() || Peek() != '<') return Fail("no root element");
    if (!Elements()) return false;
    if (!SkipMisc()) return false;
    if (!AtEnd()) return Fail("content after the root element");
    return true;
  }

  std::string m_error;
  COfficeXmlPosition m_where;

 private:
  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Peek() const { return m_text[m_pos]; }
  bool StartsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
  bool Fail(const char* why) {
    if (m_error.empty()) {
      m_where.byte = std::min(m_pos, m_text.size());
      for (size_t i = 0; i < m_where.byte; ++i) {
        if (m_text[i] == '\n') {
          ++m_where.line;
          m_where.column = 0;
        } else {
          ++m_where.column;
        }
      }
      m_error = std::string(why) + " at line " + std::to_string(m_where.line) + ", column " +
                std::to_string(m_where.column) + " (byte " + std::to_string(m_where.byte) + ")";
    }
    return false;
  }
  bool Stopped() { return Fail("stopped by its reader"); }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++m_pos;
  }
  bool SkipPast(std::string_view end) {
    size_t at = m_text.find(end, m_pos);
    if (at == std::string_view::npos) return Fail("unterminated markup");
    m_pos = at + end.size();
    return true;
  }
  // Prolog, comments, processing instructions and a doctype between top-level items.
  bool SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) {
        if (!SkipPast("?>")) return false;
      } else if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("<!DOCTYPE")) {
        if (!SkipPast(">")) return false;
      } else {
        return true;
      }
    }
  }
  bool Name(std::string_view& out) {
    size_t start = m_pos;
    while (!AtEnd() && IsNameChar(Peek())) ++m_pos;
    if (m_pos == start) return Fail("name expected");
    out = m_text.substr(start, m_pos - start);
    return true;
  }
  // Character data with references decoded, appended to out.
  bool Decode(std::string_view raw, std::string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '&') {
        out += c;
        continue;
      }
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) return Fail("unterminated reference");
      std::string_view ref = raw.substr(i + 1, semi - i - 1);
      if (ref == "lt")
        out += '<';
      else if (ref == "gt")
        out += '>';
      else if (ref == "amp")
        out += '&';
      else if (ref == "quot")
        out += '"';
      else if (ref == "apos")
        out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        uint32_t cp = 0;
        bool hex = ref[1] == 'x';
        std::string_view digits = ref.substr(hex ? 2 : 1);
        // Eight digits at most keep cp within 32 bits: FFFFFFFF just fits, and 99999999 is well
        // below it. The range test after the loop therefore never sees a wrapped value.
        if (digits.empty() || digits.size() > 8) return Fail("bad character reference");
        for (char d : digits) {
          int v = (d >= '0' && d <= '9')          ? d - '0'
                  : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                  : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                  : -1;
          if (v < 0) return Fail("bad character reference");
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
          return Fail("character reference out of range");
        AppendUtf8(out, cp);
      } else {
        return Fail("unknown entity");
      }
      // Continues after the ';', so decoded characters are not scanned again: "&amp;lt;" gives the
      // text "&lt;", not "<".
      i = semi;
    }
    return true;
  }

  // A start tag at m_pos ('<'): its name and attributes go to the handler; `empty` tells an
  // element closed in its own tag.
  bool StartTag(bool& empty) {
    ++m_pos;  // '<'
    std::string_view name;
    if (!Name(name)) return false;
    m_attributes.clear();
    empty = false;
    for (;;) {
      // Remembers where the last name or value ended, to tell whether a blank follows. Both tag
      // endings are tested before that check because they need no blank, while a="1"b="2" is
      // refused.
      size_t before = m_pos;
      SkipSpace();
      if (AtEnd()) return Fail("unterminated start tag");
      if (StartsWith("/>")) {
        m_pos += 2;
        empty = true;
        break;
      }
      if (Peek() == '>') {
        ++m_pos;
        break;
      }
      if (m_pos == before) return Fail("blank expected between attributes");
      std::string_view attribute;
      if (!Name(attribute)) return false;
      SkipSpace();
      if (AtEnd() || Peek() != '=') return Fail("'=' expected");
      ++m_pos;
      SkipSpace();
      if (AtEnd() || (Peek() != '"' && Peek() != '\'')) return Fail("quoted value expected");
      char quote = Peek();
      size_t end = m_text.find(quote, m_pos + 1);
      if (end == std::string_view::npos) return Fail("unterminated attribute value");
      std::string_view raw = m_text.substr(m_pos + 1, end - m_pos - 1);
      // Tested on the raw value, before decoding, so "&lt;" remains allowed.
      if (raw.find('<') != std::string_view::npos) return Fail("'<' in attribute value");
      std::string value;
      if (!Decode(raw, value)) return false;
      for (const auto& existing : m_attributes)
        if (existing.first == attribute) return Fail("attribute repeated");
      m_attributes.emplace_back(std::string(attribute), std::move(value));
      m_pos = end + 1;
    }
    // Taken before the element is pushed, so the root gets 0. An empty element gets both callbacks
    // with this same depth and never enters m_open.
    const int depth = static_cast<int>(m_open.size());
    if (!m_handler.StartElement(name, m_attributes, depth)) return Stopped();
    if (empty) {
      if (!m_handler.EndElement(name, depth)) return Stopped();
    } else {
      m_open.push_back(name);
    }
    return true;
  }

  // The root element and everything inside it, without recursion: the open elements are a list.
  bool Elements() {
    bool empty = false;
    if (!StartTag(empty)) return false;
    while (!m_open.empty()) {
      if (AtEnd()) return Fail("unterminated element");
      if (StartsWith("</")) {
        m_pos += 2;
        std::string_view closing;
        if (!Name(closing)) return false;
        if (closing != m_open.back()) return Fail("end tag does not match");
        SkipSpace();
        if (AtEnd() || Peek() != '>') return Fail("'>' expected");
        ++m_pos;
        // Popped before the callback, so that the remaining size equals the depth given to
        // StartElement for the same element.
        m_open.pop_back();
        if (!m_handler.EndElement(closing, static_cast<int>(m_open.size()))) return Stopped();
      } else if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("<![CDATA[")) {
        // Skips the nine characters of the CDATA opening. The content goes to the handler
        // undecoded, so "&amp;" in it stays five characters.
        size_t start = m_pos + 9;
        if (!SkipPast("]]>")) return false;
        if (!m_handler.Text(m_text.substr(start, m_pos - 3 - start))) return Stopped();
      } else if (StartsWith("<?")) {
        if (!SkipPast("?>")) return false;
      } else if (Peek() == '<') {
        // With 256 elements open, a further one is refused even if it is empty; the deepest depth
        // a handler sees is 255.
        if (static_cast<int>(m_open.size()) >= kMaxDepth) return Fail("nesting too deep");
        if (!StartTag(empty)) return false;
      } else {
        size_t end = m_text.find('<', m_pos);
        if (end == std::string_view::npos) return Fail("unterminated element");
        // The buffer is reused for each run, as m_attributes is for each tag, so a handler must
        // copy what it wants to keep after its callback returns.
        m_decoded.clear();
        if (!Decode(m_text.substr(m_pos, end - m_pos), m_decoded)) return false;
        m_pos = end;
        if (!m_handler.Text(m_decoded)) return Stopped();
      }
    }
    return true;
  }

  std::string_view m_text;
  IOfficeXmlHandler& m_handler;
  size_t m_pos = 0;
  std::vector<std::string_view> m_open;  // names of the elements open now, the root first
  std::vector<std::pair<std::string, std::string>> m_attributes;
  std::string m_decoded;
};

// Builds the element tree from the pass.
class TreeBuilder : public IOfficeXmlHandler {
 public:
  bool StartElement(std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes,
                    int) override {
    auto element = std::make_unique<COfficeXmlElement>();
    element->name.assign(name);
    element->attributes = attributes;
    // The raw pointer stays valid after the move, because the element lives on the heap and only
    // its owner changes, even when the parent's children vector grows.
    COfficeXmlElement* raw = element.get();
    if (m_open.empty())
      m_root = std::move(element);
    else
      m_open.back()->children.push_back(std::move(element));
    m_open.push_back(raw);
    return true;
  }
  bool Text(std::string_view text) override {
    m_open.back()->text.append(text);
    return true;
  }
  bool EndElement(std::string_view, int) override {
    m_open.pop_back();
    return true;
  }
  std::unique_ptr<COfficeXmlElement> m_root;

 private:
  std::vector<COfficeXmlElement*> m_open;
};

}  // namespace

std::string_view COfficeXmlElement::LocalName() const {
  std::string_view n = name;
  size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

const std::string* COfficeXmlElement::Attribute(std::string_view qualifiedName) const {
  for (const auto& a : attributes)
    if (a.first == qualifiedName) return &a.second;
  return nullptr;
}

// Looks at direct children only and ignores prefixes, unlike Attribute, which compares the name as
// written.
const COfficeXmlElement* COfficeXmlElement::Child(std::string_view localName) const {
  for (const auto& c : children)
    if (c->LocalName() == localName) return c.get();
  return nullptr;
}

const COfficeXmlElement* COfficeXmlElement::FindByAttribute(std::string_view attribute,
                                                            std::string_view value) const {
  const std::string* own = Attribute(attribute);
  if (own && *own == value) return this;
  for (const auto& c : children)
    if (const COfficeXmlElement* found = c->FindByAttribute(attribute, value)) return found;
  return nullptr;
}

// The outputs are written only on failure; on success they keep what the caller had in them.
bool ScanOfficeXml(std::string_view text, IOfficeXmlHandler& handler, std::string* error,
                   COfficeXmlPosition* where) {
  Parser parser(text, handler);
  if (parser.Document()) return true;
  if (error) *error = parser.m_error;
  if (where) *where = parser.m_where;
  return false;
}

std::unique_ptr<COfficeXmlElement> ParseOfficeXml(std::string_view text, std::string* error) {
  TreeBuilder tree;
  if (!ScanOfficeXml(text, tree, error)) return nullptr;
  // The explicit move is needed because m_root is a member, not a local variable. On failure the
  // partly built tree is dropped with the builder.
  return std::move(tree.m_root);
}

// Works in one pass, so the '&' of an inserted reference is not escaped again. Multi-byte UTF-8
// passes through unchanged, as the five characters are all ASCII.
std::string EscapeOfficeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {
void SerializeInto(const COfficeXmlElement& e, std::string& out) {
  out += '<';
  out += e.name;
  for (const auto& a : e.attributes) {
    out += ' ';
    out += a.first;
    out += "=\"";
    out += EscapeOfficeXml(a.second);
    out += '"';
  }
  // An element without text or children is written in the short form, so "<a></a>" comes back as
  // "<a/>".
  if (e.text.empty() && e.children.empty()) {
    out += "/>";
    return;
  }
  out += '>';
  out += EscapeOfficeXml(e.text);
  for (const auto& c : e.children) SerializeInto(*c, out);
  out += "</";
  out += e.name;
  out += '>';
}
}  // namespace

std::string SerializeOfficeXml(const COfficeXmlElement& element) {
  std::string out;
  SerializeInto(element, out);
  return out;
}

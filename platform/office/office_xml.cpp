#include "platform/office/office_xml.h"

#include <cstdint>

namespace {

constexpr int kMaxDepth = 256;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '-' || c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}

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

class Parser {
 public:
  explicit Parser(std::string_view text) : m_text(text) {}

  std::unique_ptr<COfficeXmlElement> Document() {
    if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
    if (!SkipMisc()) return nullptr;
    if (AtEnd() || Peek() != '<') return Fail("no root element");
    auto root = Element(0);
    if (!root) return nullptr;
    if (!SkipMisc()) return nullptr;
    if (!AtEnd()) return Fail("content after the root element");
    return root;
  }

  std::string m_error;

 private:
  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Peek() const { return m_text[m_pos]; }
  bool StartsWith(std::string_view s) const { return m_text.substr(m_pos, s.size()) == s; }
  std::nullptr_t Fail(const char* why) {
    if (m_error.empty()) m_error = std::string(why) + " at byte " + std::to_string(m_pos);
    return nullptr;
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) ++m_pos;
  }
  bool SkipPast(std::string_view end) {
    size_t at = m_text.find(end, m_pos);
    if (at == std::string_view::npos) {
      Fail("unterminated markup");
      return false;
    }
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
  bool Name(std::string& out) {
    size_t start = m_pos;
    while (!AtEnd() && IsNameChar(Peek())) ++m_pos;
    if (m_pos == start) {
      Fail("name expected");
      return false;
    }
    out.assign(m_text.substr(start, m_pos - start));
    return true;
  }
  // Character data up to `stop` (not included), with references decoded.
  bool Decode(std::string_view raw, std::string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '&') {
        out += c;
        continue;
      }
      size_t semi = raw.find(';', i);
      if (semi == std::string_view::npos) {
        Fail("unterminated reference");
        return false;
      }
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
        if (digits.empty() || digits.size() > 8) {
          Fail("bad character reference");
          return false;
        }
        for (char d : digits) {
          int v = (d >= '0' && d <= '9')          ? d - '0'
                  : hex && (d >= 'a' && d <= 'f') ? d - 'a' + 10
                  : hex && (d >= 'A' && d <= 'F') ? d - 'A' + 10
                                                  : -1;
          if (v < 0) {
            Fail("bad character reference");
            return false;
          }
          cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
        }
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
          Fail("character reference out of range");
          return false;
        }
        AppendUtf8(out, cp);
      } else {
        Fail("unknown entity");
        return false;
      }
      i = semi;
    }
    return true;
  }

  std::unique_ptr<COfficeXmlElement> Element(int depth) {
    if (depth >= kMaxDepth) return Fail("nesting too deep");
    ++m_pos;  // '<'
    auto element = std::make_unique<COfficeXmlElement>();
    if (!Name(element->name)) return nullptr;
    for (;;) {
      size_t before = m_pos;
      SkipSpace();
      if (AtEnd()) return Fail("unterminated start tag");
      if (StartsWith("/>")) {
        m_pos += 2;
        return element;
      }
      if (Peek() == '>') {
        ++m_pos;
        break;
      }
      if (m_pos == before) return Fail("blank expected between attributes");
      std::string name;
      if (!Name(name)) return nullptr;
      SkipSpace();
      if (AtEnd() || Peek() != '=') return Fail("'=' expected");
      ++m_pos;
      SkipSpace();
      if (AtEnd() || (Peek() != '"' && Peek() != '\'')) return Fail("quoted value expected");
      char quote = Peek();
      size_t end = m_text.find(quote, m_pos + 1);
      if (end == std::string_view::npos) return Fail("unterminated attribute value");
      std::string_view raw = m_text.substr(m_pos + 1, end - m_pos - 1);
      if (raw.find('<') != std::string_view::npos) return Fail("'<' in attribute value");
      std::string value;
      if (!Decode(raw, value)) return nullptr;
      for (const auto& existing : element->attributes)
        if (existing.first == name) return Fail("attribute repeated");
      element->attributes.emplace_back(std::move(name), std::move(value));
      m_pos = end + 1;
    }
    // Content.
    for (;;) {
      if (AtEnd()) return Fail("unterminated element");
      if (StartsWith("</")) {
        m_pos += 2;
        std::string closing;
        if (!Name(closing)) return nullptr;
        if (closing != element->name) return Fail("end tag does not match");
        SkipSpace();
        if (AtEnd() || Peek() != '>') return Fail("'>' expected");
        ++m_pos;
        return element;
      }
      if (StartsWith("<!--")) {
        if (!SkipPast("-->")) return nullptr;
      } else if (StartsWith("<![CDATA[")) {
        size_t start = m_pos + 9;
        if (!SkipPast("]]>")) return nullptr;
        element->text.append(m_text.substr(start, m_pos - 3 - start));
      } else if (StartsWith("<?")) {
        if (!SkipPast("?>")) return nullptr;
      } else if (Peek() == '<') {
        auto child = Element(depth + 1);
        if (!child) return nullptr;
        element->children.push_back(std::move(child));
      } else {
        size_t end = m_text.find('<', m_pos);
        if (end == std::string_view::npos) return Fail("unterminated element");
        if (!Decode(m_text.substr(m_pos, end - m_pos), element->text)) return nullptr;
        m_pos = end;
      }
    }
  }

  std::string_view m_text;
  size_t m_pos = 0;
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

std::unique_ptr<COfficeXmlElement> ParseOfficeXml(std::string_view text, std::string* error) {
  Parser parser(text);
  auto root = parser.Document();
  if (!root && error) *error = parser.m_error;
  return root;
}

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

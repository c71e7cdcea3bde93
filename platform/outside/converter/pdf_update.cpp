#include "platform/outside/converter/pdf_update.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/outside/stand_in_system.h"

namespace {

// Deeper nesting than this is no file LibreOffice writes.
constexpr int kMaxDepth = 64;
constexpr int kMaxSections = 64;

bool IsSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

bool IsRegular(char c) {
  return !IsSpace(c) && !IsDelimiter(c);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnsigned(const std::string& token) {
  return !token.empty() && token.size() <= 10 &&
         std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Object syntax over the file's bytes (ISO 32000-1, 7.2 and 7.3).
class Lexer {
 public:
  Lexer(std::string_view bytes, size_t at) : m_Bytes(bytes), m_At(at) {}

  size_t At() const { return m_At; }
  void Seek(size_t at) { m_At = at; }

  void SkipSpace() {
    while (m_At < m_Bytes.size()) {
      if (IsSpace(m_Bytes[m_At])) {
        ++m_At;
      } else if (m_Bytes[m_At] == '%') {
        while (m_At < m_Bytes.size() && m_Bytes[m_At] != '\n' && m_Bytes[m_At] != '\r') ++m_At;
      } else {
        break;
      }
    }
  }

  // A run of regular characters (a number or a keyword); empty at a delimiter or the end.
  std::string Token() {
    SkipSpace();
    size_t start = m_At;
    while (m_At < m_Bytes.size() && IsRegular(m_Bytes[m_At])) ++m_At;
    return std::string(m_Bytes.substr(start, m_At - start));
  }

  bool Keyword(const char* word) {
    size_t saved = m_At;
    if (Token() == word) return true;
    m_At = saved;
    return false;
  }

  bool Unsigned(uint32_t& value) {
    size_t saved = m_At;
    std::string token = Token();
    if (!IsUnsigned(token) || std::stoull(token) > UINT32_MAX) {
      m_At = saved;
      return false;
    }
    value = static_cast<uint32_t>(std::stoull(token));
    return true;
  }

  bool Value(PdfValue& value, int depth = 0) {
    if (depth > kMaxDepth) return false;
    SkipSpace();
    if (m_At >= m_Bytes.size()) return false;
    const size_t start = m_At;
    bool ok = true;
    const char c = m_Bytes[m_At];
    if (c == '<' && Peek(1) == '<') {
      value.kind = PdfValue::Dictionary;
      m_At += 2;
      for (;;) {
        SkipSpace();
        if (m_At + 1 < m_Bytes.size() && m_Bytes[m_At] == '>' && m_Bytes[m_At + 1] == '>') {
          m_At += 2;
          break;
        }
        PdfValue key;
        PdfValue item;
        if (m_At >= m_Bytes.size() || m_Bytes[m_At] != '/' || !Value(key, depth + 1) ||
            !Value(item, depth + 1))
          return false;
        value.entries.push_back(PdfEntry{key.text, std::move(item)});
      }
    } else if (c == '<') {
      value.kind = PdfValue::String;
      ok = HexString(value.text);
    } else if (c == '(') {
      value.kind = PdfValue::String;
      ok = LiteralString(value.text);
    } else if (c == '[') {
      value.kind = PdfValue::Array;
      ++m_At;
      for (;;) {
        SkipSpace();
        if (m_At < m_Bytes.size() && m_Bytes[m_At] == ']') {
          ++m_At;
          break;
        }
        PdfValue item;
        if (!Value(item, depth + 1)) return false;
        value.items.push_back(std::move(item));
      }
    } else if (c == '/') {
      value.kind = PdfValue::Name;
      ++m_At;
      while (m_At < m_Bytes.size() && IsRegular(m_Bytes[m_At])) {
        if (m_Bytes[m_At] == '#' && HexDigit(Peek(1)) >= 0 && HexDigit(Peek(2)) >= 0) {
          value.text.push_back(static_cast<char>(HexDigit(Peek(1)) * 16 + HexDigit(Peek(2))));
          m_At += 3;
        } else {
          value.text.push_back(m_Bytes[m_At++]);
        }
      }
    } else {
      std::string token = Token();
      if (token.empty()) return false;
      if (token == "true" || token == "false") {
        value.kind = PdfValue::Boolean;
      } else if (token == "null") {
        value.kind = PdfValue::Null;
      } else if (IsUnsigned(token) && ReferenceAfter(token, value)) {
        value.kind = PdfValue::Reference;
      } else if (token.find_first_not_of("0123456789+-.") == std::string::npos) {
        value.kind = PdfValue::Number;
      } else {
        return false;  // a keyword where a value should be
      }
      value.text = token;
    }
    if (ok) value.raw = std::string(m_Bytes.substr(start, m_At - start));
    return ok;
  }

 private:
  char Peek(size_t ahead) const { return m_At + ahead < m_Bytes.size() ? m_Bytes[m_At + ahead] : '\0'; }

  // "n g R" after the number n, which stays the reference's number.
  bool ReferenceAfter(const std::string& first, PdfValue& value) {
    const size_t saved = m_At;
    uint32_t generation = 0;
    if (std::stoull(first) <= UINT32_MAX && Unsigned(generation) && Keyword("R")) {
      value.number = static_cast<uint32_t>(std::stoull(first));
      value.generation = generation;
      return true;
    }
    m_At = saved;
    return false;
  }

  bool HexString(std::string& text) {
    ++m_At;
    int high = -1;
    while (m_At < m_Bytes.size() && m_Bytes[m_At] != '>') {
      const char c = m_Bytes[m_At++];
      if (IsSpace(c)) continue;
      const int digit = HexDigit(c);
      if (digit < 0) return false;
      if (high < 0) {
        high = digit;
      } else {
        text.push_back(static_cast<char>(high * 16 + digit));
        high = -1;
      }
    }
    if (m_At >= m_Bytes.size()) return false;
    ++m_At;
    if (high >= 0) text.push_back(static_cast<char>(high * 16));
    return true;
  }

  bool LiteralString(std::string& text) {
    ++m_At;
    int open = 1;
    while (m_At < m_Bytes.size()) {
      char c = m_Bytes[m_At++];
      if (c == '(') {
        ++open;
      } else if (c == ')') {
        if (--open == 0) return true;
      } else if (c == '\r') {
        if (Peek(0) == '\n') ++m_At;
        c = '\n';
      } else if (c == '\\' && m_At < m_Bytes.size()) {
        c = m_Bytes[m_At++];
        // A line break after the backslash joins the lines.
        if (c == '\r' || c == '\n') {
          if (c == '\r' && Peek(0) == '\n') ++m_At;
          continue;
        }
        if (c >= '0' && c <= '7') {
          int code = c - '0';
          for (int i = 0; i < 2 && Peek(0) >= '0' && Peek(0) <= '7'; ++i)
            code = code * 8 + (m_Bytes[m_At++] - '0');
          c = static_cast<char>(code & 0xFF);
        } else {
          static const char kEscapes[] = "n\nr\rt\tb\bf\f";
          for (size_t i = 0; kEscapes[i]; i += 2)
            if (kEscapes[i] == c) {
              c = kEscapes[i + 1];
              break;
            }
        }
      }
      text.push_back(c);
    }
    return false;
  }

  std::string_view m_Bytes;
  size_t m_At;
};

}  // namespace

const PdfValue* PdfValue::Find(std::string_view key) const {
  for (const auto& [name, value] : entries)
    if (name == key) return &value;
  return nullptr;
}

bool PdfFile::Open(const std::string& path, std::string& why) {
  FILE* file = KtwStandInOpen(path, "rb");
  if (!file) {
    why = "the PDF cannot be opened";
    return false;
  }
  char buffer[65536];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) m_Bytes.append(buffer, got);
  const bool readError = std::ferror(file) != 0;
  std::fclose(file);
  if (readError) {
    why = "the PDF cannot be read";
    return false;
  }
  if (m_Bytes.compare(0, 5, "%PDF-") != 0) {
    why = "the file is no PDF";
    return false;
  }
  const size_t tail = m_Bytes.size() > 2048 ? m_Bytes.size() - 2048 : 0;
  const size_t keyword = m_Bytes.rfind("startxref");
  uint32_t offset = 0;
  Lexer lexer(m_Bytes, keyword == std::string::npos ? 0 : keyword + 9);
  if (keyword == std::string::npos || keyword < tail || !lexer.Unsigned(offset) || offset >= m_Bytes.size()) {
    why = "the PDF has no startxref";
    return false;
  }
  m_StartXref = offset;
  if (!ReadSections(why)) return false;
  if (m_Trailer.Find("Encrypt")) {
    why = "the PDF is encrypted";
    return false;
  }
  const PdfValue* root = m_Trailer.Find("Root");
  if (!root || root->kind != PdfValue::Reference) {
    why = "the PDF's trailer names no catalogue";
    return false;
  }
  return true;
}

bool PdfFile::ReadSections(std::string& why) {
  std::set<int64_t> seen;
  for (int64_t at = m_StartXref; at >= 0;) {
    if (!seen.insert(at).second || seen.size() > kMaxSections || at >= static_cast<int64_t>(m_Bytes.size())) {
      why = "the PDF's cross-reference sections run in a loop or out of the file";
      return false;
    }
    Lexer lexer(m_Bytes, static_cast<size_t>(at));
    if (!lexer.Keyword("xref")) {
      why = "the PDF has a cross-reference stream, not a table";
      return false;
    }
    uint32_t first = 0;
    uint32_t count = 0;
    while (lexer.Unsigned(first)) {
      // An entry takes 20 bytes; a count beyond what the file holds is no table.
      if (!lexer.Unsigned(count) || count > (m_Bytes.size() - lexer.At()) / 18 ||
          first + uint64_t{count} > UINT32_MAX) {
        why = "the PDF's cross-reference table does not parse";
        return false;
      }
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        uint32_t generation = 0;
        const std::string kind = (lexer.Unsigned(offset) && lexer.Unsigned(generation)) ? lexer.Token() : "";
        if (kind != "n" && kind != "f") {
          why = "the PDF's cross-reference table does not parse";
          return false;
        }
        // The newest section is read first and holds.
        m_Entries.emplace(first + i, std::make_pair(kind == "n" ? int64_t{offset} : int64_t{-1}, generation));
      }
    }
    PdfValue trailer;
    if (!lexer.Keyword("trailer") || !lexer.Value(trailer) || trailer.kind != PdfValue::Dictionary) {
      why = "the PDF's trailer does not parse";
      return false;
    }
    const PdfValue* previous = trailer.Find("Prev");
    at = previous && previous->kind == PdfValue::Number && IsUnsigned(previous->text)
             ? std::stoll(previous->text)
             : -1;
    if (m_Trailer.kind != PdfValue::Dictionary) m_Trailer = std::move(trailer);
  }
  return true;
}

uint32_t PdfFile::NextNumber() const {
  uint64_t next = m_Entries.empty() ? 1 : uint64_t{m_Entries.rbegin()->first} + 1;
  if (const PdfValue* size = m_Trailer.Find("Size"); size && IsUnsigned(size->text))
    next = std::max<uint64_t>(next, std::stoull(size->text));
  return static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX));
}

uint32_t PdfFile::Generation(uint32_t number) const {
  auto entry = m_Entries.find(number);
  return entry == m_Entries.end() ? 0 : entry->second.second;
}

bool PdfFile::Load(uint32_t number, PdfObject& object) const {
  auto entry = m_Entries.find(number);
  if (entry == m_Entries.end() || entry->second.first < 0) return false;
  Lexer lexer(m_Bytes, static_cast<size_t>(entry->second.first));
  uint32_t read = 0;
  uint32_t generation = 0;
  if (!lexer.Unsigned(read) || read != number || !lexer.Unsigned(generation) || !lexer.Keyword("obj") ||
      !lexer.Value(object.value))
    return false;
  object.isStream = false;
  object.data.clear();
  if (object.value.kind != PdfValue::Dictionary || !lexer.Keyword("stream")) return true;
  // The data begins after the end of the line of "stream" (CR LF or LF).
  size_t start = lexer.At();
  if (start < m_Bytes.size() && m_Bytes[start] == '\r') ++start;
  if (start < m_Bytes.size() && m_Bytes[start] == '\n') ++start;
  const PdfValue* length = object.value.Find("Length");
  PdfObject indirect;
  if (length && length->kind == PdfValue::Reference && length->number != number &&
      Load(length->number, indirect))
    length = &indirect.value;
  if (!length || length->kind != PdfValue::Number || !IsUnsigned(length->text) ||
      std::stoull(length->text) > m_Bytes.size() - start)
    return false;
  object.data = m_Bytes.substr(start, std::stoull(length->text));
  object.isStream = true;
  return true;
}

bool PdfFile::Resolve(const PdfValue& value, PdfObject& object) const {
  if (value.kind == PdfValue::Reference) return Load(value.number, object);
  object.value = value;
  object.isStream = false;
  object.data.clear();
  return true;
}

std::string PdfLiteral(std::string_view bytes) {
  std::string text = "(";
  for (char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') {
      text.push_back('\\');
      text.push_back(c);
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text.push_back(c);
    }
  }
  return text + ")";
}

std::string PdfTextString(std::u16string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x20 && unit < 0x7F; }))
    return PdfLiteral(std::string(text.begin(), text.end()));
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex = "<FEFF";
  for (char16_t unit : text)
    for (int shift = 12; shift >= 0; shift -= 4) hex.push_back(kHex[(unit >> shift) & 15]);
  return hex + ">";
}

std::string PdfName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text = "/";
  for (char c : name) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '#' || IsDelimiter(c)) {
      text.push_back('#');
      text.push_back(kHex[byte >> 4]);
      text.push_back(kHex[byte & 15]);
    } else {
      text.push_back(c);
    }
  }
  return text;
}

void PdfUpdate::AddObject(uint32_t number, uint32_t generation, const std::string& body) {
  m_Objects.push_back({number, generation, body});
}

void PdfUpdate::AddStream(uint32_t number, uint32_t generation, const std::string& entries,
                          const std::string& data) {
  AddObject(
      number, generation,
      "<<" + entries + "/Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream");
}

bool PdfUpdate::WriteTo(const std::string& path, const std::string& trailerEntries, std::string& why) const {
  std::string out = m_File.Bytes();
  if (out.empty() || (out.back() != '\n' && out.back() != '\r')) out.push_back('\n');
  std::vector<std::pair<uint32_t, std::pair<size_t, uint32_t>>> offsets;
  uint64_t size = m_File.NextNumber();
  for (const Added& object : m_Objects) {
    offsets.push_back({object.number, {out.size(), object.generation}});
    out += std::to_string(object.number) + " " + std::to_string(object.generation) + " obj\n" + object.body +
           "\nendobj\n";
    size = std::max<uint64_t>(size, uint64_t{object.number} + 1);
  }
  std::sort(offsets.begin(), offsets.end());
  const size_t xref = out.size();
  out += "xref\n";
  for (size_t i = 0; i < offsets.size();) {
    size_t end = i + 1;
    while (end < offsets.size() && offsets[end].first == offsets[end - 1].first + 1) ++end;
    out += std::to_string(offsets[i].first) + " " + std::to_string(end - i) + "\n";
    for (; i < end; ++i) {
      char entry[32];
      std::snprintf(entry, sizeof entry, "%010zu %05u n\r\n", offsets[i].second.first,
                    offsets[i].second.second);
      out += entry;
    }
  }
  out += "trailer\n<</Size " + std::to_string(size) + trailerEntries + "/Prev " +
         std::to_string(m_File.StartXref()) + ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";

  FILE* file = KtwStandInOpen(path, "wb");
  bool written = file && std::fwrite(out.data(), 1, out.size(), file) == out.size();
  if (file && std::fclose(file) != 0) written = false;
  if (!written) why = "the converted file could not be completed";
  return written;
}

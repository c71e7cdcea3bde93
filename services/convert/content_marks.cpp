#include "services/convert/content_marks.h"

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_reader.h"

namespace {

bool IsWhite(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

struct Token {
  size_t begin;
  size_t end;
  bool isOperator;  // a keyword outside arrays and dictionaries
};

class ContentScanner {
 public:
  explicit ContentScanner(std::string_view content) : m_Content(content) {}

  // The next token, or false at the end. Strings, names, numbers, arrays and dictionaries are
  // operands (a whole array or dictionary is one token); other keywords are operators.
  bool Next(Token& token) {
    SkipWhiteAndComments();
    if (m_At >= m_Content.size()) return false;
    token.begin = m_At;
    token.isOperator = false;
    char c = m_Content[m_At];
    if (c == '[' || (c == '<' && Peek(1) == '<')) {
      SkipContainer();
    } else if (c == '(') {
      SkipLiteralString();
    } else if (c == '<') {
      SkipHexString();
    } else if (c == '/') {
      ++m_At;
      SkipRegular();
    } else if (IsDelimiter(c)) {
      ++m_At;  // a stray delimiter is kept as an operand byte
    } else {
      SkipRegular();
      std::string_view word = m_Content.substr(token.begin, m_At - token.begin);
      token.isOperator = !IsNumber(word) && word != "true" && word != "false" && word != "null";
    }
    token.end = m_At;
    return true;
  }

  // After the BI operator: past the inline image's data and its EI.
  void SkipInlineImage() {
    // The dictionary entries up to ID are ordinary tokens.
    Token token;
    while (Next(token)) {
      if (token.isOperator && m_Content.substr(token.begin, token.end - token.begin) == "ID") break;
    }
    if (m_At < m_Content.size()) ++m_At;  // the single white byte after ID
    while (m_At + 1 < m_Content.size()) {
      if (m_Content[m_At] == 'E' && m_Content[m_At + 1] == 'I' && m_At > 0 && IsWhite(m_Content[m_At - 1]) &&
          (m_At + 2 >= m_Content.size() || IsWhite(m_Content[m_At + 2]) ||
           IsDelimiter(m_Content[m_At + 2]))) {
        m_At += 2;
        return;
      }
      ++m_At;
    }
    m_At = m_Content.size();
  }

 private:
  char Peek(size_t ahead) const { return m_At + ahead < m_Content.size() ? m_Content[m_At + ahead] : '\0'; }

  static bool IsNumber(std::string_view word) {
    if (word.empty()) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+'; });
  }

  void SkipWhiteAndComments() {
    while (m_At < m_Content.size()) {
      char c = m_Content[m_At];
      if (IsWhite(c)) {
        ++m_At;
      } else if (c == '%') {
        while (m_At < m_Content.size() && m_Content[m_At] != '\n' && m_Content[m_At] != '\r') ++m_At;
      } else {
        break;
      }
    }
  }

  void SkipRegular() {
    while (m_At < m_Content.size() && !IsWhite(m_Content[m_At]) && !IsDelimiter(m_Content[m_At])) ++m_At;
  }

  void SkipLiteralString() {
    int depth = 0;
    while (m_At < m_Content.size()) {
      char c = m_Content[m_At++];
      if (c == '\\') {
        if (m_At < m_Content.size()) ++m_At;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) return;
      }
    }
  }

  void SkipHexString() {
    while (m_At < m_Content.size() && m_Content[m_At] != '>') ++m_At;
    if (m_At < m_Content.size()) ++m_At;
  }

  // An array or a dictionary with everything nested in it.
  void SkipContainer() {
    int depth = 0;
    while (m_At < m_Content.size()) {
      char c = m_Content[m_At];
      if (c == '(') {
        SkipLiteralString();
        continue;
      }
      if (c == '%') {
        SkipWhiteAndComments();
        continue;
      }
      if (c == '[') {
        ++depth;
        ++m_At;
      } else if (c == ']') {
        ++m_At;
        if (--depth <= 0) return;
      } else if (c == '<' && Peek(1) == '<') {
        ++depth;
        m_At += 2;
      } else if (c == '>' && Peek(1) == '>') {
        m_At += 2;
        if (--depth <= 0) return;
      } else if (c == '<') {
        SkipHexString();
      } else {
        ++m_At;
      }
    }
  }

  std::string_view m_Content;
  size_t m_At = 0;
};

std::string_view TagOf(std::string_view content, const Token& name) {
  std::string_view text = content.substr(name.begin, name.end - name.begin);
  if (text.empty() || text[0] != '/') return {};
  return text.substr(1);
}

}  // namespace

std::string StripContentMarks(std::string_view content, std::initializer_list<std::string_view> tags) {
  ContentScanner scanner(content);
  std::vector<Token> operands;
  // For each open sequence: whether its mark was taken out.
  std::vector<bool> open;
  std::string result;
  result.reserve(content.size());
  size_t copied = 0;  // content before this offset is decided
  auto drop = [&](size_t begin, size_t end) {
    result.append(content.substr(copied, begin - copied));
    result.push_back(' ');  // keeps the neighbours apart
    copied = end;
  };
  Token token;
  while (scanner.Next(token)) {
    if (!token.isOperator) {
      operands.push_back(token);
      continue;
    }
    std::string_view op = content.substr(token.begin, token.end - token.begin);
    if (op == "BMC" || op == "BDC") {
      bool listed = false;
      if (!operands.empty()) {
        std::string_view tag = TagOf(content, operands.front());
        listed = std::find(tags.begin(), tags.end(), tag) != tags.end();
      }
      if (listed) drop(operands.front().begin, token.end);
      open.push_back(listed);
    } else if (op == "EMC") {
      if (!open.empty()) {
        if (open.back()) drop(token.begin, token.end);
        open.pop_back();
      }
    } else if (op == "BI") {
      scanner.SkipInlineImage();
    }
    operands.clear();
  }
  result.append(content.substr(copied));
  return result;
}

namespace {

enum class ContentRead { kRead, kNone, kTooLarge };

// Decoded content of the pages so far, held against kMaxDocumentContentSize, and the buffer
// each piece is decoded into.
struct ContentBudget {
  static constexpr uint32_t kPiece = 1u << 16;
  uint64_t used = 0;
  std::unique_ptr<uint8_t[]> piece{new uint8_t[kPiece]};
};

// Appends the stream's decoded bytes to content a piece at a time. Past either bound the read
// stops before the piece is kept. A stream that cannot be read (or decrypted) gives kNone.
ContentRead AppendDecoded(const RIRE_Stream* stream, std::string& content, ContentBudget& budget) {
  FilteredStreamReader* reader = CreateStreamReader(stream, 0);
  if (!reader) throw std::bad_alloc();
  ContentRead result = ContentRead::kRead;
  for (;;) {
    const uint32_t got = ReadFilteredBlock(reader, budget.piece.get(), ContentBudget::kPiece);
    if (!got) break;
    if (content.size() + got > kMaxPageContentSize || budget.used + got > kMaxDocumentContentSize) {
      result = ContentRead::kTooLarge;
      break;
    }
    budget.used += got;
    content.append(reinterpret_cast<const char*>(budget.piece.get()), got);
  }
  if (result == ContentRead::kRead && (reader->m_bReadFailed || ChainHasError(reader->m_pChain)))
    result = ContentRead::kNone;  // a part of the content would be lost
  ReleaseFilteredStreamReader(reader);
  return result;
}

// The decoded bytes of a page's content (the streams of an array joined by a newline).
ContentRead ReadPageContent(RIRE_Dictionary* page, std::string& content, ContentBudget& budget) {
  RIRE_Object* contents = page->GetResolvedItem("Contents");
  if (!contents) return ContentRead::kNone;
  std::vector<RIRE_Stream*> streams;
  if (contents->GetType() == kPDFObjStream) {
    streams.push_back(static_cast<RIRE_Stream*>(contents));
  } else if (RIRE_Array* array = contents->AsArray()) {
    for (int32_t i = 0; i < array->GetCount(); ++i) {
      RIRE_Object* item = array->GetResolvedItem(i);
      if (item && item->GetType() == kPDFObjStream) streams.push_back(static_cast<RIRE_Stream*>(item));
    }
  }
  if (streams.empty()) return ContentRead::kNone;
  for (RIRE_Stream* stream : streams) {
    if (!content.empty()) {
      if (content.size() + 1 > kMaxPageContentSize) return ContentRead::kTooLarge;
      content.push_back('\n');
    }
    const ContentRead read = AppendDecoded(stream, content, budget);
    if (read != ContentRead::kRead) return read;
  }
  return ContentRead::kRead;
}

}  // namespace

int32_t RemoveContentMarks(RIRE_Document* document) try {
  if (!document) return 0;
  int32_t changed = 0;
  ContentBudget budget;
  // This loop alone changes pages' Contents meanwhile: the sharing table is checked once.
  RIRE_ContentSharingScope sharing(document);
  // Contents another page showed too, with what stripping made of it and the stream that holds
  // that: pages showing the same content go on sharing one stream instead of one each.
  struct Stripped {
    std::string content;
    uint32_t stream;
  };
  std::unordered_map<const RIRE_Object*, Stripped> shared;
  const int32_t count = document->GetPageCount();
  for (int32_t index = 0; index < count; ++index) {
    RIRE_Dictionary* page = document->GetPage(index);
    if (!page) continue;
    std::string content;
    const ContentRead read = ReadPageContent(page, content, budget);
    if (read == ContentRead::kTooLarge) return kContentMarksFailed;
    if (read != ContentRead::kRead) continue;
    std::string stripped = StripContentMarks(content, {"Artifact", "P"});
    if (stripped == content) continue;
    std::string().swap(content);  // the page's content is not held twice while it is stored
    RIRE_Object* contents = page->GetItem("Contents");
    const RIRE_Object* original = contents ? contents->Resolve() : nullptr;
    if (auto seen = shared.find(original); seen != shared.end() && seen->second.content == stripped) {
      page->SetReference("Contents", document, seen->second.stream);
      ++changed;
      continue;
    }
    // A stream of this page alone: writing the joined content into its first stream, when
    // another page shows that stream too, would show this page's content there.
    RIRE_Stream* target = GetWritableContentStream(document, page);
    if (!target) continue;
    if (original && target != original && target->GetObjNum() != 0)
      shared.try_emplace(original, Stripped{stripped, target->GetObjNum()});
    if (!target->SetMemoryData(reinterpret_cast<uint8_t*>(stripped.data()), stripped.size(), 0, 0))
      return kContentMarksFailed;
    target->m_bCompressOnWrite = 1;
    ++changed;
  }
  return changed;
} catch (const std::bad_alloc&) {
  return kContentMarksFailed;
}

#include "core/pdf/document/syntax_parser.h"

#include "core/runtime/memory_manager.h"
#include "core/runtime/text_number.h"

namespace {

constexpr uint32_t kMaxWordLength = 256;

// The byte classes of PDF_CharClassTable as bits, so that the scanner tests a class set with one
// mask: whitespace 1, delimiter 2, numeric 4, regular 8.
constexpr uint8_t kClassWhitespace = 1;
constexpr uint8_t kClassDelimiter = 2;
constexpr uint8_t kClassNumeric = 4;
constexpr uint8_t kClassRegular = 8;

struct ClassBits {
  uint8_t bits[256];
};

ClassBits MakeClassBits() {
  ClassBits table{};
  for (int32_t i = 0; i < 256; ++i) {
    switch (PDF_CharClass(static_cast<uint8_t>(i))) {
      case 'W':
        table.bits[i] = kClassWhitespace;
        break;
      case 'D':
        table.bits[i] = kClassDelimiter;
        break;
      case 'N':
        table.bits[i] = kClassNumeric;
        break;
      default:
        table.bits[i] = kClassRegular;
        break;
    }
  }
  return table;
}

// Made from the constant table on first use, whenever that is.
const ClassBits& ClassBitsTable() {
  static const ClassBits table = MakeClassBits();
  return table;
}

// A growable byte collector for string bodies. Most strings are short: they stay in the inline
// room and cost no allocation until the byte string that holds the result.
class StringCollector {
 public:
  StringCollector() = default;
  ~StringCollector() {
    if (m_Data != m_Inline) CoreMemFree(m_Data);
  }
  StringCollector(const StringCollector&) = delete;
  StringCollector& operator=(const StringCollector&) = delete;
  bool Add(uint8_t byte) {
    if (m_Size == m_Capacity && !Grow()) return false;
    m_Data[m_Size++] = byte;
    return true;
  }
  CQV_ByteString Take() const {
    if (m_Size == 0) return CQV_ByteString();
    return CQV_ByteString(m_Data, static_cast<int32_t>(m_Size));
  }

 private:
  bool Grow() {
    // A string cannot outgrow what a byte string can hold.
    if (m_Capacity >= 0x7FFFFFFF) return false;
    const uint32_t capacity = m_Capacity > 0x3FFFFFFF ? 0x7FFFFFFF : m_Capacity * 2;
    uint8_t* grown = nullptr;
    if (m_Data == m_Inline) {
      grown = static_cast<uint8_t*>(CoreMemAlloc(capacity, kCoreMemQuietFailure));
      if (grown) CoreMemCopy(grown, m_Inline, m_Size);
    } else {
      grown = static_cast<uint8_t*>(CoreMemRealloc(m_Data, capacity, kCoreMemQuietFailure));
    }
    if (!grown) return false;
    m_Data = grown;
    m_Capacity = capacity;
    return true;
  }

  uint8_t m_Inline[256];
  uint8_t* m_Data = m_Inline;
  uint32_t m_Size = 0;
  uint32_t m_Capacity = sizeof(m_Inline);
};

}  // namespace

RIRE_SyntaxParser::RIRE_SyntaxParser(uint32_t bufferSize) : m_BufSize(bufferSize ? bufferSize : 1) {
  m_Lock.Init();
}

RIRE_SyntaxParser::~RIRE_SyntaxParser() {
  CoreMemFree(m_pFileBuf);
  m_Lock.Destroy();
}

bool RIRE_SyntaxParser::InitParser(IQV_FileRead* file, uint32_t headerOffset, const uint32_t* streamLimits) {
  CoreMemFree(m_pFileBuf);
  m_pFileBuf = static_cast<uint8_t*>(CoreMemAlloc(m_BufSize, kCoreMemQuietFailure));
  m_BufValid = 0;
  m_HeaderOffset = headerOffset;
  m_pFileAccess = file;
  m_pStreamLimits = streamLimits;
  m_FileLen = file ? file->GetSize() : 0;
  if (m_FileLen < 0) m_FileLen = 0;
  m_Pos = 0;
  m_BufOffset = 0;
  if (!m_pFileBuf) return false;
  const int64_t length = m_FileLen < m_BufSize ? m_FileLen : m_BufSize;
  // The prefetch may fail; the buffer then holds nothing and the first read refills it.
  if (length > 0) FillBuffer(0, static_cast<uint32_t>(length));
  return true;
}

bool RIRE_SyntaxParser::FillBuffer(int64_t start, uint32_t length) {
  m_BufOffset = start;
  m_BufValid = 0;
  if (!m_pFileAccess || !m_pFileBuf || length == 0) return false;
  if (!m_pFileAccess->ReadBlockAt(m_pFileBuf, start, length)) return false;
  m_BufValid = length;
  return true;
}

bool RIRE_SyntaxParser::ReadNextByte(uint8_t& byte) {
  const int64_t absolute = static_cast<int64_t>(m_HeaderOffset) + m_Pos;
  if (m_Pos < 0 || absolute >= m_FileLen) return false;
  if (absolute < m_BufOffset || absolute >= m_BufOffset + m_BufValid) {
    int64_t length = m_FileLen < m_BufSize ? m_FileLen : m_BufSize;
    int64_t start = absolute;
    if (start + length > m_FileLen) start = m_FileLen - length;
    if (!FillBuffer(start, static_cast<uint32_t>(length))) {
      m_ReadError = kSyntaxReadError;
      return false;
    }
  }
  byte = m_pFileBuf[absolute - m_BufOffset];
  ++m_Pos;
  return true;
}

bool RIRE_SyntaxParser::ReadByteAt(int64_t position, uint8_t& byte) {
  const int64_t saved = m_Pos;
  m_Pos = position;
  const bool ok = NextByte(byte);
  m_Pos = saved;
  return ok;
}

bool RIRE_SyntaxParser::ReadByteAtBackward(int64_t position, uint8_t& byte) {
  const int64_t absolute = static_cast<int64_t>(m_HeaderOffset) + position;
  if (position < 0 || absolute >= m_FileLen) return false;
  if (absolute < m_BufOffset || absolute >= m_BufOffset + m_BufValid) {
    int64_t length = m_FileLen < m_BufSize ? m_FileLen : m_BufSize;
    int64_t start = absolute < m_BufSize ? 0 : absolute - m_BufSize + 1;
    if (start + length > m_FileLen) start = m_FileLen - length;
    if (!FillBuffer(start, static_cast<uint32_t>(length))) {
      m_ReadError = kSyntaxReadError;
      return false;
    }
  }
  byte = m_pFileBuf[absolute - m_BufOffset];
  return true;
}

bool RIRE_SyntaxParser::ReadBlock(uint8_t* destination, uint32_t count) {
  if (count == 0) return true;
  if (!destination) return false;
  const int64_t absolute = static_cast<int64_t>(m_HeaderOffset) + m_Pos;
  if (!m_pFileAccess || m_Pos < 0 || absolute > m_FileLen ||
      static_cast<int64_t>(count) > m_FileLen - absolute ||
      !m_pFileAccess->ReadBlockAt(destination, absolute, count)) {
    // Never leave whatever the memory held before in front of the caller.
    CoreMemSet(destination, 0, count);
    m_ReadError = kSyntaxReadError;
    return false;
  }
  m_Pos += count;
  return true;
}

// The bytes are taken in runs straight from the read buffer; a byte outside it goes through
// NextByte, which refills. Either way every byte is the one ReadNextByte would give.
void RIRE_SyntaxParser::ScanWord() {
  const ClassBits& classes = ClassBitsTable();
  m_WordSize = 0;
  m_bIsNumber = 1;
  m_WordBuffer[0] = 0;
  uint8_t ch = 0;
  // Whitespace and comments; ch becomes the first significant byte, already consumed.
  for (;;) {
    uint32_t available = 0;
    const uint8_t* run = BufferedRun(available);
    if (run) {
      uint32_t i = 0;
      while (i < available && (classes.bits[run[i]] & kClassWhitespace)) ++i;
      m_Pos += i;
      if (i == available) continue;
      ch = run[i];
      ++m_Pos;
    } else {
      if (!NextByte(ch)) return;
      if (PDF_IsWhitespace(ch)) continue;
    }
    if (ch != '%') break;
    for (;;) {
      if (!NextByte(ch)) return;
      if (ch == '\r' || ch == '\n') break;
    }
  }

  uint32_t size = 0;
  if (PDF_IsDelimiter(ch)) {
    m_bIsNumber = 0;
    m_WordBuffer[size++] = ch;
    if (ch == '/') {
      for (;;) {
        uint32_t available = 0;
        const uint8_t* run = BufferedRun(available);
        if (run) {
          uint32_t i = 0;
          for (; i < available && (classes.bits[run[i]] & (kClassNumeric | kClassRegular)); ++i)
            if (size < kMaxWordLength) m_WordBuffer[size++] = run[i];
          m_Pos += i;
          if (i < available) break;
          continue;
        }
        if (!NextByte(ch)) break;
        if (!PDF_IsWordByte(ch)) {
          --m_Pos;
          break;
        }
        if (size < kMaxWordLength) m_WordBuffer[size++] = ch;
      }
    } else if (ch == '<' || ch == '>') {
      const uint8_t first = ch;
      if (NextByte(ch)) {
        if (ch == first)
          m_WordBuffer[size++] = ch;
        else
          --m_Pos;
      }
    }
    m_WordSize = size;
    m_WordBuffer[size] = 0;
    return;
  }

  bool number = PDF_IsNumeric(ch);
  m_WordBuffer[size++] = ch;
  for (;;) {
    uint32_t available = 0;
    const uint8_t* run = BufferedRun(available);
    if (run) {
      uint32_t i = 0;
      uint8_t seen = 0;
      for (; i < available; ++i) {
        const uint8_t kind = classes.bits[run[i]];
        if (kind & (kClassDelimiter | kClassWhitespace)) break;
        seen |= kind;
        if (size < kMaxWordLength) m_WordBuffer[size++] = run[i];
      }
      if (seen & kClassRegular) number = false;
      m_Pos += i;
      if (i < available) break;
      continue;
    }
    if (!NextByte(ch)) break;
    if (PDF_IsDelimiter(ch) || PDF_IsWhitespace(ch)) {
      --m_Pos;
      break;
    }
    if (!PDF_IsNumeric(ch)) number = false;
    if (size < kMaxWordLength) m_WordBuffer[size++] = ch;
  }
  m_bIsNumber = number ? 1 : 0;
  m_WordSize = size;
  m_WordBuffer[size] = 0;
}

CQV_ByteString RIRE_SyntaxParser::NextWord(bool& isNumber) {
  ScanWord();
  isNumber = m_bIsNumber != 0 && m_WordSize > 0;
  return CQV_ByteString(m_WordBuffer, static_cast<int32_t>(m_WordSize));
}

CQV_ByteString RIRE_SyntaxParser::NextKeyword() {
  ScanWord();
  return CQV_ByteString(m_WordBuffer, static_cast<int32_t>(m_WordSize));
}

int32_t RIRE_SyntaxParser::NextInteger() {
  ScanWord();
  if (!m_bIsNumber || m_WordSize == 0) return 0;
  return TextToInt(reinterpret_cast<const char*>(m_WordBuffer));
}

int64_t RIRE_SyntaxParser::NextInteger64() {
  ScanWord();
  if (!m_bIsNumber || m_WordSize == 0) return 0;
  return TextToInt64(reinterpret_cast<const char*>(m_WordBuffer));
}

CQV_ByteString RIRE_SyntaxParser::ReadLiteralString() {
  // An unescaped end of line (CR, LF or CR LF) is one LF in the string's value (ISO 32000-1
  // 7.3.4.2), so a string re-saved with escapes keeps the value every conforming reader sees.
  enum State { kNormal, kEscape, kOneOctal, kTwoOctal, kEscapeCR, kLineCR };
  uint8_t ch = 0;
  if (!NextByte(ch)) return CQV_ByteString();
  StringCollector out;
  State state = kNormal;
  int32_t depth = 0;
  uint32_t value = 0;
  for (;;) {
    bool again;
    do {
      again = false;
      switch (state) {
        case kNormal:
          if (ch == ')') {
            if (depth == 0) return out.Take();
            --depth;
            out.Add(ch);
          } else if (ch == '(') {
            ++depth;
            out.Add(ch);
          } else if (ch == '\\') {
            state = kEscape;
          } else if (ch == '\r') {
            out.Add('\n');
            state = kLineCR;
          } else {
            out.Add(ch);
          }
          break;
        case kLineCR:
          state = kNormal;
          if (ch != '\n') again = true;
          break;
        case kEscape:
          state = kNormal;
          if (ch >= '0' && ch <= '7') {
            value = ch - '0';
            state = kOneOctal;
          } else if (ch == 'n') {
            out.Add('\n');
          } else if (ch == 'r') {
            out.Add('\r');
          } else if (ch == 't') {
            out.Add('\t');
          } else if (ch == 'b') {
            out.Add('\b');
          } else if (ch == 'f') {
            out.Add('\f');
          } else if (ch == '\r') {
            state = kEscapeCR;
          } else if (ch == '\n') {
            // Line continuation: nothing stored.
          } else {
            out.Add(ch);
          }
          break;
        case kOneOctal:
        case kTwoOctal:
          if (ch >= '0' && ch <= '7') {
            value = value * 8 + (ch - '0');
            if (state == kOneOctal) {
              state = kTwoOctal;
            } else {
              out.Add(static_cast<uint8_t>(value & 0xFF));
              state = kNormal;
            }
          } else {
            out.Add(static_cast<uint8_t>(value & 0xFF));
            state = kNormal;
            again = true;
          }
          break;
        case kEscapeCR:
          state = kNormal;
          if (ch != '\n') again = true;
          break;
      }
    } while (again);
    if (!NextByte(ch)) break;
  }
  return out.Take();
}

CQV_ByteString RIRE_SyntaxParser::ReadHexString() {
  uint8_t ch = 0;
  if (!NextByte(ch)) return CQV_ByteString();
  StringCollector out;
  bool high = true;
  uint8_t code = 0;
  for (;;) {
    if (ch == '>') break;
    const int32_t digit = HexDigitOrNone(ch);
    if (digit >= 0) {
      if (high) {
        code = static_cast<uint8_t>(digit * 16);
      } else {
        code = static_cast<uint8_t>(code + digit);
        out.Add(code);
      }
      high = !high;
    }
    if (!NextByte(ch)) break;
  }
  if (!high) out.Add(code);
  return out.Take();
}

void RIRE_SyntaxParser::SkipToNextLine() {
  uint8_t ch = 0;
  for (;;) {
    if (!NextByte(ch)) return;
    if (ch == '\n') return;
    if (ch == '\r') {
      if (NextByte(ch) && ch != '\n') --m_Pos;
      return;
    }
  }
}

void RIRE_SyntaxParser::SkipWhitespaceAndComments() {
  uint8_t ch = 0;
  if (!NextByte(ch)) return;
  for (;;) {
    if (PDF_IsWhitespace(ch)) {
      if (!NextByte(ch)) return;
      continue;
    }
    if (ch != '%') break;
    for (;;) {
      if (!NextByte(ch)) return;
      if (ch == '\r' || ch == '\n') break;
    }
  }
  --m_Pos;
}

bool RIRE_SyntaxParser::IsWholeWordAt(int64_t start, int64_t limit, const CQV_ByteStringView& keyword) {
  const int32_t length = keyword.GetLength();
  if (length <= 0) return false;
  uint8_t ch = 0;
  if (PDF_IsWordByte(keyword[length - 1]) && (limit == 0 || start + length <= limit) &&
      ReadByteAt(start + length, ch) && PDF_IsWordByte(ch))
    return false;
  if (PDF_IsWordByte(keyword[0]) && start >= 1 && ReadByteAt(start - 1, ch) && PDF_IsWordByte(ch))
    return false;
  return true;
}

bool RIRE_SyntaxParser::SearchKeyword(const CQV_ByteStringView& keyword, bool wholeWord, bool forward,
                                      int64_t limit) {
  const int32_t length = keyword.GetLength();
  if (length <= 0) return false;
  const int64_t start = m_Pos;
  int64_t pos = start;
  int32_t index = forward ? 0 : length - 1;
  uint8_t ch = 0;
  for (;;) {
    if (forward) {
      if (limit != 0 && pos >= start + limit) return false;
      if (!ReadByteAt(pos, ch)) return false;
    } else {
      if (limit != 0 && pos <= start - limit) return false;
      if (pos < 0 || !ReadByteAtBackward(pos, ch)) return false;
    }
    if (ch == keyword[index]) {
      const bool complete = forward ? index == length - 1 : index == 0;
      if (!complete) {
        index += forward ? 1 : -1;
        pos += forward ? 1 : -1;
        continue;
      }
      const int64_t matchStart = forward ? pos - length + 1 : pos;
      if (!wholeWord || IsWholeWordAt(matchStart, limit, keyword)) {
        m_Pos = matchStart;
        return true;
      }
    }
    if (forward) {
      index = ch == keyword[0] ? 1 : 0;
      ++pos;
    } else {
      index = ch == keyword[length - 1] ? length - 2 : length - 1;
      --pos;
    }
    // A one-byte keyword whose byte was just seen counts as matched at the next byte otherwise.
    if (length == 1) index = 0;
  }
}

int32_t RIRE_SyntaxParser::SearchAnyKeyword(const CQV_ByteStringView& keywords, bool wholeWord,
                                            int64_t limit) {
  // Split the NUL-separated list.
  constexpr int32_t kMaxKeywords = 32;
  CQV_ByteStringView words[kMaxKeywords];
  int32_t matched[kMaxKeywords] = {};
  int32_t count = 0;
  const int32_t total = keywords.GetLength();
  int32_t begin = 0;
  for (int32_t i = 0; i <= total && count < kMaxKeywords; ++i) {
    if (i == total || keywords[i] == 0) {
      if (i > begin) words[count++] = CQV_ByteStringView(keywords.GetPtr() + begin, i - begin);
      begin = i + 1;
    }
  }
  if (count == 0) return -1;
  const int64_t start = m_Pos;
  uint8_t ch = 0;
  for (int64_t pos = start; limit == 0 || pos < start + limit; ++pos) {
    if (!ReadByteAt(pos, ch)) return -1;
    for (int32_t k = 0; k < count; ++k) {
      const CQV_ByteStringView& word = words[k];
      if (word[matched[k]] == ch) {
        if (++matched[k] == word.GetLength()) {
          const int64_t matchStart = pos - word.GetLength() + 1;
          if (!wholeWord || IsWholeWordAt(matchStart, limit, word)) return k;
          matched[k] = 0;
        }
      } else {
        matched[k] = word[0] == ch ? 1 : 0;
      }
      if (matched[k] == word.GetLength()) matched[k] = 0;
    }
  }
  return -1;
}

int64_t RIRE_SyntaxParser::FindKeywordOffset(const CQV_ByteStringView& keyword, int64_t limit) {
  const int32_t length = keyword.GetLength();
  if (length <= 0) return -1;
  const int64_t start = m_Pos;
  int32_t index = 0;
  uint8_t ch = 0;
  for (;;) {
    if (limit != 0 && m_Pos - start >= limit) return -1;
    if (!NextByte(ch)) return -1;
    if (ch == keyword[index]) {
      if (++index < length) continue;
      // Full match: it counts only when whitespace follows.
      if (limit != 0 && m_Pos - start >= limit) return -1;
      const int64_t end = m_Pos;
      if (!NextByte(ch)) return -1;
      if (PDF_IsWhitespace(ch)) {
        m_Pos = end;
        return end - length - start;
      }
      // Not followed by whitespace: that byte may begin the next match.
      index = 0;
      if (ch == keyword[0]) index = length == 1 ? 0 : 1;
      continue;
    }
    index = ch == keyword[0] ? 1 : 0;
    if (index == length) index = 0;
  }
}

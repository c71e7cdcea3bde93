/*
 * Turns UTF-8 XML into a tree of CXML_Element in one forward pass. Two readers, one for a memory
 * buffer and one for a file, supply the input in blocks, and PeekByte moves to the next block when
 * the current one is used up. The Parse entry points hand a reader to a parser through Init, which
 * must succeed before anything is read, and then ask ReadElement for the root. ReadElement reads a
 * start tag with its attributes and calls ReadContent, which calls ReadElement again for child
 * tags. Once m_bInputEnded is set, byte reads fail and the recursion unwinds, keeping the elements
 * already attached.
 */
#include "core/runtime/xml_parser.h"

#include <new>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/utf8_codec.h"
#include "core/runtime/xml_element.h"

namespace {

// Bit flags, so one table byte can put a character in several classes: 'A' is a letter, a name
// start, a name byte and an upper-case hex digit at once.
enum : uint8_t {
  kClassSpace = 0x01,
  kClassLetter = 0x02,
  kClassDigit = 0x04,
  kClassNameStart = 0x08,
  kClassName = 0x10,
  kClassHexDecimal = 0x20,
  kClassHexUpper = 0x40,
  kClassHexLower = 0x80,
};

// Built at compile time and indexed by the raw byte. Bytes 0x80 to 0xFD count as letters, so
// multi-byte UTF-8 characters pass through names undecoded. Control bytes, and 0xFE and 0xFF,
// which UTF-8 does not use, count as space.
struct CharClassTable {
  uint8_t flags[256];

  constexpr CharClassTable() : flags() {
    for (int c = 0; c < 256; ++c) {
      uint8_t f = 0;
      if (c <= 0x20 || c == 0xFE || c == 0xFF) f |= kClassSpace;
      bool upper = c >= 'A' && c <= 'Z';
      bool lower = c >= 'a' && c <= 'z';
      bool high = c >= 0x80 && c <= 0xFD;
      bool digit = c >= '0' && c <= '9';
      if (upper || lower || high) f |= kClassLetter | kClassNameStart | kClassName;
      if (digit) f |= kClassDigit | kClassName | kClassHexDecimal;
      // A colon may start a name but lacks kClassName, which is why ReadName tests for it
      // separately.
      if (c == ':') f |= kClassNameStart;
      if (c == '_') f |= kClassNameStart | kClassName;
      if (c == '-' || c == '.') f |= kClassName;
      if (c >= 'A' && c <= 'F') f |= kClassHexUpper;
      if (c >= 'a' && c <= 'f') f |= kClassHexLower;
      flags[c] = f;
    }
  }
};

constexpr CharClassTable kCharClasses;

inline bool IsClass(uint8_t byte, uint8_t cls) {
  return (kCharClasses.flags[byte] & cls) != 0;
}

// A null allocator selects the core allocator. The result can be null, so callers check it before
// constructing an object there.
void* AllocFrom(IQV_MemoryAllocator* allocator, size_t size) {
  return allocator ? allocator->Alloc(allocator, size) : CoreMemAlloc(size, kCoreMemQuietFailure);
}

void FreeFrom(IQV_MemoryAllocator* allocator, void* pointer) {
  CoreMemFreeWith(pointer, allocator);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Block readers

CXML_DataBufAcc* CXML_DataBufAcc::Create(const uint8_t* buffer, uint64_t size,
                                         IQV_MemoryAllocator* allocator) {
  void* memory = AllocFrom(allocator, sizeof(CXML_DataBufAcc));
  if (!memory) return nullptr;
  return new (memory) CXML_DataBufAcc(buffer, size, allocator);
}

void CXML_DataBufAcc::Release() {
  // The allocator is copied out first because the member may not be read once the destructor has
  // run.
  IQV_MemoryAllocator* allocator = m_pAllocator;
  this->~CXML_DataBufAcc();
  FreeFrom(allocator, this);
}

// The whole buffer is one block: the first call moves the position to the end and returns 1, the
// next returns 0. An empty buffer gives 0 at once.
int32_t CXML_DataBufAcc::LoadNextBlock() {
  if (m_nPosition >= m_nSize) return 0;
  m_nPosition = m_nSize;
  return 1;
}

CXML_DataStmAcc* CXML_DataStmAcc::Create(IQV_FileRead* file, IQV_MemoryAllocator* allocator) {
  if (!file) return nullptr;
  void* memory = AllocFrom(allocator, sizeof(CXML_DataStmAcc));
  if (!memory) return nullptr;
  return new (memory) CXML_DataStmAcc(file, allocator);
}

CXML_DataStmAcc::~CXML_DataStmAcc() {
  FreeFrom(m_pAllocator, m_pBlockBuffer);
}

void CXML_DataStmAcc::Release() {
  IQV_MemoryAllocator* allocator = m_pAllocator;
  this->~CXML_DataStmAcc();
  FreeFrom(allocator, this);
}

// True as soon as the current block reaches the end of the file, even if its bytes are still
// unread. CXML_Parser::IsEOF therefore checks the read index as well.
int32_t CXML_DataStmAcc::IsEOF() {
  return m_nBlockStart + m_nBlockSize >= m_pFile->GetSize();
}

int32_t CXML_DataStmAcc::LoadNextBlock() {
  int64_t fileSize = m_pFile->GetSize();
  m_nBlockStart += m_nBlockSize;
  if (m_nBlockStart >= fileSize) return 0;
  // The last block is cut to what remains: a file of kBlockSize + 10 bytes gives one full block,
  // then one of 10 bytes.
  m_nBlockSize = fileSize - m_nBlockStart < kBlockSize ? fileSize - m_nBlockStart : kBlockSize;
  if (!m_pBlockBuffer) {
    // The first block is the largest: every later one reuses its buffer.
    m_pBlockBuffer = static_cast<uint8_t*>(AllocFrom(m_pAllocator, static_cast<size_t>(m_nBlockSize)));
    if (!m_pBlockBuffer) return 0;
  }
  return m_pFile->ReadBlockAt(m_pBlockBuffer, m_nBlockStart, static_cast<uint64_t>(m_nBlockSize));
}

// ---------------------------------------------------------------------------------------------
// Element entry points

static CXML_Element* ParseWith(IQV_BufferRead* reader, bool keepWhitespace, IQV_MemoryAllocator* allocator) {
  if (!reader) return nullptr;
  CXML_Parser parser(allocator);
  if (!parser.Init(reader, keepWhitespace)) return nullptr;
  return parser.ReadElement(nullptr, false);
}

CXML_Element* CXML_Element::Parse(const void* buffer, size_t size, bool keepWhitespace,
                                  IQV_MemoryAllocator* allocator) {
  if (!buffer || size == 0) return nullptr;
  return ParseWith(CXML_DataBufAcc::Create(static_cast<const uint8_t*>(buffer), size, allocator),
                   keepWhitespace, allocator);
}

CXML_Element* CXML_Element::Parse(IQV_FileRead* file, bool keepWhitespace, IQV_MemoryAllocator* allocator) {
  return ParseWith(CXML_DataStmAcc::Create(file, allocator), keepWhitespace, allocator);
}

// ---------------------------------------------------------------------------------------------
// Parser

CXML_Parser::CXML_Parser(IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator),
      m_pReader(nullptr),
      m_bOwnsReader(0),
      m_bKeepWhitespace(0),
      m_pBlockData(nullptr),
      m_nBlockSize(0),
      m_nBlockStart(0),
      m_nIndex(0),
      m_bInputEnded(0),
      m_nDepth(0) {}

CXML_Parser::~CXML_Parser() {
  if (m_pReader && m_bOwnsReader) m_pReader->Release();
}

bool CXML_Parser::Init(IQV_BufferRead* reader, bool keepWhitespace) {
  // Ownership is taken before the first load, so the destructor releases the reader even when that
  // load fails.
  m_pReader = reader;
  m_bOwnsReader = 1;
  m_bKeepWhitespace = keepWhitespace ? 1 : 0;
  return LoadNextBlock();
}

bool CXML_Parser::LoadNextBlock() {
  if (m_bInputEnded) return false;
  if (!m_pReader->LoadNextBlock()) {
    m_bInputEnded = 1;
    return false;
  }
  m_pBlockData = m_pReader->GetBlockData();
  m_nBlockSize = m_pReader->GetBlockSize();
  m_nBlockStart = static_cast<uint64_t>(m_pReader->GetBlockStart());
  m_nIndex = 0;
  // An empty block counts as the end of input; otherwise PeekByte would read index 0 of a block
  // that has no bytes.
  if (m_nBlockSize == 0 || !m_pBlockData) {
    m_bInputEnded = 1;
    return false;
  }
  return true;
}

bool CXML_Parser::IsEOF() {
  if (m_bInputEnded) return true;
  return m_pReader->IsEOF() && m_nIndex >= m_nBlockSize;
}

// Block boundaries are crossed here alone, so a name, reference or closing literal may be split
// between two blocks. After a successful peek the byte lies in the current block, and callers may
// step over it with ++m_nIndex.
bool CXML_Parser::PeekByte(uint8_t& byte) {
  if (m_bInputEnded) return false;
  if (m_nIndex >= m_nBlockSize) {
    if (m_pReader->IsEOF() || !LoadNextBlock()) {
      m_bInputEnded = 1;
      return false;
    }
  }
  byte = m_pBlockData[m_nIndex];
  return true;
}

bool CXML_Parser::NextByte(uint8_t& byte) {
  if (!PeekByte(byte)) return false;
  ++m_nIndex;
  return true;
}

void CXML_Parser::SkipSpaces() {
  uint8_t byte;
  while (PeekByte(byte) && IsClass(byte, kClassSpace)) ++m_nIndex;
}

// Bytes gather in one buffer; a colon moves them to the prefix and starts again, so "a:b" gives
// prefix "a" and name "b". Without a colon the prefix is not touched, so callers pass an empty
// one. If no name byte comes first, nothing is consumed and the name is empty.
void CXML_Parser::ReadName(CQV_OwnedByteText& prefix, CQV_OwnedByteText& name) {
  CQV_ByteTextBuffer buffer(m_pAllocator);
  buffer.EstimateSize(0, 100);
  uint8_t byte;
  while (PeekByte(byte) && (IsClass(byte, kClassName) || byte == ':')) {
    ++m_nIndex;
    if (byte == ':') {
      prefix.Set(buffer.GetByteView(), m_pAllocator);
      buffer.Clear();
    } else {
      buffer.AppendBlock(&byte, 1);
    }
  }
  name.Set(buffer.GetByteView(), m_pAllocator);
}

void CXML_Parser::SkipPast(const char* literal) {
  // Compares the last bytes read with the literal (at most a few bytes long).
  int32_t length = 0;
  while (literal[length]) ++length;
  // A sliding window of the latest bytes, which finds a match that begins inside a failed one: in
  // "--->" the window holds "---", then "-->". The literal must have 1 to 8 bytes to fit. If the
  // input ends first, the method just returns.
  uint8_t recent[8] = {};
  int32_t seen = 0;
  uint8_t byte;
  while (NextByte(byte)) {
    for (int32_t i = 0; i + 1 < length; ++i) recent[i] = recent[i + 1];
    recent[length - 1] = byte;
    if (++seen >= length && CoreMemCompare(recent, literal, length) == 0) return;
  }
}

// Called with the '&' already consumed; consumes through the ';'. "&#65;" gives 6 * 10 + 5 = 65,
// and "&#x41;" gives 4 * 16 + 1 = 65. An unknown name, or a name cut off by the end of input,
// gives 0.
uint32_t CXML_Parser::ReadReference() {
  uint8_t byte;
  if (PeekByte(byte) && byte == '#') {
    ++m_nIndex;
    bool hex = false;
    if (PeekByte(byte) && byte == 'x') {
      ++m_nIndex;
      hex = true;
    }
    uint32_t value = 0;
    while (NextByte(byte)) {
      if (byte == ';') break;
      if (IsClass(byte, kClassHexDecimal)) {
        value = value * (hex ? 16u : 10u) + (byte - '0');
      } else if (hex && IsClass(byte, kClassHexUpper)) {
        value = value * 16u + (byte - 'A' + 10);
      } else if (hex && IsClass(byte, kClassHexLower)) {
        value = value * 16u + (byte - 'a' + 10);
      }
    }
    return value;
  }
  CQV_ByteTextBuffer name(m_pAllocator);
  while (NextByte(byte)) {
    if (byte == ';') {
      CQV_ByteStringView view = name.GetByteView();
      if (view.GetLength() == 2 && view[0] == 'g' && view[1] == 't') return '>';
      if (view.GetLength() == 2 && view[0] == 'l' && view[1] == 't') return '<';
      if (view.GetLength() == 3 && CoreMemCompare(view.GetPtr(), "amp", 3) == 0) return '&';
      if (view.GetLength() == 4 && CoreMemCompare(view.GetPtr(), "apos", 4) == 0) return '\'';
      if (view.GetLength() == 4 && CoreMemCompare(view.GetPtr(), "quot", 4) == 0) return '"';
      return 0;
    }
    name.AppendBlock(&byte, 1);
  }
  return 0;
}

// The value runs to the same quote that opened it, so the other kind may appear inside. With no
// opening quote nothing is consumed and the value stays as passed in, which makes ReadElement
// store an empty one.
void CXML_Parser::ReadAttributeValue(CQV_OwnedWideText& value) {
  uint8_t quote;
  if (!PeekByte(quote) || (quote != '"' && quote != '\'')) return;
  ++m_nIndex;
  CQV_UTF8Decoder decoder(m_pAllocator);
  uint8_t byte;
  while (NextByte(byte)) {
    if (byte == quote) break;
    if (byte == '&')
      decoder.AppendCodePoint(ReadReference());
    else
      decoder.Input(byte);
  }
  value.Set(decoder.GetResult(), m_pAllocator);
}

// With afterLessThan the caller has already consumed the '<'; otherwise bytes are skipped up to
// the next one. Returns false when the input ends before a tag is found. For an end tag it stops
// after the name, leaving the '>' unread.
bool CXML_Parser::ReadTagName(CQV_OwnedByteText& prefix, CQV_OwnedByteText& name, bool& isEndTag,
                              bool afterLessThan) {
  isEndTag = false;
  bool afterOpen = afterLessThan;
  uint8_t byte;
  while (true) {
    if (!afterOpen) {
      bool found = false;
      while (!found && NextByte(byte)) found = byte == '<';
      if (!found) return false;
      afterOpen = true;
    }
    if (!PeekByte(byte)) return false;
    if (byte == '?') {
      ++m_nIndex;
      SkipPast("?>");
      afterOpen = false;
    } else if (byte == '!') {
      ++m_nIndex;
      SkipPast("-->");
      afterOpen = false;
    } else if (byte == '/') {
      ++m_nIndex;
      ReadName(prefix, name);
      isEndTag = true;
      return true;
    } else {
      ReadName(prefix, name);
      return true;
    }
  }
}

CXML_Element* CXML_Parser::ReadElement(CXML_Element* parent, bool afterLessThan) {
  if (m_nDepth >= kXMLMaxNestingDepth) {
    // Deeper than any real document: treat the input as ending here.
    m_bInputEnded = 1;
    return nullptr;
  }
  CQV_OwnedByteText prefix;
  CQV_OwnedByteText tag;
  bool isEndTag = false;
  bool haveTag = ReadTagName(prefix, tag, isEndTag, afterLessThan);
  // An empty name means the '<' did not begin a tag, as in "1 < 2".
  if (!haveTag || tag.m_Length == 0 || isEndTag) {
    prefix.Empty(m_pAllocator);
    tag.Empty(m_pAllocator);
    return nullptr;
  }
  CXML_Element* element = new (m_pAllocator) CXML_Element(m_pAllocator);
  // The class's operator new is noexcept, so running out of memory yields null here and the
  // constructor is not run.
  if (!element) {
    prefix.Empty(m_pAllocator);
    tag.Empty(m_pAllocator);
    return nullptr;
  }
  element->SetParent(parent);
  element->SetTag(CQV_ByteStringView(prefix.m_pText, prefix.m_Length),
                  CQV_ByteStringView(tag.m_pText, tag.m_Length));
  prefix.Empty(m_pAllocator);
  tag.Empty(m_pAllocator);

  uint8_t byte;
  while (true) {
    SkipSpaces();
    if (!PeekByte(byte) || !IsClass(byte, kClassNameStart)) break;
    CQV_OwnedByteText attrPrefix;
    CQV_OwnedByteText attrName;
    ReadName(attrPrefix, attrName);
    SkipSpaces();
    bool complete = false;
    if (PeekByte(byte) && byte == '=') {
      ++m_nIndex;
      SkipSpaces();
      if (!IsEOF()) {
        CQV_OwnedWideText value;
        ReadAttributeValue(value);
        element->SetAttribute(CQV_ByteStringView(attrPrefix.m_pText, attrPrefix.m_Length),
                              CQV_ByteStringView(attrName.m_pText, attrName.m_Length),
                              CQV_WideStringView(value.m_pText, value.m_Length));
        value.Empty(m_pAllocator);
        complete = true;
      }
    }
    attrPrefix.Empty(m_pAllocator);
    attrName.Empty(m_pAllocator);
    // A name without '=' ends the attribute list and is dropped. "<a b>" still gives element a,
    // since '>' follows, but in "<a b c>" the next byte is 'c' and the element is deleted below.
    if (!complete) break;
  }

  SkipSpaces();
  // Input that ends inside the start tag still yields the element with the attributes read so far.
  if (!NextByte(byte)) return element;
  if (byte == '/') {
    SkipPast(">");
    return element;
  }
  if (byte == '>') {
    ++m_nDepth;
    ReadContent(element);
    --m_nDepth;
    return element;
  }
  delete element;
  return nullptr;
}

// Reads up to the element's end tag or the end of input. Text is flushed before a child element
// and at the end, but not at a comment, so "a<!--x-->b" becomes a single text child "ab".
void CXML_Parser::ReadContent(CXML_Element* element) {
  if (!m_bKeepWhitespace) SkipSpaces();
  if (IsEOF()) return;
  CQV_UTF8Decoder decoder(m_pAllocator);
  CQV_WideTextBuffer text(m_pAllocator);
  enum { kText, kTag, kDeclaration } state = kText;
  uint8_t byte;
  while (NextByte(byte)) {
    if (state == kText) {
      if (byte == '<') {
        state = kTag;
      } else if (byte == '&') {
        // A reference drops an unfinished UTF-8 sequence: the decoded text moves aside and
        // the decoder starts afresh.
        text << decoder.GetResult();
        decoder.Clear();
        decoder.AppendCodePoint(ReadReference());
      } else {
        decoder.Input(byte);
      }
    } else if (state == kTag) {
      if (byte == '!') {
        state = kDeclaration;
      } else if (byte == '?') {
        SkipPast("?>");
        SkipSpaces();
        state = kText;
      } else if (byte == '/') {
        // Any end tag closes the current element; its name is not compared.
        CQV_OwnedByteText prefix;
        CQV_OwnedByteText name;
        ReadName(prefix, name);
        prefix.Empty(m_pAllocator);
        name.Empty(m_pAllocator);
        SkipSpaces();
        SkipPast(">");
        break;
      } else {
        AddTextSegment(text, decoder, element);
        // Gives back the first byte of the child's name for ReadElement. NextByte has just
        // advanced within the current block, so m_nIndex is at least 1 even if the '<' ended the
        // previous block.
        --m_nIndex;
        CXML_Element* child = ReadElement(element, true);
        // A child that could not be added still belongs to this method and must be deleted. A null
        // child adds nothing, and reading goes on as text.
        if (child && !element->AppendChildElement(child)) delete child;
        SkipSpaces();
        state = kText;
      }
    } else {
      if (byte == '[') {
        SkipPast("]]>");
      } else if (byte == '-') {
        uint8_t skipped;
        // Consumes the second dash of "<!--" so that it cannot count towards the closing "-->";
        // otherwise "<!--->" would end the comment too early.
        NextByte(skipped);
        SkipPast("-->");
      } else {
        SkipPast(">");
      }
      SkipSpaces();
      state = kText;
    }
  }
  AddTextSegment(text, decoder, element);
}

// Joins the text set aside at references with what the decoder still holds, and leaves both empty
// for the next segment. Trimming works on decoded text, so a trailing "&#32;" is removed too,
// whereas a leading one stays, because SkipSpaces sees raw bytes. Text that trims to nothing adds
// no child.
void CXML_Parser::AddTextSegment(CQV_WideTextBuffer& segment, CQV_UTF8Decoder& decoder,
                                 CXML_Element* element) {
  segment << decoder.GetResult();
  decoder.Clear();
  CQV_WideStringView text = segment.GetWideView();
  int32_t length = text.GetLength();
  if (!m_bKeepWhitespace) {
    while (length > 0) {
      WCHAR unit = text[length - 1];
      if (unit != 0x20 && unit != 0x09 && unit != 0x0D && unit != 0x0A) break;
      --length;
    }
  }
  if (length > 0) element->AppendChildText(CQV_WideStringView(text.GetPtr(), length), false);
  // Must come after the append, because the text view points into this buffer.
  segment.Clear();
}

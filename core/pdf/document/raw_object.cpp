/*
 * Copies the undecoded text of a PDF object out of the file, or a member out of a decoded object
 * stream, and scans such text for references. ReadObjectBytes delivers an object in one piece and
 * ReadObjectBytesChunked over repeated calls; for objects in the file both check the header first
 * and then let FindObjectExtent look for the end by way of the sorted offsets. They share the
 * cross-reference's syntax parser, so its position has to be put back after use.
 * AcceptsEveryReference needs no parser and works on a plain buffer.
 */
#include "core/pdf/document/raw_object.h"

#include <cstdlib>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"

namespace {

// Index of offset in the sorted offsets, or -1.
int32_t FindSortedOffset(const RIRE_CrossReference* parser, int64_t offset) {
  int32_t low = 0;
  // The offsets must be ascending. An empty list gives high = -1, so the loop is skipped and the
  // result is -1.
  int32_t high = parser->m_SortedOffsets.GetSize() - 1;
  const int64_t* values = parser->m_SortedOffsets.GetData();
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    if (values[middle] == offset) return middle;
    if (values[middle] < offset) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

// At the object's offset: "<number> <number> obj" with the first equal to objNum (or 0).
bool HeaderMatches(RIRE_SyntaxParser& syntax, int64_t offset, uint32_t objNum) {
  syntax.SetPosition(offset);
  bool isNumber = false;
  const CQV_ByteString first = syntax.NextWord(isNumber);
  if (!isNumber) return false;
  const uint32_t number = static_cast<uint32_t>(std::strtoul(first.c_str(), nullptr, 10));
  // A header number of 0 passes for any object; any other difference means that the offset leads
  // to a different object.
  if (number != objNum && number != 0) return false;
  syntax.NextWord(isNumber);
  if (!isNumber) return false;
  return syntax.NextKeyword().Equal("obj");
}

// The member at offset (from first) up to the next member's offset, or to the end of the data
// when it is the last.
void CopyMember(const RIRE_LoadedObjectStream* loaded, int64_t first, bool last, int64_t nextOffset,
                int64_t offset, uint8_t*& data, uint32_t& size) {
  const int64_t decoded = static_cast<int64_t>(loaded->m_Size);
  int64_t length = 0;
  if (!last) {
    if (nextOffset < offset) return;
    length = nextOffset - offset;
  } else {
    // With first 20, 100 decoded bytes and offset 30, a last member has 100 - 30 - 20 = 50 bytes.
    // If it is not the last and the next offset is 45, it has 15 bytes, copied from position 50. A
    // rejected extent leaves data and size as the caller set them.
    length = decoded - offset - first;
  }
  // The member must lie wholly inside the decoded data, not merely be no longer than it.
  if (offset < 0 || length <= 0 || first + offset > decoded || length > decoded - first - offset) return;
  data = static_cast<uint8_t*>(CoreMemAlloc(static_cast<uint64_t>(length)));
  if (data) {
    CoreMemCopy(data, loaded->m_pData + first + offset, static_cast<size_t>(length));
    size = static_cast<uint32_t>(length);
  }
}

}  // namespace

// On success end is exclusive. The parser is left at an arbitrary position, so callers save it
// beforehand and seek again before reading.
bool RIRE_RawObjectReader::FindObjectExtent(RIRE_CrossReference* parser, int64_t offset, int64_t& end) {
  const int32_t index = FindSortedOffset(parser, offset);
  if (index < 0) return false;
  RIRE_SyntaxParser& syntax = parser->m_Syntax;
  const int64_t next =
      index + 1 < parser->m_SortedOffsets.GetSize() ? parser->m_SortedOffsets.GetAt(index + 1) : 0;
  // The next offset counts as the end only if an object header or "xref" really stands there. A
  // last entry (next is 0) or a duplicate offset goes to the scan below.
  if (next > offset) {
    syntax.SetPosition(next);
    bool isNumber = false;
    const CQV_ByteString word = syntax.NextWord(isNumber);
    if (word.Equal("xref")) {
      end = next;
      return true;
    }
    if (isNumber) {
      syntax.NextWord(isNumber);
      if (isNumber && syntax.NextKeyword().Equal("obj")) {
        end = next;
        return true;
      }
    }
  }
  syntax.SetPosition(offset);
  const int64_t dataSize = syntax.GetDataSize();
  while (true) {
    const int64_t before = syntax.GetPosition();
    const CQV_ByteString word = syntax.NextKeyword();
    const int64_t after = syntax.GetPosition();
    // Stops after "endobj", at the end of the data, or when a read makes no progress, which would
    // otherwise loop forever.
    if (word.Equal("endobj") || after == before || after >= dataSize) break;
  }
  end = syntax.GetPosition();
  if (end > dataSize) end = dataSize;
  return end > offset;
}

void RIRE_RawObjectReader::ReadObjectBytes(RIRE_CrossReference* parser, uint32_t objNum, uint8_t*& data,
                                           uint32_t& size) {
  // Cleared first, so that every early return reports null and 0.
  data = nullptr;
  size = 0;
  if (!parser || objNum >= static_cast<uint32_t>(parser->m_ObjectTypes.GetSize())) return;
  const uint8_t type = parser->m_ObjectTypes.GetAt(static_cast<int32_t>(objNum));
  if (type == kXRefAtOffset) {
    RIRE_SyntaxParser& syntax = parser->m_Syntax;
    CQV_LockScope lock(syntax.GetLock());
    // Declared after the lock and so destroyed before it: the position is restored while the lock
    // is still held.
    RIRE_SyntaxPositionSaver saver(&syntax);
    const int64_t offset = parser->m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum));
    if (!HeaderMatches(syntax, offset, objNum)) return;
    int64_t end = 0;
    if (!FindObjectExtent(parser, offset, end)) return;
    const int64_t length = end - offset;
    // The upper limit lets the length pass unchanged through the 32-bit casts below.
    if (length <= 0 || length > 0x7FFFFFFF) return;
    data = static_cast<uint8_t*>(CoreMemAlloc(static_cast<uint64_t>(length)));
    if (!data) return;
    syntax.SetPosition(offset);
    syntax.ReadBlock(data, static_cast<uint32_t>(length));
    size = static_cast<uint32_t>(length);
    return;
  }
  if (type != kXRefCompressed) return;

  // For a compressed object the offset slot holds the number of the object stream that contains
  // it.
  const uint32_t streamNum =
      static_cast<uint32_t>(parser->m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum)) & 0xFFFFFFFF);
  RIRE_LoadedObjectStream* loaded = parser->GetObjectStream(streamNum);
  if (!loaded || !loaded->m_pStream || loaded->m_pStream->GetType() != kPDFObjStream) return;
  const RIRE_Dictionary* dict = static_cast<const RIRE_Stream*>(loaded->m_pStream)->GetDict();
  if (!dict) return;
  const int32_t count = dict->GetInteger("N");
  const int64_t first = dict->GetInteger("First");
  if (count < 1 || first < 1) return;
  // Saving copies every member of a stream: the pairs the stream keeps spare reading them again
  // for each one (n * n / 2 pairs for n members).
  const uint32_t bufferSize = parser->m_Syntax.m_BufSize < kDefaultFileBufferSize ? parser->m_Syntax.m_BufSize
                                                                                  : kDefaultFileBufferSize;
  int64_t index = 0;
  int64_t offset = 0;
  int64_t nextOffset = 0;
  // The kept pairs are used only if "N" reads the same in 32 and 64 bits. Otherwise, or if they do
  // not yield the object, the pairs are read from the decoded data below.
  if (dict->GetInteger64("N") == count &&
      loaded->FindMemberExtent(count, objNum, bufferSize, index, offset, nextOffset)) {
    CopyMember(loaded, first, index + 1 >= count, nextOffset, offset, data, size);
    return;
  }
  CQV_MemoryStream* memory = CQV_MemoryStream::Create(loaded->m_pData, loaded->m_Size, false, nullptr);
  if (!memory) return;
  RIRE_SyntaxParser pairs;
  if (pairs.InitParser(memory, 0, nullptr)) {
    for (int32_t i = 0; i < count; ++i) {
      const int64_t number = pairs.NextInteger64();
      offset = pairs.NextInteger64();
      // For the pairs "11 0 12 40 13 95" and object 12, offset is 40 and the following pair gives
      // nextOffset 95, so the member has 55 bytes. The first match ends the search, even if its
      // extent is refused.
      if (number != static_cast<int64_t>(objNum)) continue;
      const bool last = i + 1 >= count;
      if (!last) {
        pairs.NextInteger64();
        nextOffset = pairs.NextInteger64();
      }
      CopyMember(loaded, first, last, nextOffset, offset, data, size);
      break;
    }
  }
  memory->Release();
}

bool RIRE_RawObjectReader::ReadObjectBytesChunked(RIRE_CrossReference* parser, uint32_t objNum,
                                                  uint8_t*& buffer, uint32_t& chunkSize, int64_t& remaining,
                                                  int64_t& savedPosition) {
  if (!parser) return false;
  RIRE_SyntaxParser& syntax = parser->m_Syntax;
  // A null buffer starts a read; later calls pass the same buffer, chunkSize, remaining and
  // savedPosition back. With chunks of 1000 and an object of 2500 bytes, the calls deliver 1000,
  // 1000 and 500 bytes and leave remaining at 1500, 500 and 0. The buffer is never freed here, so
  // that falls to the caller.
  if (!buffer) {
    if (objNum >= static_cast<uint32_t>(parser->m_ObjectTypes.GetSize())) return false;
    if (parser->m_ObjectTypes.GetAt(static_cast<int32_t>(objNum)) != kXRefAtOffset) return false;
    const int64_t offset = parser->m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum));
    if (offset == 0) return false;
    CQV_LockScope lock(syntax.GetLock());
    savedPosition = syntax.GetPosition();
    int64_t end = 0;
    if (!HeaderMatches(syntax, offset, objNum) || !FindObjectExtent(parser, offset, end)) {
      syntax.SetPosition(savedPosition);
      return false;
    }
    const int64_t total = end - offset;
    const uint32_t room = total < kRawObjectChunkSize ? static_cast<uint32_t>(total) : kRawObjectChunkSize;
    buffer = static_cast<uint8_t*>(CoreMemAlloc(room ? room : 1));
    if (!buffer) {
      syntax.SetPosition(savedPosition);
      return false;
    }
    chunkSize = room;
    remaining = total;
    // Finding the extent moved the parser. From here on each chunk continues where the previous
    // one stopped, so nothing else may move the position between calls.
    syntax.SetPosition(offset);
  }
  if (remaining > static_cast<int64_t>(chunkSize)) {
    syntax.ReadBlock(buffer, chunkSize);
    remaining -= chunkSize;
  } else {
    const uint32_t last = static_cast<uint32_t>(remaining);
    syntax.ReadBlock(buffer, last);
    // Only the last chunk restores the position; a read given up earlier leaves the parser behind
    // the last chunk read.
    syntax.SetPosition(savedPosition);
    chunkSize = last;
    remaining = 0;
  }
  return true;
}

// The result tells whether the question was settled, and isForm holds the answer. Free, compressed
// and unlisted objects return 1 with isForm 0.
int32_t RIRE_RawObjectReader::IsFormXObject(RIRE_CrossReference* parser, uint32_t objNum, int32_t* isForm) {
  if (isForm) *isForm = 0;
  if (!parser || objNum >= static_cast<uint32_t>(parser->m_ObjectTypes.GetSize())) return 1;
  const uint8_t type = parser->m_ObjectTypes.GetAt(static_cast<int32_t>(objNum));
  if (type == kXRefFree || type == kXRefCompressed) return 1;
  const int64_t offset = parser->m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum));
  const int32_t index = FindSortedOffset(parser, offset);
  if (index < 0) return 1;
  // The last object has no next offset to limit the search, so the question stays open.
  if (index + 1 >= parser->m_SortedOffsets.GetSize()) return 0;
  const int64_t limit = parser->m_SortedOffsets.GetAt(index + 1) - offset;
  RIRE_SyntaxParser& syntax = parser->m_Syntax;
  CQV_LockScope lock(syntax.GetLock());
  RIRE_SyntaxPositionSaver saver(&syntax);
  syntax.SetPosition(offset);
  // Two keywords separated by a zero byte; the size passed leaves out the final zero. Index 0 is
  // "/Form", and having "stream" as the other keyword ends the search before the stream's data,
  // where "/Form" would mean nothing.
  static const char kKeywords[] = "/Form\0stream";
  const int32_t found = syntax.SearchAnyKeyword(
      CQV_ByteStringView(kKeywords, static_cast<int32_t>(sizeof kKeywords - 1)), true, limit);
  if (isForm) *isForm = found == 0 ? 1 : 0;
  return 1;
}

namespace {

bool IsWhiteByte(uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiterByte(uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// The position after the literal string starting at at (its opening parenthesis).
uint32_t SkipLiteralString(const uint8_t* text, uint32_t size, uint32_t at) {
  // "(a(b)c)" takes depth through 1, 2, 1 and 0 and returns the position 7 bytes after the start.
  // A backslash skips the next byte, so "\)" closes nothing. An unclosed string returns size.
  int32_t depth = 0;
  for (; at < size; ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '(') {
      ++depth;
    } else if (text[at] == ')' && --depth == 0) {
      return at + 1;
    }
  }
  return size;
}

}  // namespace

// Calls accept for each "n g R" outside strings, names and comments, and returns false at the
// first refusal. The scan ends with true at "stream" or "endobj". If the buffer runs out first,
// the result is true only if nothing more is to come, since references may follow in the rest.
bool RIRE_RawObjectReader::AcceptsEveryReference(const uint8_t* text, uint32_t size, bool moreToCome,
                                                 bool (*accept)(void* context, uint32_t objNum),
                                                 void* context) {
  // The last two integers met with nothing between them but white space and comments.
  uint64_t integers[2] = {0, 0};
  int32_t integerCount = 0;
  uint32_t at = 0;
  while (at < size) {
    const uint8_t c = text[at];
    if (IsWhiteByte(c)) {
      ++at;
    } else if (c == '%') {
      while (at < size && text[at] != '\r' && text[at] != '\n') ++at;
    } else if (c == '(') {
      at = SkipLiteralString(text, size, at);
      integerCount = 0;
    } else if (c == '<' || c == '>') {
      // "<<" and ">>" open and close a dictionary; a single "<" opens a hexadecimal string.
      if (at + 1 < size && text[at + 1] == c)
        at += 2;
      else if (c == '<')
        while (at < size && text[at++] != '>') {
        }
      else
        ++at;
      integerCount = 0;
    } else if (IsDelimiterByte(c)) {
      // A name's characters are skipped with it, so "/12" is no number.
      ++at;
      if (c == '/')
        while (at < size && !IsWhiteByte(text[at]) && !IsDelimiterByte(text[at])) ++at;
      integerCount = 0;
    } else {
      const uint32_t start = at;
      bool digits = true;
      uint64_t value = 0;
      for (; at < size && !IsWhiteByte(text[at]) && !IsDelimiterByte(text[at]); ++at) {
        digits = digits && text[at] >= '0' && text[at] <= '9';
        // Stops growing once it exceeds 32 bits, so a long run of digits cannot overflow the
        // 64-bit value.
        if (digits && value <= 0xFFFFFFFFu) value = value * 10 + (text[at] - '0');
      }
      const uint32_t length = at - start;
      if (digits) {
        // Keeps the last two integers: "1 2 3 R" leaves 2 and 3, a reference to object 2.
        integers[0] = integers[1];
        integers[1] = value;
        if (integerCount < 2) ++integerCount;
        continue;
      }
      if (length == 1 && text[start] == 'R' && integerCount == 2) {
        // Clamped, not truncated: 4294967301 would otherwise turn into object 5.
        const uint32_t number = integers[0] > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(integers[0]);
        if (!accept(context, number)) return false;
      } else if ((length == 6 && CoreMemCompare(text + start, "stream", 6) == 0) ||
                 (length == 6 && CoreMemCompare(text + start, "endobj", 6) == 0)) {
        return true;
      }
      // Any other word, such as "obj" or "1.5", breaks the sequence, as does a reference just
      // handled, so its numbers are not used twice.
      integerCount = 0;
    }
  }
  return !moreToCome;
}

// Rebuilding the object tables of a file whose cross-reference is missing or unusable: one pass
// over the file in chunks with a byte-level machine that spots object headers, "trailer" and
// "xref", stepping over comments and strings. Later copies of an object replace earlier ones,
// so the newest incremental update wins.
#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"
#include "core/runtime/text_number.h"

namespace {

constexpr int64_t kChunkSize = 4096;

enum RebuildState : int32_t {
  kBetweenTokens = 0,
  kAfterWhitespace = 1,
  kObjectNumber = 2,
  kAfterObjectNumber = 3,
  kGeneration = 4,
  kAfterGeneration = 5,
  kObjKeyword = 6,
  kTrailerKeyword = 7,
  kXRefKeyword = 8,
  kComment = 9,
  kLiteralString = 10,
  kAfterLessThan = 11,
  kAfterDoubleLessThan = 12,
  kAfterBackslash = 13,
  kSkipWord = 14,
};

bool IsDigit(uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

RIRE_Object* RIRE_CrossReference::ReadNumberedObjectAtStrict(RIRE_ObjectHolder* holder, int64_t offset,
                                                             uint32_t objNum, RIRE_ParseContext* context,
                                                             int64_t& endPosition) {
  RIRE_ObjectReadLock lock(holder, m_Syntax);
  RIRE_SyntaxPositionSaver saver(&m_Syntax);
  endPosition = offset;
  m_Syntax.SetPosition(offset);
  bool isNumber = false;
  const CQV_ByteString number = m_Syntax.NextWord(isNumber);
  if (!isNumber) return nullptr;
  const uint32_t found = static_cast<uint32_t>(TextToInt(number.c_str()));
  if (objNum != 0 && found != objNum) return nullptr;
  const CQV_ByteString generationText = m_Syntax.NextWord(isNumber);
  if (!isNumber) return nullptr;
  const int64_t generationValue = TextToInt64(generationText.c_str());
  const uint32_t generation = static_cast<uint64_t>(generationValue) > 0xFFFFFFFEull
                                  ? 0xFFFFFFFEu
                                  : static_cast<uint32_t>(generationValue);
  if (m_Syntax.NextKeyword() != "obj") return nullptr;
  RIRE_Object* object = m_Syntax.ReadObjectStrict(holder, objNum, generation, context);
  endPosition = m_Syntax.GetPosition();
  if (object && objNum == 0) object->m_ObjNum = found;
  return object;
}

void RIRE_CrossReference::RebuildHandleObject(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                              int64_t objStart, int64_t& resumeAt) {
  const int64_t offset = objStart - static_cast<int64_t>(m_Syntax.GetHeaderOffset());
  AddSortedOffset(offset);
  int64_t end = offset;
  RIRE_Object* object = ReadNumberedObjectAtStrict(holder, offset, objNum, nullptr, end);

  if (object && object->GetType() == kPDFObjStream) {
    RIRE_Dictionary* dict = static_cast<RIRE_Stream*>(object)->GetDict();
    if (dict && dict->GetString("Type") == "XRef" && dict->HasKey("Size")) {
      RIRE_Dictionary* root = dict->GetDict("Root");
      if (root && root->HasKey("Pages")) {
        RIRE_Object* copy = dict->Clone();
        if (copy) {
          RIRE_Object::Release(m_pTrailer);
          m_pTrailer = static_cast<RIRE_Dictionary*>(copy);
        }
      }
    }
  }
  // The object's body (stream data included) is stepped over whole, so that text inside it is
  // never mistaken for headers.
  if (object) resumeAt = static_cast<int64_t>(m_Syntax.GetHeaderOffset()) + end;

  const int32_t tableSize = m_ObjectOffsets.GetSize();
  const uint16_t generation = static_cast<uint16_t>(genNum);
  if (objNum < static_cast<uint32_t>(tableSize) && m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum)) != 0) {
    if (object) {
      const int64_t recorded = m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum));
      if (objNum == GetRootNumber() && recorded < offset && m_pDocHolder)
        m_pDocHolder->DeleteNumberedObject(objNum);
      m_ObjectOffsets[static_cast<int32_t>(objNum)] = offset;
      // A header in the file supersedes a member of an object stream recorded earlier.
      m_ObjectTypes[static_cast<int32_t>(objNum)] = kXRefAtOffset;
      if (m_Generations.GetAt(static_cast<int32_t>(objNum)) != generation) m_bHasNonzeroGenerations = 1;
      m_Generations[static_cast<int32_t>(objNum)] = generation;
    }
  } else if (EnsureTableSize(static_cast<int32_t>(objNum) + 1)) {
    SetEntry(objNum, offset, kXRefAtOffset, generation);
    if (generation != 0) m_bHasNonzeroGenerations = 1;
  }
  if (object && object->GetType() == kPDFObjStream)
    RebuildRecordObjectStream(static_cast<RIRE_Stream*>(object), objNum);
  if (object) object->Destroy();
}

void RIRE_CrossReference::RebuildRecordObjectStream(RIRE_Stream* stream, uint32_t streamNum) {
  RIRE_Dictionary* dict = stream->GetDict();
  if (!dict || dict->GetString("Type") != "ObjStm") return;
  const int64_t count = dict->GetInteger64("N");
  if (count < 1 || dict->GetInteger64("First") < 1) return;
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, 0) || !loader.GetData() || loader.GetSize() == 0) return;
  CQV_MemoryStream* memory =
      CQV_MemoryStream::Create(const_cast<uint8_t*>(loader.GetData()), loader.GetSize(), false, nullptr);
  if (!memory) return;
  {
    RIRE_SyntaxParser parser(m_Syntax.m_BufSize);
    if (parser.InitParser(memory, 0, nullptr)) {
      for (int64_t i = 0; i < count; ++i) {
        bool isNumber = false;
        parser.NextWord(isNumber);
        if (!isNumber) break;
        const int64_t member = TextToInt64(reinterpret_cast<const char*>(parser.GetWord()));
        parser.NextWord(isNumber);
        if (!isNumber) break;
        if (member < 1 || member > static_cast<int64_t>(kMaxRebuildObjNum) || member == streamNum) continue;
        const int32_t index = static_cast<int32_t>(member);
        // Members fill numbers that no header claimed; a later object stream replaces an
        // earlier one's entry, as a later header does.
        const bool known = index < m_ObjectTypes.GetSize() && m_ObjectTypes.GetAt(index) != kXRefFree &&
                           m_ObjectTypes.GetAt(index) != kXRefCompressed;
        if (known || !EnsureTableSize(index + 1)) continue;
        SetEntry(static_cast<uint32_t>(member), streamNum, kXRefCompressed, 0);
      }
    }
  }
  memory->Release();
}

void RIRE_CrossReference::RebuildHandleTrailer(RIRE_ObjectHolder* holder, int64_t keywordOffset) {
  RIRE_SyntaxPositionSaver saver(&m_Syntax);
  m_Syntax.SetPosition(keywordOffset - static_cast<int64_t>(m_Syntax.GetHeaderOffset()) + 7);
  RIRE_Object* object = m_Syntax.ReadObject(holder, 0, 0, nullptr, true);
  if (!object) return;
  RIRE_Dictionary* dict = nullptr;
  if (object->GetType() == kPDFObjDictionary)
    dict = static_cast<RIRE_Dictionary*>(object);
  else if (object->GetType() == kPDFObjStream)
    dict = static_cast<RIRE_Stream*>(object)->GetDict();
  if (!dict) {
    object->Destroy();
    return;
  }

  if (!m_pTrailer) {
    if (object->GetType() == kPDFObjStream) {
      RIRE_Object* copy = dict->Clone();
      object->Destroy();
      if (!copy) return;
      dict = static_cast<RIRE_Dictionary*>(copy);
    }
    m_pTrailer = dict;
    if (m_Syntax.NextKeyword() == "startxref") {
      bool isNumber = false;
      const CQV_ByteString value = m_Syntax.NextWord(isNumber);
      if (isNumber) m_LastXRefOffset = TextToInt64(value.c_str());
    }
    return;
  }

  RIRE_Object* root = dict->GetItem("Root");
  bool merge = !root;
  if (root && root->GetType() == kPDFObjReference) {
    const uint32_t number = static_cast<RIRE_Reference*>(root)->GetTargetNumber();
    merge = number < static_cast<uint32_t>(m_ObjectOffsets.GetSize()) &&
            m_ObjectOffsets.GetAt(static_cast<int32_t>(number)) != 0;
  }
  if (merge) {
    void* position = dict->GetFirstPosition();
    while (position) {
      CQV_ByteString key;
      RIRE_Object* value = dict->GetNextEntry(position, key);
      RIRE_Object* copy = value ? value->Clone() : nullptr;
      if (copy) m_pTrailer->SetAt(key.AsView(), copy);
    }
  }
  object->Destroy();
}

bool RIRE_CrossReference::RebuildCrossReference() {
  m_bLinearized = 0;
  m_ObjectOffsets.RemoveAll();
  m_ObjectTypes.RemoveAll();
  m_Generations.RemoveAll();
  m_SortedOffsets.RemoveAll();
  RIRE_Object::Release(m_pTrailer);
  m_pTrailer = nullptr;

  IQV_FileRead* file = m_Syntax.GetFileAccess();
  const int64_t fileSize = m_Syntax.GetFileSize();
  const int64_t headerOffset = static_cast<int64_t>(m_Syntax.GetHeaderOffset());
  uint8_t* chunk = static_cast<uint8_t*>(CoreMemAlloc(kChunkSize, kCoreMemQuietFailure));
  if (!chunk || !file) {
    CoreMemFree(chunk);
    m_bRebuilt = 1;
    return true;
  }

  int32_t state = kBetweenTokens;
  int32_t index = 0;
  int32_t depth = 0;
  uint32_t objNum = 0;
  uint32_t genNum = 0;
  int64_t objStart = 0;
  int64_t genStart = 0;
  int64_t lastObjStart = -1;
  int64_t lastXRef = -1;
  int64_t lastTrailer = -1;

  static const char kEOF[] = "%EOF";
  static const char kTrailer[] = "trailer";
  static const char kXRef[] = "xref";
  static const char kEndObj[] = "endobj";

  int64_t chunkStart = headerOffset;
  while (chunkStart < fileSize) {
    const int64_t length = fileSize - chunkStart < kChunkSize ? fileSize - chunkStart : kChunkSize;
    if (!file->ReadBlockAt(chunk, chunkStart, static_cast<uint64_t>(length))) {
      m_Syntax.m_ReadError = kSyntaxReadError;
      break;
    }
    int64_t nextChunk = chunkStart + length;
    for (int64_t i = 0; i < length; ++i) {
      const uint8_t byte = chunk[i];
      const int64_t here = chunkStart + i;
      bool again;
      do {
        again = false;
        switch (state) {
          case kBetweenTokens:
            if (PDF_IsWhitespace(byte)) {
              state = kAfterWhitespace;
            } else if (IsDigit(byte)) {
              state = kAfterWhitespace;
              again = true;
            } else if (byte == '%') {
              state = kComment;
              index = 0;
            } else if (byte == '(') {
              state = kLiteralString;
              depth = 1;
            } else if (byte == '<') {
              state = kAfterLessThan;
            } else if (byte == '\\') {
              state = kAfterBackslash;
            } else if (byte == 't') {
              state = kTrailerKeyword;
              index = 1;
            }
            break;
          case kAfterWhitespace:
            if (PDF_IsWhitespace(byte)) {
            } else if (IsDigit(byte)) {
              state = kObjectNumber;
              objStart = here;
              objNum = byte - '0';
            } else if (byte == 't') {
              state = kTrailerKeyword;
              index = 1;
            } else if (byte == 'x') {
              state = kXRefKeyword;
              index = 1;
            } else {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kObjectNumber:
            if (IsDigit(byte)) {
              objNum = objNum * 10 + (byte - '0');
            } else if (PDF_IsWhitespace(byte)) {
              state = kAfterObjectNumber;
            } else {
              state = kSkipWord;
              index = 0;
              again = true;
            }
            break;
          case kAfterObjectNumber:
            if (IsDigit(byte)) {
              state = kGeneration;
              genStart = here;
              genNum = byte - '0';
            } else if (PDF_IsWhitespace(byte)) {
            } else if (byte == 't') {
              state = kTrailerKeyword;
              index = 1;
            } else {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kGeneration:
            if (IsDigit(byte)) {
              genNum = genNum * 10 + (byte - '0');
            } else if (PDF_IsWhitespace(byte)) {
              state = kAfterGeneration;
            } else {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kAfterGeneration:
            if (byte == 'o') {
              state = kObjKeyword;
              index = 1;
            } else if (PDF_IsWhitespace(byte)) {
            } else if (IsDigit(byte)) {
              // "1 2 3 obj": the last two numbers are the header.
              objNum = genNum;
              objStart = genStart;
              state = kGeneration;
              genStart = here;
              genNum = byte - '0';
            } else if (byte == 't') {
              state = kTrailerKeyword;
              index = 1;
            } else {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kObjKeyword:
            if (index == 1 && byte == 'b') {
              index = 2;
            } else if (index == 2 && byte == 'j') {
              index = 3;
            } else if (index == 3 && (PDF_IsWhitespace(byte) || PDF_IsDelimiter(byte))) {
              if (objNum > kMaxRebuildObjNum) {
                state = kBetweenTokens;
                break;
              }
              lastObjStart = objStart;
              int64_t resumeAt = -1;
              RebuildHandleObject(m_pDocHolder, objNum, genNum, objStart, resumeAt);
              state = kBetweenTokens;
              if (resumeAt > here) {
                if (resumeAt < chunkStart + length) {
                  // Continue at resumeAt within this chunk, in state 0 with that byte.
                  i = resumeAt - chunkStart - 1;
                } else {
                  nextChunk = resumeAt;
                  i = length;
                }
                break;
              }
              again = true;
            } else {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kTrailerKeyword:
            if (index < 7) {
              if (byte == static_cast<uint8_t>(kTrailer[index])) {
                ++index;
              } else {
                state = kBetweenTokens;
                again = true;
              }
            } else {
              if (PDF_IsWhitespace(byte) || PDF_IsDelimiter(byte)) {
                lastTrailer = here - 7;
                RebuildHandleTrailer(m_pDocHolder, here - 7);
              }
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kXRefKeyword:
            if (index < 4) {
              if (byte == static_cast<uint8_t>(kXRef[index])) {
                ++index;
              } else {
                state = kBetweenTokens;
                again = true;
              }
            } else {
              lastXRef = here - 4;
              state = kAfterWhitespace;
            }
            break;
          case kComment:
            if (index == 4) {
              state = kBetweenTokens;
              again = true;
            } else if (byte == static_cast<uint8_t>(kEOF[index])) {
              ++index;
            } else if (byte == '\r' || byte == '\n') {
              state = kBetweenTokens;
            } else {
              index = 0;
            }
            break;
          case kLiteralString:
            if (byte == ')') {
              if (depth > 0) --depth;
              if (depth == 0) state = kBetweenTokens;
            } else if (byte == '(') {
              ++depth;
            }
            break;
          case kAfterLessThan:
            if (byte == '<')
              state = kAfterDoubleLessThan;
            else if (byte == '>')
              state = kBetweenTokens;
            break;
          case kAfterDoubleLessThan:
            state = kBetweenTokens;
            again = true;
            break;
          case kAfterBackslash:
            if (PDF_IsDelimiter(byte) || PDF_IsWhitespace(byte)) {
              state = kBetweenTokens;
              again = true;
            }
            break;
          case kSkipWord:
            if (PDF_IsWhitespace(byte)) {
              state = kBetweenTokens;
            } else if (byte == '%' || byte == '(' || byte == '<' || byte == '\\' || index == 6) {
              state = kBetweenTokens;
              again = true;
            } else if (byte == static_cast<uint8_t>(kEndObj[index])) {
              ++index;
            }
            break;
          default:
            state = kBetweenTokens;
            break;
        }
      } while (again);
    }
    if (nextChunk <= chunkStart) break;
    chunkStart = nextChunk;
  }

  if (lastXRef > lastObjStart && lastXRef >= 0)
    AddSortedOffset(lastXRef - headerOffset);
  else if (lastXRef < 0 && lastObjStart < 0 && lastTrailer >= 0)
    AddSortedOffset(lastTrailer - headerOffset);
  else
    AddSortedOffset(fileSize - headerOffset);

  CoreMemFree(chunk);
  m_bRebuilt = 1;
  return true;
}

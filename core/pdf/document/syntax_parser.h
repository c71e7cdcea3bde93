// The lowest layer of PDF reading: buffered bytes of one file, words split by the PDF character
// classes, literal and hex strings, comments, keyword searches; and on top of it the object
// reader that turns file text into PDF objects and streams.
//
// Every position handed in or out is relative to the "%PDF" header; only the buffer start and
// the file size are absolute file offsets.
#pragma once

#include <cstdint>

#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/stream.h"

class RIRE_Object;
class RIRE_Name;
class RIRE_Dictionary;
class RIRE_Stream;
class RIRE_ObjectHolder;
class RIRE_CryptoHandler;
struct RIRE_ParseContext;

// The read-buffer size the module manager hands every syntax parser unless it was changed there.
constexpr uint32_t kDefaultFileBufferSize = 512;

// Objects nested deeper than this read as null, so hostile nesting cannot exhaust the stack.
constexpr int32_t kMaxObjectDepth = 64;

// Value of the read error after a failed read of the file.
constexpr int32_t kSyntaxReadError = 8;

class RIRE_SyntaxParser : public CQV_Object {
 public:
  // bufferSize comes from the module manager's file-buffer size.
  explicit RIRE_SyntaxParser(uint32_t bufferSize = kDefaultFileBufferSize);
  virtual ~RIRE_SyntaxParser();
  RIRE_SyntaxParser(const RIRE_SyntaxParser&) = delete;
  RIRE_SyntaxParser& operator=(const RIRE_SyntaxParser&) = delete;

  // streamLimits: largest single stream and largest total of stream bytes kept in memory, or
  // null for no limits. Not owned.
  bool InitParser(IQV_FileRead* file, uint32_t headerOffset, const uint32_t* streamLimits);

  virtual bool ReadNextByte(uint8_t& byte);
  bool ReadByteAt(int64_t position, uint8_t& byte);
  bool ReadByteAtBackward(int64_t position, uint8_t& byte);
  // Straight from the file into destination; on failure the destination is zeroed.
  bool ReadBlock(uint8_t* destination, uint32_t count);

  void ScanWord();
  CQV_ByteString NextWord(bool& isNumber);
  CQV_ByteString NextKeyword();
  int32_t NextInteger();
  int64_t NextInteger64();
  CQV_ByteString ReadLiteralString();
  CQV_ByteString ReadHexString();
  void SkipToNextLine();
  void SkipWhitespaceAndComments();

  bool SearchKeyword(const CQV_ByteStringView& keyword, bool wholeWord, bool forward, int64_t limit);
  // keywords: NUL-separated list. Returns the index of the first keyword found, or -1.
  int32_t SearchAnyKeyword(const CQV_ByteStringView& keywords, bool wholeWord, int64_t limit);
  int64_t FindKeywordOffset(const CQV_ByteStringView& keyword, int64_t limit);
  bool IsWholeWordAt(int64_t start, int64_t limit, const CQV_ByteStringView& keyword);

  // Object layer.
  RIRE_Object* ReadObject(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                          RIRE_ParseContext* context, bool decrypt);
  RIRE_Object* ReadObjectStrict(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                RIRE_ParseContext* context);
  RIRE_Stream* ReadStreamBody(RIRE_Dictionary* dict, RIRE_ParseContext* context, uint32_t objNum,
                              uint32_t genNum);
  int64_t ResolveLengthValue(RIRE_Object* value, uint32_t objNum);

  int64_t GetPosition() const { return m_Pos; }
  void SetPosition(int64_t position) { m_Pos = position; }
  int64_t GetFileSize() const { return m_FileLen; }
  // Size of the data after the header.
  int64_t GetDataSize() const { return m_FileLen - static_cast<int64_t>(m_HeaderOffset); }
  uint32_t GetHeaderOffset() const { return m_HeaderOffset; }
  IQV_FileRead* GetFileAccess() const { return m_pFileAccess; }
  const uint8_t* GetWord() const { return m_WordBuffer; }
  uint32_t GetWordLength() const { return m_WordSize; }
  CQV_ByteStringView GetWordView() const {
    return CQV_ByteStringView(m_WordBuffer, static_cast<int32_t>(m_WordSize));
  }
  bool WordIsNumber() const { return m_bIsNumber != 0; }
  int32_t GetReadError() const { return m_ReadError; }
  CQV_Lock* GetLock() { return &m_Lock; }

  // Fields; RIRE_Parser reads and sets several of them directly.
  int64_t m_Pos = 0;
  int32_t m_bKeepStreamsInFile = 0;
  uint32_t m_UnencryptedStreamObjNum = 0;
  const CQV_TypedArray<uint32_t>* m_pNeverDecrypted = nullptr;
  IQV_FileRead* m_pFileAccess = nullptr;
  uint32_t m_HeaderOffset = 0;
  int64_t m_FileLen = 0;
  uint8_t* m_pFileBuf = nullptr;
  uint32_t m_BufSize = kDefaultFileBufferSize;
  int64_t m_BufOffset = 0;
  RIRE_CryptoHandler* m_pCryptoHandler = nullptr;
  uint8_t m_WordBuffer[257] = {};
  uint32_t m_WordSize = 0;
  int32_t m_bIsNumber = 0;
  CQV_TypedArray<uint32_t> m_RefLoopList;
  int32_t m_Depth = 0;
  const uint32_t* m_pStreamLimits = nullptr;
  int64_t m_BytesInMemory = 0;
  int32_t m_ReadError = 0;
  CQV_Lock m_Lock;

 private:
  // Bytes of the read buffer that hold file data; 0 when a refill failed, so that a failed read
  // never hands out stale bytes.
  uint32_t m_BufValid = 0;
  // The last keys and names read, by a hash of their bytes: a file names /Type, /Length or
  // /Font in thousands of objects, and each then shares one record instead of a copy apiece.
  static constexpr uint32_t kSharedTextSlots = 128;
  CQV_ByteString m_SharedText[kSharedTextSlots];

  // ReadNextByte for the scanners: a byte already in the buffer is taken inline, anything else
  // goes through the buffered read. The buffer only ever holds bytes inside the file.
  // The bytes from the current position to the end of the buffer, or null when the position is
  // outside it.
  const uint8_t* BufferedRun(uint32_t& available) const {
    const int64_t index = static_cast<int64_t>(m_HeaderOffset) + m_Pos - m_BufOffset;
    if (m_Pos < 0 || static_cast<uint64_t>(index) >= m_BufValid) return nullptr;
    available = m_BufValid - static_cast<uint32_t>(index);
    return m_pFileBuf + index;
  }
  bool NextByte(uint8_t& byte) {
    const int64_t index = static_cast<int64_t>(m_HeaderOffset) + m_Pos - m_BufOffset;
    if (m_Pos >= 0 && static_cast<uint64_t>(index) < m_BufValid) {
      byte = m_pFileBuf[index];
      ++m_Pos;
      return true;
    }
    return RIRE_SyntaxParser::ReadNextByte(byte);
  }

  bool FillBuffer(int64_t start, uint32_t length);
  // A record holding text, shared with the keys and names read before it with the same bytes;
  // null when memory runs out.
  const CQV_ByteString* SharedText(const CQV_ByteStringView& text);
  bool IsNeverDecrypted(uint32_t objNum) const;
  bool DecryptStringIfNeeded(CQV_ByteString& text, uint32_t objNum, uint32_t genNum, bool decrypt);
  RIRE_Object* ReadObjectImpl(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                              RIRE_ParseContext* context, bool decrypt, bool strict);
  RIRE_Object* ReadDictionaryBody(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                  RIRE_ParseContext* context, bool decrypt, bool strict);
};

// A name object holding text (already decoded); used by the object reader and page content.
RIRE_Name* NewNameObject(const CQV_ByteStringView& text);

// RAII restore of the syntax parser's position.
class RIRE_SyntaxPositionSaver {
 public:
  explicit RIRE_SyntaxPositionSaver(RIRE_SyntaxParser* parser)
      : m_pParser(parser), m_Saved(parser->GetPosition()) {}
  ~RIRE_SyntaxPositionSaver() { m_pParser->SetPosition(m_Saved); }
  RIRE_SyntaxPositionSaver(const RIRE_SyntaxPositionSaver&) = delete;
  RIRE_SyntaxPositionSaver& operator=(const RIRE_SyntaxPositionSaver&) = delete;

 private:
  RIRE_SyntaxParser* m_pParser;
  int64_t m_Saved;
};

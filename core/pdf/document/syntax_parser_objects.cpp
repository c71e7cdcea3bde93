// The object layer of the syntax parser: one PDF object from the current position.
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_parser.h"

#include "core/pdf/document/signature_dictionaries.h"
#include "core/pdf/document/syntax_parser_decrypt.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/text_number.h"

namespace {

// N counts the terminating NUL, so "R" has N = 2 and matches only a word of exactly one byte.
template <size_t N>
bool WordIs(const RIRE_SyntaxParser& parser, const char (&text)[N]) {
  return parser.GetWordLength() == N - 1 && CoreMemCompare(parser.GetWord(), text, N - 1) == 0;
}

template <size_t N>
bool KeyIs(const CQV_ByteStringView& key, const char (&text)[N]) {
  return key.GetLength() == static_cast<int32_t>(N - 1) && CoreMemCompare(key.GetPtr(), text, N - 1) == 0;
}

// A name's bytes after the "/" with the "#" escapes decoded (as DecodeNameEscapes does) into
// out, which has room for length bytes; returns the decoded length.
int32_t DecodeNameInto(const uint8_t* text, int32_t length, uint8_t* out) {
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Both digits must lie inside the text: "A#20B" gives "A B", while in "A#2" the "#" is kept as
    // an ordinary byte. The result is never longer than the input.
    if (text[i] == '#' && i + 2 < length) {
      out[count++] = static_cast<uint8_t>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out[count++] = text[i];
    }
  }
  return count;
}

// The dictionary whose value is being resolved, if any (a signature field's /V).
const RIRE_Dictionary* ResolvingDictionary(const RIRE_ParseContext* context) {
  const RIRE_Object* container = context ? context->m_pResolvingContainer : nullptr;
  return container && container->GetType() == kPDFObjDictionary
             ? static_cast<const RIRE_Dictionary*>(container)
             : nullptr;
}

// Restores the depth counter on every exit.
class DepthScope {
 public:
  explicit DepthScope(int32_t& depth) : m_Depth(depth) { ++m_Depth; }
  ~DepthScope() { --m_Depth; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int32_t& m_Depth;
};

}  // namespace

// text must not be empty, as its first and last bytes are read for the hash. The pointer leads
// into the slot itself, and a later call with another text of the same hash overwrites it, so it
// has to be used before the next call.
const CQV_ByteString* RIRE_SyntaxParser::SharedText(const CQV_ByteStringView& text) {
  const int32_t length = text.GetLength();
  // The length and the first and last bytes tell the common names apart well enough.
  const uint32_t hash = static_cast<uint32_t>(length) * 31u + text[0] * 7u + text[length - 1];
  // "Type" gives 4 * 31 + 84 * 7 + 101 = 813, which is slot 45. On a collision the newer text
  // simply replaces the older one.
  CQV_ByteString& slot = m_SharedText[hash % kSharedTextSlots];
  if (slot.Equal(text)) return &slot;
  slot = text;
  // A length that differs after the assignment means the copy could not be made; the callers then
  // fall back to an unshared copy.
  return slot.GetLength() == length ? &slot : nullptr;
}

RIRE_Name* NewNameObject(const CQV_ByteStringView& text) {
  return RIRE_Name::Create(text);
}

bool RIRE_SyntaxParser::IsNeverDecrypted(uint32_t objNum) const {
  if (!m_pNeverDecrypted) return false;
  const int32_t count = m_pNeverDecrypted->GetSize();
  for (int32_t i = 0; i < count; ++i)
    if (m_pNeverDecrypted->GetAt(i) == objNum) return true;
  return false;
}

// The result tells whether the text was handed to the handler, not whether decryption succeeded.
bool RIRE_SyntaxParser::DecryptStringIfNeeded(CQV_ByteString& text, uint32_t objNum, uint32_t genNum,
                                              bool decrypt) {
  if (!m_pCryptoHandler || !decrypt || IsNeverDecrypted(objNum)) return false;
  SyntaxDecryptString(m_pCryptoHandler, objNum, genNum, text);
  return true;
}

RIRE_Object* RIRE_SyntaxParser::ReadObject(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                           RIRE_ParseContext* context, bool decrypt) {
  return ReadObjectImpl(holder, objNum, genNum, context, decrypt, false);
}

// Strictness covers the outermost object only: array elements and dictionary values are read
// leniently, so damage deeper down shows up here just when it yields no value at all.
RIRE_Object* RIRE_SyntaxParser::ReadObjectStrict(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                                 RIRE_ParseContext* context) {
  return ReadObjectImpl(holder, objNum, genNum, context, true, true);
}

// Decides by the first word what kind of object follows and calls itself for the contents of
// arrays and dictionaries. Null means that no object could be read, but also that a closing word
// such as "]" was met; the loops that gather elements and values depend on this. The caller owns
// the result.
RIRE_Object* RIRE_SyntaxParser::ReadObjectImpl(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum,
                                               RIRE_ParseContext* context, bool decrypt, bool strict) {
  // Tested before the increment, so calls entering with a depth of 0 to 64 proceed and the next
  // one inside them gets null.
  if (m_Depth > kMaxObjectDepth) return nullptr;
  DepthScope depthScope(m_Depth);
  // Nested reads pass a null context, so the type-only answer concerns the outermost object alone.
  const bool typeOnly = context && (context->m_Flags & kParseTypeOnly);

  // The words are looked at in the word buffer itself: most of them never need a string.
  const int64_t start = m_Pos;
  ScanWord();
  if (m_WordSize == 0) return nullptr;

  // A number may open a reference, which takes two more words to find out. "12 0 R" becomes a
  // reference to object 12, generation 0; in "[12 0 5]" the third word is not "R", so the position
  // returns to just behind 12 and the 0 is read again as the next element.
  if (m_bIsNumber) {
    // The next words overwrite the buffer; the first one is kept for the number or reference.
    char first[sizeof(m_WordBuffer)];
    const uint32_t firstLength = m_WordSize;
    // One byte beyond the word is copied as its terminator, because TextToInt is given no length.
    CoreMemCopy(first, m_WordBuffer, firstLength + 1);
    const int64_t firstEnd = m_Pos;
    ScanWord();
    if (m_bIsNumber && m_WordSize > 0) {
      // Converted now, since the scan for "R" overwrites the word buffer.
      const int32_t generation = TextToInt(reinterpret_cast<const char*>(m_WordBuffer));
      ScanWord();
      if (WordIs(*this, "R")) {
        if (typeOnly) return TypeOnlyResultFromKind(kPDFObjReference);
        return RIRE_Reference::Create(holder, static_cast<uint32_t>(TextToInt(first)),
                                      static_cast<uint32_t>(generation));
      }
    }
    m_Pos = firstEnd;
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjNumber);
    return RIRE_Number::FromText(CQV_ByteStringView(first, static_cast<int32_t>(firstLength)));
  }

  if (WordIs(*this, "true") || WordIs(*this, "false")) {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjBoolean);
    return RIRE_Boolean::Create(m_WordSize == 4 ? 1 : 0);
  }
  if (WordIs(*this, "null")) {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjNull);
    return RIRE_Null::Create();
  }

  if (WordIs(*this, "(") || WordIs(*this, "<")) {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjString);
    const bool hex = m_WordBuffer[0] == '<';
    CQV_ByteString text = hex ? ReadHexString() : ReadLiteralString();
    DecryptStringIfNeeded(text, objNum, genNum, strict ? true : decrypt);
    return RIRE_String::CreateTaking(static_cast<CQV_ByteString&&>(text), hex ? 1 : 0);
  }

  if (WordIs(*this, "[")) {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjArray);
    RIRE_Array* array = RIRE_Array::Create();
    if (!array) return nullptr;
    // Elements are gathered in batches and stored with one resize each, instead of an
    // allocation for every append.
    constexpr int32_t kBatch = 32;
    RIRE_Object* batch[kBatch];
    int32_t pending = 0;
    // Moves the gathered objects into the array, which owns them from then on. If the array cannot
    // grow they are released here, as nothing else refers to them. An array of 70 elements is
    // resized to 32, 64 and finally 70.
    auto flush = [&]() {
      if (pending == 0) return;
      const int32_t old = array->m_Objects.GetSize();
      if (array->m_Objects.SetSize(old + pending)) {
        RIRE_Object** slots = array->m_Objects.GetData() + old;
        for (int32_t i = 0; i < pending; ++i) {
          batch[i]->m_pContainer = array;
          slots[i] = batch[i];
        }
        array->SetModified();
      } else {
        for (int32_t i = 0; i < pending; ++i) RIRE_Object::Release(batch[i]);
      }
      pending = 0;
    };
    for (;;) {
      RIRE_Object* element = ReadObjectImpl(holder, objNum, genNum, nullptr, true, false);
      // The closing "]" is no object and so ends the loop, but any other unreadable element does
      // too. A lenient read keeps what was gathered up to that point.
      if (!element) break;
      batch[pending++] = element;
      if (pending == kBatch) flush();
    }
    flush();
    // The buffer still holds the last word scanned, which is how a proper end is told from a
    // broken element.
    if (strict && !WordIs(*this, "]")) {
      RIRE_Object::Release(array);
      return nullptr;
    }
    return array;
  }

  if (m_WordBuffer[0] == '/') {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjName);
    uint8_t name[sizeof(m_WordBuffer)];
    const int32_t length = DecodeNameInto(m_WordBuffer + 1, static_cast<int32_t>(m_WordSize) - 1, name);
    const CQV_ByteStringView text(name, length);
    // A lone "/" is a valid name of length 0, which SharedText cannot take.
    if (const CQV_ByteString* shared = length > 0 ? SharedText(text) : nullptr)
      return RIRE_Name::CreateSharing(*shared);
    return NewNameObject(text);
  }

  if (WordIs(*this, "<<")) {
    if (typeOnly) return TypeOnlyResultFromKind(kPDFObjDictionary);
    return ReadDictionaryBody(holder, objNum, genNum, context, decrypt, strict);
  }

  // Given back for the enclosing dictionary: in "<</Key >>" the read of the missing value meets
  // ">>", and the dictionary loop must see it again to end.
  if (WordIs(*this, ">>")) m_Pos = start;
  return nullptr;
}

// Reads keys and values after the "<<" has been consumed, and goes on to the stream body if the
// word "stream" follows, so the result is either a dictionary or a stream that holds it. A lenient
// read drops keys without a readable value; a strict one gives up on the whole dictionary.
RIRE_Object* RIRE_SyntaxParser::ReadDictionaryBody(RIRE_ObjectHolder* holder, uint32_t objNum,
                                                   uint32_t genNum, RIRE_ParseContext* context, bool decrypt,
                                                   bool strict) {
  (void)decrypt;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return nullptr;
  int64_t contentsPos = -1;
  int32_t nesting = 0;
  // The decoded key; reading the value overwrites the word buffer.
  uint8_t key[sizeof(m_WordBuffer)];
  for (;;) {
    const int64_t wordStart = m_Pos;
    ScanWord();
    // The data ended before the dictionary did, so the partial dictionary is discarded in both
    // modes.
    if (m_WordSize == 0) {
      RIRE_Object::Release(dict);
      return nullptr;
    }
    if (WordIs(*this, ">>")) {
      if (!strict || nesting == 0) break;
      --nesting;
      continue;
    }
    // In a strict read, a "<<" standing where a key belongs is skipped together with everything up
    // to its matching ">>", so that its keys do not end up in this dictionary.
    if (strict && WordIs(*this, "<<")) {
      ++nesting;
      continue;
    }
    if (strict && nesting != 0) continue;
    // The closing ">>" is missing. The word is put back for the caller, and the entries read so
    // far are kept.
    if (WordIs(*this, "endobj")) {
      m_Pos = wordStart;
      break;
    }
    if (m_WordBuffer[0] != '/') continue;
    const int32_t keyLength = DecodeNameInto(m_WordBuffer + 1, static_cast<int32_t>(m_WordSize) - 1, key);
    if (keyLength == 0) continue;
    const CQV_ByteStringView keyView(key, keyLength);
    // Start of the value, kept in case it has to be read a second time as signature contents.
    const int64_t afterKey = m_Pos;
    RIRE_Object* value = ReadObjectImpl(holder, objNum, genNum, nullptr, true, false);
    if (!value) {
      if (strict) {
        RIRE_Object::Release(dict);
        // Skip the rest of the line so that the caller resumes past the damage.
        uint8_t ch = 0;
        while (NextByte(ch) && ch != '\r' && ch != '\n') {
        }
        return nullptr;
      }
      continue;
    }
    if (!strict) {
      // A lenient read fills a short rectangle with zeros, so [10 20] becomes [10 20 0 0].
      if (KeyIs(keyView, "Rect") && value->GetType() == kPDFObjArray) {
        RIRE_Array* rect = static_cast<RIRE_Array*>(value);
        while (rect->GetCount() < 4) {
          RIRE_Number* zero = RIRE_Number::FromText("0");
          if (!zero) break;
          rect->Append(zero);
        }
      }
      if (KeyIs(keyView, "Contents")) contentsPos = afterKey;
    }
    // SetAt for a value just read (never numbered, never the one stored), with one lookup.
    const CQV_ByteString* sharedKey = SharedText(keyView);
    // Without a shared record the key is looked up by its bytes instead, so running out of memory
    // for sharing does not lose the entry.
    void** slot = sharedKey ? dict->m_Map.ValueSlotSharingKey(*sharedKey) : dict->m_Map.ValueSlot(keyView);
    if (!slot) {
      RIRE_Object::Release(value);
      continue;
    }
    // With a duplicate key the last value wins; the earlier one is released once the slot no
    // longer points to it.
    RIRE_Object* replaced = static_cast<RIRE_Object*>(*slot);
    *slot = value;
    value->m_pContainer = dict;
    if (replaced) RIRE_Object::Release(replaced);
    dict->SetModified();
  }

  // Checked only after the loop, because the entries that mark a signature may come after
  // /Contents.
  if (!strict && contentsPos >= 0 && IsSignatureDictionary(dict, objNum, ResolvingDictionary(context))) {
    // Signature contents are stored unencrypted; read them again without decryption.
    const int64_t saved = m_Pos;
    m_Pos = contentsPos;
    RIRE_Object* contents = ReadObjectImpl(holder, objNum, genNum, nullptr, false, false);
    if (contents) dict->SetAt("Contents", contents);
    // Back to just behind the ">>", where the search for "stream" must start.
    m_Pos = saved;
  }

  // The dictionary is complete: the room its map kept for more keys goes back.
  dict->m_Map.TrimStorage();
  // The position stays behind the ">>", with a following "stream" keyword still unread.
  if (context && (context->m_Flags & kParseNoStreamBody)) return dict;

  const int64_t beforeKeyword = m_Pos;
  ScanWord();
  if (WordIs(*this, "stream")) {
    RIRE_Stream* stream = ReadStreamBody(dict, context, objNum, genNum);
    // ReadStreamBody leaves the dictionary with its caller whenever it returns null; on success
    // the stream has it.
    if (!stream) {
      RIRE_Object::Release(dict);
      return nullptr;
    }
    return stream;
  }
  m_Pos = beforeKeyword;
  return dict;
}

// Follows references until a number is reached, giving 0 for anything else. The object numbers on
// the way are kept in a member, so that a resolution started while another is under way sees them
// too. If object 5 has /Length 5 0 R, the target 5 is already listed and the result is 0 instead
// of an endless loop.
int64_t RIRE_SyntaxParser::ResolveLengthValue(RIRE_Object* value, uint32_t objNum) {
  const int32_t entrySize = m_RefLoopList.GetSize();
  auto inList = [this](uint32_t number) {
    const int32_t count = m_RefLoopList.GetSize();
    for (int32_t i = 0; i < count; ++i)
      if (m_RefLoopList.GetAt(i) == number) return true;
    return false;
  };
  if (inList(objNum)) return 0;
  // Every exit hands the list back as it was found: an enclosing resolution keeps its own
  // entries, and no later read of these objects meets stale ones.
  auto finish = [this, entrySize](int64_t result) {
    m_RefLoopList.SetSize(entrySize);
    return result;
  };
  if (!m_RefLoopList.Add(objNum)) return 0;
  if (!value) return finish(0);
  while (value->GetType() == kPDFObjReference) {
    const uint32_t target = static_cast<RIRE_Reference*>(value)->GetTargetNumber();
    if (inList(target)) return finish(0);
    if (!m_RefLoopList.Add(target)) return finish(0);
    value = value->Resolve();
    if (!value) return finish(0);
  }
  if (value->GetType() != kPDFObjNumber) return finish(0);
  return finish(value->GetInteger64());
}

// Expects the position just behind the word "stream". The declared length is used if "endstream"
// follows the data it spans; otherwise the end is searched for. The bytes are then loaded and
// decrypted, or left in the file and decrypted later through the handler given to the stream.
RIRE_Stream* RIRE_SyntaxParser::ReadStreamBody(RIRE_Dictionary* dict, RIRE_ParseContext* context,
                                               uint32_t objNum, uint32_t genNum) {
  (void)context;
  int64_t length = ResolveLengthValue(dict->GetItem("Length"), objNum);
  if (length < 0) length = 0;

  SkipToNextLine();
  const int64_t dataStart = m_Pos;
  const int64_t available = GetDataSize() - dataStart;
  if (available < 0) return nullptr;

  RIRE_CryptoHandler* crypto = m_pCryptoHandler;
  // Object number 0 in the first field means that no stream is exempted that way.
  if ((m_UnencryptedStreamObjNum != 0 && objNum == m_UnencryptedStreamObjNum) || IsNeverDecrypted(objNum))
    crypto = nullptr;

  bool lengthStands = false;
  if (length <= available) {
    m_Pos = dataStart + length;
    ScanWord();
    // The 11 bytes are the 9 of the keyword and up to 2 before it, such as CR LF. A length that
    // falls well short of the real end fails here, even if "endstream" is the next word. An
    // unresolved length of 0 passes only when the data really is empty.
    if (m_WordSize >= 9 && CoreMemCompare(m_WordBuffer, "endstream", 9) == 0 &&
        m_Pos - (dataStart + length) <= 11)
      lengthStands = true;
  }
  if (!lengthStands) {
    m_Pos = dataStart;
    int64_t distance = FindKeywordOffset("endstream", 0);
    if (distance < 0) {
      m_Pos = dataStart;
      distance = FindKeywordOffset("endobj", 0);
      if (distance < 0) return nullptr;
      // Without "endstream", the object's end bounds the data. With "endobj" 55 bytes on, a
      // declared 40 is kept, while 90 or 0 becomes 55.
      length = length > 0 && length < distance ? length : distance;
    } else {
      m_Pos = dataStart;
      const int64_t objEnd = FindKeywordOffset("endobj", 0);
      // An "endstream" beyond the object's end is taken to belong to a later object.
      if (objEnd >= 0 && objEnd < distance) distance = objEnd;
      length = distance;
      // The line end before the keyword is not cipher text and must not reach the decryption: 66
      // bytes ending in CR LF become 64, and 65 ending in a lone LF also become 64. Unencrypted
      // data keeps its line end.
      if (crypto && distance > 0) {
        uint8_t before = 0;
        if (ReadByteAt(dataStart + distance - 1, before)) {
          if (before == '\n') {
            uint8_t earlier = 0;
            length = distance >= 2 && ReadByteAt(dataStart + distance - 2, earlier) && earlier == '\r'
                         ? distance - 2
                         : distance - 1;
          } else if (before == '\r') {
            length = distance - 1;
          }
        }
      }
      if (length < 0) return nullptr;
    }
    // The dictionary must agree with the bytes actually used; this also replaces a reference by a
    // direct number.
    dict->SetInteger64("Length", length);
  }

  m_Pos = dataStart;
  RIRE_Stream* stream = nullptr;
  // A stream over the limits, or too long for the signed 32-bit sizes used in memory, stays in the
  // file.
  const bool inMemory = !m_bKeepStreamsInFile &&
                        !(m_pStreamLimits && (length > static_cast<int64_t>(m_pStreamLimits[0]) ||
                                              m_BytesInMemory > static_cast<int64_t>(m_pStreamLimits[1]))) &&
                        length <= 0x7FFFFFFF;
  if (inMemory) {
    uint8_t* data = nullptr;
    uint32_t size = static_cast<uint32_t>(length);
    if (size > 0) {
      data = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
      if (!data) return nullptr;
      if (!ReadBlock(data, size)) {
        // The bytes are not there to be had: a stream of zeros would pass for real data.
        CoreMemFree(data);
        return nullptr;
      }
      // A failed decryption leaves the old buffer in place, so it is freed here. On success data
      // and size already describe the plain text.
      if (crypto && !SyntaxDecryptStreamData(crypto, objNum, genNum, data, size)) {
        CoreMemFree(data);
        return nullptr;
      }
    }
    stream = RIRE_Stream::Create(data, size, dict);
    if (!stream) {
      CoreMemFree(data);
      return nullptr;
    }
    // Counts the bytes held after decryption, not the length in the file.
    m_BytesInMemory += size;
  } else {
    // The stream needs an absolute file offset, hence the added header offset.
    stream =
        RIRE_Stream::CreateFromFile(m_pFileAccess, crypto, static_cast<uint64_t>(m_HeaderOffset + dataStart),
                                    static_cast<uint64_t>(length), dict, genNum);
    if (!stream) return nullptr;
    // Nothing was read in this branch, so the position is moved past the data explicitly.
    m_Pos = dataStart + length;
  }

  const int64_t beforeEnd = m_Pos;
  ScanWord();
  // An "endstream" is consumed, but "endobj" is left for the caller, which happens when the stream
  // had no end keyword of its own.
  if (WordIs(*this, "endobj")) m_Pos = beforeEnd;
  return stream;
}

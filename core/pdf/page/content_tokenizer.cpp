// The byte-level state machine of the content interpreter: tokens, operand containers and inline
// image data. Its state survives between blocks, so tokens may cross block boundaries.
#include "core/pdf/page/content_interpreter.h"

#include <cmath>
#include <cstring>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/memory_manager.h"

namespace {

// Lengths are compared first, and two empty views match without memcmp ever seeing their pointers.
bool ViewEquals(const CQV_ByteStringView& view, const char* text) {
  const CQV_ByteStringView other(text);
  return view.GetLength() == other.GetLength() &&
         (view.GetLength() == 0 ||
          std::memcmp(view.GetPtr(), other.GetPtr(), static_cast<size_t>(view.GetLength())) == 0);
}

// Parser states.
enum : int32_t {
  kStateIdle = 0,
  kStateComment = 1,
  kStateName = 2,
  // One '<' has been read; the next byte decides between a dictionary and a hex string.
  kStateAfterLess = 3,
  kStateKeyword = 4,
  kStateNumber = 5,
  kStateHexString = 6,
  kStateLiteral = 7,
  kStateAfterGreater = 8,
  kStateInlineDict = 9,
  // The three data states differ in how the end is found: by searching for EI, by a byte count
  // known in advance, or by the '>' that closes hex data.
  kStateInlineFiltered = 10,
  kStateInlineSized = 11,
  kStateInlineHex = 12,
};

const char* const kKeyAbbreviations[][2] = {
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
    {"DP", "DecodeParms"},       {"F", "Filter"},      {"H", "Height"},
    {"IM", "ImageMask"},         {"I", "Interpolate"}, {"W", "Width"},
};
const char* const kNameAbbreviations[][2] = {
    {"G", "DeviceGray"},       {"RGB", "DeviceRGB"},      {"CMYK", "DeviceCMYK"}, {"I", "Indexed"},
    {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},   {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
};

// column 0 gives the abbreviation of a full name, column 1 the full name of an abbreviation.
const char* LookUpName(const CQV_ByteStringView& name, const char* const (*table)[2], int32_t count,
                       int32_t column) {
  // Searches the opposite column to the one it returns: with column 1, W gives Width; with column
  // 0, Width gives W. Null means the name is not in the table and should stay as it is.
  for (int32_t i = 0; i < count; ++i)
    if (ViewEquals(name, table[i][1 - column])) return table[i][column];
  return nullptr;
}

constexpr int32_t kNameAbbreviationCount = sizeof(kNameAbbreviations) / sizeof(kNameAbbreviations[0]);
constexpr int32_t kKeyAbbreviationCount = sizeof(kKeyAbbreviations) / sizeof(kKeyAbbreviations[0]);

// Renames in place and returns the same object. Arrays are followed down to the nesting limit, so
// [/A85 /Fl] becomes [/ASCII85Decode /FlateDecode]; dictionaries and strings are left untouched.
RIRE_Object* RenameValue(RIRE_Object* value, int32_t depth, int32_t column) {
  if (!value || depth > kMaxObjectNesting) return value;
  if (value->GetType() == kPDFObjName) {
    RIRE_Name* name = static_cast<RIRE_Name*>(value);
    if (const char* other =
            LookUpName(name->GetContent(), kNameAbbreviations, kNameAbbreviationCount, column))
      name->m_Content = other;
  } else if (value->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(value);
    for (int32_t i = 0; i < array->GetCount(); ++i) RenameValue(array->GetItem(i), depth + 1, column);
  }
  return value;
}

// Keys first (collected, then renamed, so the walk never sees a half-changed map), then names.
void RenameInlineImageDict(RIRE_Dictionary* dictionary, int32_t column) {
  if (!dictionary) return;
  // One slot per table row is enough, since the keys of a dictionary are distinct and each row
  // matches one of them.
  CQV_ByteString keys[kKeyAbbreviationCount];
  int32_t found = 0;
  void* position = dictionary->GetFirstPosition();
  while (position && found < kKeyAbbreviationCount) {
    CQV_ByteString key;
    dictionary->GetNextEntry(position, key);
    if (LookUpName(key, kKeyAbbreviations, kKeyAbbreviationCount, column)) keys[found++] = key;
  }
  for (int32_t i = 0; i < found; ++i) {
    const char* other = LookUpName(keys[i], kKeyAbbreviations, kKeyAbbreviationCount, column);
    // If both forms are present, the entry already under the target name wins and the other stays
    // under its old key.
    if (!dictionary->HasKey(other)) dictionary->RenameKey(keys[i], other);
  }
  position = dictionary->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* value = dictionary->GetNextEntry(position, key);
    RenameValue(value, 0, column);
  }
}

}  // namespace

// The size and filter helpers below ask for full names such as Width and Filter, so this must run
// before they see the dictionary.
void ExpandInlineImageAbbreviations(RIRE_Dictionary* dictionary) {
  RenameInlineImageDict(dictionary, 1);
}

// Runs the same tables the other way: /Filter /FlateDecode becomes /F /Fl.
void AbbreviateInlineImageDict(RIRE_Dictionary* dictionary) {
  RenameInlineImageDict(dictionary, 0);
}

// The first filter is the one that has to be undone first when decoding. params points into dict
// and is not handed over. An array of filters takes its parameters only from an array, a single
// filter only from a dictionary; other pairings leave params null.
void FirstInlineFilter(RIRE_Dictionary* dict, CQV_ByteString& name, RIRE_Dictionary*& params) {
  RIRE_Object* filter = dict->GetResolvedItem("Filter");
  RIRE_Object* parms = dict->GetResolvedItem("DecodeParms");
  params = nullptr;
  if (filter && filter->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(filter);
    name = array->GetString(0);
    if (parms && parms->GetType() == kPDFObjArray) params = static_cast<RIRE_Array*>(parms)->GetDict(0);
    return;
  }
  name = filter ? filter->GetString() : CQV_ByteString();
  if (parms && parms->GetType() == kPDFObjDictionary) params = static_cast<RIRE_Dictionary*>(parms);
}

// An absent filter or an empty array gives an empty name.
CQV_ByteString LastInlineFilter(RIRE_Dictionary* dict) {
  RIRE_Object* filter = dict->GetResolvedItem("Filter");
  if (filter && filter->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(filter);
    return array->GetCount() ? array->GetString(array->GetCount() - 1) : CQV_ByteString();
  }
  return filter ? filter->GetString() : CQV_ByteString();
}

// Decodes the bytes collected so far as a trial and throws the output away; the returned value and
// the size decide. For a 10 by 10 RGB image at 8 bits, expected is 300: a nonzero result with an
// outSize of 120 means the EI just seen belongs to the data.
bool InlineFlateDataEndsHere(RIRE_Dictionary* dict, const uint8_t* data, uint32_t size, int32_t expected) {
  CQV_ByteString filter;
  RIRE_Dictionary* params = nullptr;
  FirstInlineFilter(dict, filter, params);
  uint8_t* out = nullptr;
  uint32_t outSize = static_cast<uint32_t>(expected);
  const uint32_t result = DecodeInlineImageData(data, size, dict->GetInteger("Width"),
                                                dict->GetInteger("Height"), filter, params, &out, &outSize);
  if (out) CoreMemFree(out);
  if (result == 0) return true;
  return outSize == static_cast<uint32_t>(expected);
}

// Feeds one block through the state machine. Tokens left open at the end stay in the members and
// carry on with the next block, until EndToken closes them.
void RIRE_ContentInterpreter::Parse(const uint8_t* data, uint32_t size, int32_t objectLimit) {
  if (m_Level > kMaxContentLevel || !m_pWord) return;
  m_ObjectLimit = objectLimit;
  // ProcessInlineDict calls Parse from inside an outer Parse, so the block pointers are saved here
  // and put back at the end. CheckInlineEnd uses them to look ahead.
  const uint8_t* savedPos = m_pBlockPos;
  const uint8_t* savedEnd = m_pBlockEnd;
  m_pBlockEnd = data + size;
  const uint8_t* end = data + size;
  for (const uint8_t* p = data; p < end; ++p) {
    if (m_State == kStateHexString) {
      // Up to its '>' a hex string's bytes are only collected: taken as one run, not a call and
      // an append per byte.
      const uint8_t* close = static_cast<const uint8_t*>(std::memchr(p, '>', static_cast<size_t>(end - p)));
      const uint8_t* stop = close ? close : end;
      // AppendBlock takes a 32-bit length, so a longer run is cut here and the rest follows in
      // later passes.
      if (stop - p > INT32_MAX) stop = p + INT32_MAX;
      if (stop > p) {
        m_StringBuf.AppendBlock(p, static_cast<int32_t>(stop - p));
        p = stop;
        // The block ended inside the string, so there is no byte at p to read. Otherwise p is
        // normally at the '>', which InputByte then handles.
        if (p == end) break;
      }
    }
    // Must match the byte being handled, because CheckInlineEnd reads the bytes that follow it.
    m_pBlockPos = p;
    InputByte(*p);
    if (m_bStop) break;
  }
  m_pBlockPos = savedPos;
  m_pBlockEnd = savedEnd;
}

// Finishes whatever token is open when the input ends, as at the end of a stream or of an inline
// image's dictionary text. An unterminated string is kept with the bytes read so far.
void RIRE_ContentInterpreter::EndToken() {
  switch (m_State) {
    case kStateName:
      EndName();
      break;
    case kStateKeyword:
      EndKeyword();
      break;
    case kStateNumber:
      EndNumber();
      break;
    case kStateHexString:
      EndHexString();
      break;
    case kStateLiteral:
      EndLiteralString();
      break;
    // Filtered data with no EI before the end still makes an image. Data of the sized and hex
    // states that is cut short does not.
    case kStateInlineFiltered:
      FinishInlineImage();
      break;
    default:
      break;
  }
  m_State = kStateIdle;
}

// Returning means the byte is used up; continuing the loop means it ended a token and is looked at
// again in the new state. In /F1(abc the '(' first ends the name and then opens the string.
void RIRE_ContentInterpreter::InputByte(uint8_t byte) {
  for (;;) {
    const char cls = PDF_CharClass(byte);  // an inline table read: this sees every byte of every stream
    switch (m_State) {
      case kStateIdle:
        if (cls == kPdfWhitespace) return;
        if (cls == kPdfNumeric) {
          m_pWord[0] = static_cast<char>(byte);
          m_WordLength = 1;
          m_State = kStateNumber;
          return;
        }
        if (cls == kPdfRegular) {
          m_pWord[0] = static_cast<char>(byte);
          m_WordLength = 1;
          m_State = kStateKeyword;
          return;
        }
        switch (byte) {
          case '%':
            m_State = kStateComment;
            return;
          case '(':
            // Counts open parentheses, so balanced ones inside the string do not end it.
            m_StringDepth = 1;
            m_EscapeState = 0;
            m_StringBuf.Clear();
            m_State = kStateLiteral;
            return;
          case '/':
            m_WordLength = 0;
            m_State = kStateName;
            return;
          case '<':
            m_State = kStateAfterLess;
            return;
          case '>':
            m_State = kStateAfterGreater;
            return;
          case '[': {
            if (m_ContainerDepth >= kMaxContainerDepth) return;
            // Arrays inside an operand array are flattened into it; inside a dictionary they nest.
            if (m_ContainerDepth > 0 && m_pContainers[0]->GetType() != kPDFObjDictionary &&
                m_pContainers[m_ContainerDepth - 1]->GetType() == kPDFObjArray) {
              // The inner bracket is only counted, not opened: [1 [2 3] 4] arrives as one array of
              // four numbers.
              ++m_FlattenDepth;
              return;
            }
            AddContainer(RIRE_Array::Create(), 0);
            return;
          }
          case ']':
            // Pairs off an inner bracket that was only counted; the array itself stays open.
            if (m_FlattenDepth > 0) {
              --m_FlattenDepth;
              return;
            }
            CloseContainer(0);
            return;
          default:
            return;  // { } ) are dropped
        }
      case kStateComment:
        if (byte == '\n' || byte == '\r') m_State = kStateIdle;
        return;
      case kStateName:
        if (cls == kPdfRegular || cls == kPdfNumeric) {
          // Bytes beyond 256 are dropped but still consumed, so an overlong name ends at the right
          // place.
          if (m_WordLength < 256) m_pWord[m_WordLength++] = static_cast<char>(byte);
          return;
        }
        EndName();
        m_State = kStateIdle;
        continue;
      case kStateAfterLess:
        if (byte == '<') {
          if (m_ContainerDepth < kMaxContainerDepth) AddContainer(RIRE_Dictionary::Create(), 1);
          m_State = kStateIdle;
          return;
        }
        // The byte already belongs to the string and is handled again in the new state, so <>
        // gives an empty string.
        m_StringBuf.Clear();
        m_State = kStateHexString;
        continue;
      case kStateKeyword:
        if (cls == kPdfRegular || cls == kPdfNumeric) {
          // One less than for names and numbers, because EndKeyword writes a terminating zero
          // after the last byte.
          if (m_WordLength < 255) m_pWord[m_WordLength++] = static_cast<char>(byte);
          return;
        }
        // Set before the call, since the operator may itself move to another state, as the start
        // of an inline image does.
        m_State = kStateIdle;
        EndKeyword();
        // If the operator stopped the parse or changed the state, the byte after it is dropped
        // rather than read as ordinary content.
        if (m_bStop || m_State != kStateIdle) return;
        continue;
      case kStateNumber:
        // A number ends at the first byte that is not numeric, so 12abc gives the number 12 and
        // then the keyword abc.
        if (cls == kPdfNumeric) {
          if (m_WordLength < 256) m_pWord[m_WordLength++] = static_cast<char>(byte);
          return;
        }
        EndNumber();
        m_State = kStateIdle;
        continue;
      case kStateHexString:
        if (byte == '>') {
          EndHexString();
          m_State = kStateIdle;
          return;
        }
        m_StringBuf.AppendBlock(&byte, 1);
        return;
      case kStateLiteral:
        // Escape state 0 is plain text, 1 follows a backslash, 2 and 3 follow one and two octal
        // digits, and 4 follows a backslash and carriage return.
        switch (m_EscapeState) {
          case 0:
            if (byte == ')') {
              // The closing parenthesis of the string is not stored, while inner ones are: (a(b)c)
              // gives a(b)c.
              if (--m_StringDepth == 0) {
                EndLiteralString();
                m_State = kStateIdle;
                return;
              }
            } else if (byte == '(') {
              ++m_StringDepth;
            } else if (byte == '\\') {
              m_EscapeState = 1;
              return;
            }
            m_StringBuf.AppendBlock(&byte, 1);
            return;
          case 1: {
            m_EscapeState = 0;
            uint8_t stored = byte;
            if (byte >= '0' && byte <= '7') {
              m_EscapeValue = byte - '0';
              m_EscapeState = 2;
              return;
            }
            switch (byte) {
              case 'n':
                stored = '\n';
                break;
              case 'r':
                stored = '\r';
                break;
              case 't':
                stored = '\t';
                break;
              case 'b':
                stored = '\b';
                break;
              case 'f':
                stored = '\f';
                break;
              // A backslash before a line end joins the lines and stores nothing. After a carriage
              // return one more state is needed, because a line feed may still belong to the same
              // line end.
              case '\r':
                m_EscapeState = 4;
                return;
              case '\n':
                return;
              // With any other byte only the backslash disappears: \( stores a parenthesis and \q
              // stores q.
              default:
                break;
            }
            m_StringBuf.AppendBlock(&stored, 1);
            return;
          }
          case 2:
          case 3:
            // Up to three octal digits form one byte: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter
            // A. A value over 255 keeps its low eight bits, so \777 stores 255.
            if (byte >= '0' && byte <= '7') {
              m_EscapeValue = m_EscapeValue * 8 + (byte - '0');
              if (m_EscapeState == 3) {
                const uint8_t value = static_cast<uint8_t>(m_EscapeValue);
                m_StringBuf.AppendBlock(&value, 1);
                m_EscapeState = 0;
              } else {
                m_EscapeState = 3;
              }
              return;
            } else {
              // A shorter escape ends at the first byte that is no octal digit. That byte goes
              // round again as plain text, since it may be a parenthesis or a backslash.
              const uint8_t value = static_cast<uint8_t>(m_EscapeValue);
              m_StringBuf.AppendBlock(&value, 1);
              m_EscapeState = 0;
              continue;
            }
          default:  // after a backslash and a carriage return
            m_EscapeState = 0;
            if (byte == '\n') return;
            continue;
        }
      case kStateAfterGreater:
        // A single '>' outside a hex string is dropped, and the byte after it starts afresh.
        m_State = kStateIdle;
        if (byte == '>') {
          CloseContainer(1);
          return;
        }
        continue;
      case kStateInlineDict:
        InlineDictByte(byte);
        return;
      case kStateInlineFiltered:
      case kStateInlineSized:
      case kStateInlineHex:
        InlineDataByte(byte);
        return;
      default:
        m_State = kStateIdle;
        return;
    }
  }
}

// Inside a dictionary names alternate between key and value; inside an array they are elements;
// outside any container they are operands, passed on without decoding their escapes here.
void RIRE_ContentInterpreter::EndName() {
  if (m_ContainerDepth > 0) {
    // A name in an array or dictionary (marked-content properties, an inline image's keys and
    // values) is read like any other: #xx stands for its byte, so /C#53 is the key CS.
    const int32_t length = std::memchr(m_pWord, '#', static_cast<size_t>(m_WordLength))
                               ? DecodeContentNameEscapes(m_pWord, m_WordLength)
                               : m_WordLength;
    RIRE_Object* top = m_pContainers[m_ContainerDepth - 1];
    if (top->GetType() == kPDFObjDictionary) {
      if (m_bKeyExpected) {
        // Cut to 255 bytes to leave room for the terminating zero.
        const int32_t keyLength = length < 255 ? length : 255;
        CoreMemCopy(m_pKey, m_pWord, static_cast<size_t>(keyLength));
        m_pKey[keyLength] = 0;
      } else if (m_pKey[0]) {
        static_cast<RIRE_Dictionary*>(top)->SetAt(CQV_ByteStringView(m_pKey),
                                                  RIRE_Name::Create(CQV_ByteStringView(m_pWord, length)));
      }
      m_bKeyExpected = !m_bKeyExpected;
    } else {
      static_cast<RIRE_Array*>(top)->Append(RIRE_Name::Create(CQV_ByteStringView(m_pWord, length)));
    }
    return;
  }
  AddNameParam(m_pWord, m_WordLength);
}

void RIRE_ContentInterpreter::EndNumber() {
  const CQV_ByteStringView word(m_pWord, m_WordLength);
  if (m_ContainerDepth > 0) {
    AddValue(RIRE_Number::FromText(word));
    return;
  }
  // Words like 1-2.5 are no number at all.
  if (m_WordLength >= 2) {
    // A minus sign after the first character and before the first dot rejects the word: in 1-2.5
    // the dot is at 3 and the minus at 1. The search starts at 1, so the sign of -2.5 is accepted.
    int32_t dot = -1;
    for (int32_t i = 1; i < m_WordLength; ++i)
      if (m_pWord[i] == '.') {
        dot = i;
        break;
      }
    for (int32_t i = 1; dot > 0 && i < dot; ++i)
      if (m_pWord[i] == '-') return;
  }
  AddNumberParam(m_pWord, m_WordLength);
}

void RIRE_ContentInterpreter::EndKeyword() {
  const CQV_ByteStringView word(m_pWord, m_WordLength);
  if (ViewEquals(word, "true") || ViewEquals(word, "false")) {
    // A length of 4 is enough here to tell true from false.
    AddValue(RIRE_Boolean::Create(m_WordLength == 4));
    return;
  }
  if (ViewEquals(word, "null")) {
    AddValue(RIRE_Null::Create());
    return;
  }
  m_pWord[m_WordLength] = 0;
  OnOperator(m_pWord, m_WordLength);
  // Operands belong to the one operator they precede and must not reach the next.
  ClearAllParams();
}

// Pairs up hex digits, and a last single digit counts as if a 0 followed: <48 6> gives the bytes
// 0x48 and 0x60.
void RIRE_ContentInterpreter::EndHexString() {
  CQV_BinaryBuffer bytes;
  const uint8_t* data = m_StringBuf.GetBuffer();
  int32_t high = -1;
  for (int32_t i = 0; i < m_StringBuf.GetSize(); ++i) {
    const int32_t v = HexDigitOrNone(data[i]);  // a hex string skips any other byte
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      const uint8_t b = static_cast<uint8_t>(high * 16 + v);
      bytes.AppendBlock(&b, 1);
      high = -1;
    }
  }
  if (high >= 0) {
    const uint8_t b = static_cast<uint8_t>(high * 16);
    bytes.AppendBlock(&b, 1);
  }
  AddValue(RIRE_String::Create(bytes.GetByteView(), 1));
}

void RIRE_ContentInterpreter::EndLiteralString() {
  AddValue(RIRE_String::Create(m_StringBuf.GetByteView(), 0));
}

// Takes over the value: it goes to the open container or the operand list, or is released if a
// dictionary has no key waiting for it.
void RIRE_ContentInterpreter::AddValue(RIRE_Object* value) {
  if (!value) return;
  if (m_ContainerDepth > 0) {
    RIRE_Object* top = m_pContainers[m_ContainerDepth - 1];
    if (top->GetType() == kPDFObjDictionary) {
      if (!m_bKeyExpected && m_pKey[0])
        static_cast<RIRE_Dictionary*>(top)->SetAt(CQV_ByteStringView(m_pKey), value);
      else
        RIRE_Object::Release(value);
      // Reset even when the value was dropped, so the next name is read as a key: in << 5 /A 1 >>
      // the 5 goes and A still gets 1.
      m_bKeyExpected = 1;
    } else {
      static_cast<RIRE_Array*>(top)->Append(value);
    }
    return;
  }
  AddObjectParam(value);
}

void RIRE_ContentInterpreter::AddContainer(RIRE_Object* container, int32_t isDict) {
  if (!container) return;
  // Records whether a parent holds the container. One that found no key in its dictionary is still
  // pushed, so that its closing bracket has something to match, and is released when it closes.
  int32_t attached = 0;
  if (m_ContainerDepth > 0) {
    RIRE_Object* top = m_pContainers[m_ContainerDepth - 1];
    if (top->GetType() == kPDFObjDictionary) {
      if (!m_bKeyExpected && m_pKey[0]) {
        static_cast<RIRE_Dictionary*>(top)->SetAt(CQV_ByteStringView(m_pKey), container);
        attached = 1;
      }
      m_bKeyExpected = 1;
    } else {
      static_cast<RIRE_Array*>(top)->Append(container);
      attached = 1;
    }
  }
  m_pContainers[m_ContainerDepth] = container;
  m_pAttached[m_ContainerDepth] = attached;
  ++m_ContainerDepth;
  // There is a single key buffer for all levels, so a new dictionary must clear the key left by
  // its parent.
  if (isDict) {
    m_bKeyExpected = 1;
    m_pKey[0] = 0;
  }
}

void RIRE_ContentInterpreter::CloseContainer(int32_t isDict) {
  if (m_ContainerDepth == 0) return;
  RIRE_Object* top = m_pContainers[m_ContainerDepth - 1];
  // A closing bracket of the wrong kind is ignored and the container stays open.
  if ((top->GetType() == kPDFObjDictionary) != (isDict != 0)) return;
  --m_ContainerDepth;
  const int32_t attached = m_pAttached[m_ContainerDepth];
  // The outermost container becomes an operand, which passes it on. An inner one that is attached
  // belongs to its parent, so only an unattached one is released.
  if (m_ContainerDepth == 0) {
    m_FlattenDepth = 0;
    AddObjectParam(top);
  } else if (!attached) {
    RIRE_Object::Release(top);
  }
  // Back inside a dictionary the next name is a key again.
  if (m_ContainerDepth > 0 && m_pContainers[m_ContainerDepth - 1]->GetType() == kPDFObjDictionary)
    m_bKeyExpected = 1;
}

// Throws away everything still open. Attached containers are not released themselves, because they
// go with the parent that holds them.
void RIRE_ContentInterpreter::CloseAllContainers() {
  m_FlattenDepth = 0;
  while (m_ContainerDepth > 0) {
    --m_ContainerDepth;
    if (!m_pAttached[m_ContainerDepth]) RIRE_Object::Release(m_pContainers[m_ContainerDepth]);
  }
}

// Inline images.

void RIRE_ContentInterpreter::StartInlineImage() {
  // From here the raw text up to ID is gathered in the string buffer and parsed in one go by
  // ProcessInlineDict.
  m_State = kStateInlineDict;
  m_InlineSub = 0;
  m_StringBuf.Clear();
}

// Substate 0 gathers text, 1 follows whitespace or a delimiter, 2 follows an I, 3 follows ID and 4
// follows an E. ID is looked for only right after whitespace or a delimiter, so the last letters
// of a key such as /GRID do not end the dictionary.
void RIRE_ContentInterpreter::InlineDictByte(uint8_t byte) {
  for (;;) {
    switch (m_InlineSub) {
      case 0: {
        const char cls = PDF_CharClass(byte);
        if (cls == kPdfWhitespace || cls == kPdfDelimiter) {
          m_InlineSaved = byte;
          m_InlineSub = 1;
        } else {
          m_StringBuf.AppendBlock(&byte, 1);
        }
        return;
      }
      case 1:
        m_StringBuf.AppendBlock(&m_InlineSaved, 1);
        if (byte == 'I') {
          m_InlineSub = 2;
          return;
        }
        if (byte == 'E') {
          m_InlineSub = 4;
          return;
        }
        // The byte may itself be whitespace or a delimiter, so it is looked at again in substate
        // 0.
        m_InlineSub = 0;
        continue;
      case 2:
        if (byte == 'D') {
          m_InlineSub = 3;
          return;
        }
        m_StringBuf.AppendBlock("I", 1);
        m_InlineSub = 0;
        continue;
      case 3:
        // The byte that arrives here is the separator after ID; the image data starts with the
        // next one.
        ProcessInlineDict();
        return;
      default:  // after E
        // EI before any ID: the image is abandoned and its text dropped.
        if (byte == 'I') {
          m_State = kStateIdle;
          m_StringBuf.Clear();
          return;
        }
        m_StringBuf.AppendBlock("E", 1);
        m_InlineSub = 0;
        continue;
    }
  }
}

// The byte count of the undecoded image, with rows padded to whole bytes, or 0 if no usable size
// follows from the dictionary. RGB at 8 bits, 10 wide and 4 high: (3 * 8 * 10 + 7) / 8 = 30 bytes
// a row, 120 in all.
int32_t InlineImageSize(RIRE_Dictionary* dict, RIRE_Document* document, RIRE_Dictionary* resources) {
  const int64_t width = dict->GetInteger("Width");
  const int64_t height = dict->GetInteger("Height");
  // Beyond these no product below fits the bound at the end, and none can overflow.
  if (width <= 0 || height <= 0 || width > 0x10000000 || height > 0x10000000) return 0;
  RIRE_Object* cs = dict->GetResolvedItem("ColorSpace");
  int64_t size;
  if (!cs) {
    // Without a colour space one bit per pixel is assumed, so a width of 10 takes 2 bytes a row.
    size = ((width + 7) / 8) * height;
  } else {
    int64_t bits = dict->GetInteger("BitsPerComponent");
    if (bits == 0 && dict->GetInteger("ImageMask")) bits = 1;
    // Three components are assumed if the colour space cannot be resolved.
    int64_t components = 3;
    RIRE_ColorSpace* space = nullptr;
    if (cs->GetType() == kPDFObjName) space = ColorSpaceFromName(cs->GetStringView());
    RIRE_PageCaches* caches = document ? document->GetPageCaches() : nullptr;
    if (!space && caches) {
      space = caches->AcquireColorSpace(cs, resources);
      if (space) {
        components = space->CountComponents();
        // Only the component count is needed, so a space acquired from the cache is given back at
        // once. It is then nulled so the lookup below does not use it.
        if (space->GetArray()) caches->ReleaseColorSpace(space->GetArray());
        space = nullptr;
      }
    }
    if (space) components = space->CountComponents();
    // With these limits the row product stays below 2 to the 39th, and row times height within 2
    // to the 56th, so 64 bits hold both.
    if (bits < 0 || bits > 32 || components < 0 || components > 32) return 0;
    const int64_t row = (components * bits * width + 7) / 8;
    size = row > 0x10000000 ? -1 : row * height;
  }
  // An image larger than this is not believed (the data is then read up to its EI).
  if (size < 0 || size > 0x10000000) return 0;
  return static_cast<int32_t>(size);
}

void RIRE_ContentInterpreter::ProcessInlineDict() {
  // Containers left open before the image would otherwise sit below the new dictionary, which has
  // to be the outermost one.
  CloseAllContainers();
  m_State = kStateIdle;
  // A copy is needed because the nested Parse uses the same string buffer for any strings in the
  // text.
  CQV_ByteString text(m_StringBuf.GetByteView());
  // Consecutive images with identical dictionary text reuse the parsed dictionary.
  if (!m_pInlineDict || !text.Equal(m_LastInlineText)) {
    RIRE_Dictionary* dict = RIRE_Dictionary::Create();
    if (!dict) return;
    AddContainer(dict, 1);
    // The nested Parse overwrites the limit with -1, so the outer one is put back afterwards.
    const int32_t savedLimit = m_ObjectLimit;
    Parse(text.GetPtr(), static_cast<uint32_t>(text.GetLength()), -1);
    EndToken();
    m_ObjectLimit = savedLimit;
    // A stray >> in the text closes the dictionary early and turns it into an operand; it is then
    // no longer ours to keep.
    const bool intact = m_ContainerDepth >= 1 && m_pContainers[0] == dict;
    if (m_pInlineDict && m_bInlineDictOwned) RIRE_Object::Release(m_pInlineDict);
    m_pInlineDict = nullptr;
    m_LastInlineText.Empty();
    // A depth above 1 means an array or dictionary in the text was never closed, as in /D [1 0.
    if (!intact || m_ContainerDepth != 1) {
      // The dictionary itself is never attached to a parent, so closing destroys it.
      CloseAllContainers();
      m_State = kStateIdle;
      return;
    }
    // Takes the dictionary off the stack without releasing it; m_pInlineDict owns it from here on.
    m_ContainerDepth = 0;
    m_State = kStateIdle;
    ExpandInlineImageAbbreviations(dict);
    RIRE_Object* cs = dict->GetItem("ColorSpace");
    if (cs && cs->GetType() == kPDFObjName) {
      const CQV_ByteString name = cs->GetString();
      // A name other than the device spaces is looked up in the resources. Only an object without
      // a number of its own is copied in; for a numbered one the name stays.
      if (!name.Equal("DeviceRGB") && !name.Equal("DeviceGray") && !name.Equal("DeviceCMYK")) {
        RIRE_Object* found = FindResourceObj("ColorSpace", name);
        if (found && found->GetObjNum() == 0) dict->SetAt("ColorSpace", found->Clone());
      }
    }
    m_pInlineDict = dict;
    m_bInlineDictOwned = 1;
    m_LastInlineText = text;
  }
  m_InlineData.Clear();
  if (m_pWorkingDict) RIRE_Object::Release(m_pWorkingDict);
  // The stream made later takes the clone with it, so the parsed dictionary remains for the next
  // image with the same text.
  RIRE_Object* clone = m_pInlineDict->Clone();
  m_pWorkingDict = clone ? clone->GetDict() : nullptr;
  if (!m_pWorkingDict) return;
  m_InlineSub = 0;
  m_InlineFill = 0;
  // Filtered data has no length known in advance, so its end must be found from the data itself.
  if (m_pWorkingDict->HasKey("Filter")) {
    m_State =
        LastInlineFilter(m_pWorkingDict).Equal("ASCIIHexDecode") ? kStateInlineHex : kStateInlineFiltered;
    return;
  }
  m_InlineSize = InlineImageSize(m_pWorkingDict, m_pDocument, m_pResources);
  if (m_InlineSize <= 0) {
    // Nothing to read: the data runs to the next EI as with a filter.
    m_State = kStateInlineFiltered;
    return;
  }
  m_InlineData.EstimateSize(m_InlineSize, 0);
  m_State = kStateInlineSized;
}

void RIRE_ContentInterpreter::AppendInlineData(uint8_t byte) {
  m_InlineData.AppendBlock(&byte, 1);
}

// Decides whether whitespace, EI and whitespace really end the image. Filters other than Flate are
// taken at their word; compressed Flate bytes can contain that pattern by chance and get further
// tests.
bool RIRE_ContentInterpreter::CheckInlineEnd() {
  CQV_ByteString filter;
  RIRE_Dictionary* params = nullptr;
  FirstInlineFilter(m_pWorkingDict, filter, params);
  if (!filter.Equal("FlateDecode") && !filter.Equal("Fl")) return true;
  // Expected size as for unfiltered data.
  const int32_t expected = InlineImageSize(m_pWorkingDict, m_pDocument, m_pResources);
  bool printable = true;
  const uint8_t* next = m_pBlockPos ? m_pBlockPos + 1 : nullptr;
  // Looks at up to ten bytes after the current one, but not past this block. Bytes outside 10 to
  // 127 suggest binary data; with none left to see, the text counts as printable.
  for (int32_t i = 0; next && i < 10 && next + i < m_pBlockEnd; ++i)
    if (next[i] < 10 || next[i] > 127) printable = false;
  // Cheap test first: readable text follows and at least a tenth of the expected size has arrived,
  // such as 30 bytes out of 300. Only otherwise is the data decoded on trial.
  if (printable && m_InlineData.GetSize() >= static_cast<int32_t>(std::lround(expected * 0.1))) return true;
  return InlineFlateDataEndsHere(m_pWorkingDict, m_InlineData.GetBuffer(),
                                 static_cast<uint32_t>(m_InlineData.GetSize()), expected);
}

void RIRE_ContentInterpreter::InlineDataByte(uint8_t byte) {
  if (m_State == kStateInlineSized) {
    // The counted bytes are taken unseen, so an EI among them cannot end the image. After them
    // everything up to EI is skipped.
    if (m_InlineFill < m_InlineSize) {
      AppendInlineData(byte);
      ++m_InlineFill;
      return;
    }
    if (m_InlineSub == 0) {
      if (byte == 'E') m_InlineSub = 1;
    } else if (byte == 'I') {
      FinishInlineImage();
    } else {
      // A second E may be the real start of EI, so EEI still ends the image.
      m_InlineSub = byte == 'E' ? 1 : 0;
    }
    return;
  }
  if (m_State == kStateInlineHex) {
    if (m_InlineSub == 0) {
      if (byte != '>') {
        AppendInlineData(byte);
        return;
      }
      // The '>' is not stored. An odd number of stored bytes gets a 0 at the end, so 4A5 becomes
      // 4A50.
      if (m_InlineData.GetSize() % 2) AppendInlineData('0');
      m_InlineSub = 1;
    } else if (m_InlineSub == 1) {
      if (byte == 'E') m_InlineSub = 2;
    } else if (byte == 'I') {
      FinishInlineImage();
    } else {
      m_InlineSub = byte == 'E' ? 2 : 1;
    }
    return;
  }
  for (;;) {
    switch (m_InlineSub) {
      case 0:
        if (PDF_IsWhitespace(byte)) {
          m_InlineSaved = byte;
          m_InlineSub = 1;
        } else {
          AppendInlineData(byte);
        }
        return;
      case 1:
        if (byte == 'E') {
          m_InlineSub = 2;
          return;
        }
        // With two spaces before an E, the first goes back into the data here and the second
        // becomes the new held byte.
        AppendInlineData(m_InlineSaved);
        m_InlineSub = 0;
        continue;
      case 2:
        if (byte == 'I') {
          m_InlineSub = 3;
          return;
        }
        AppendInlineData(m_InlineSaved);
        AppendInlineData('E');
        m_InlineSub = 0;
        continue;
      default:
        // When the end is accepted, the held whitespace and the EI are left out of the image data.
        if (PDF_IsWhitespace(byte) && CheckInlineEnd()) {
          FinishInlineImage();
          return;
        }
        AppendInlineData(m_InlineSaved);
        AppendInlineData('E');
        AppendInlineData('I');
        m_InlineSub = 0;
        continue;
    }
  }
}

// Also reached when the content ends inside filtered data. Without a working dictionary there is
// no image to build.
void RIRE_ContentInterpreter::FinishInlineImage() {
  m_State = kStateIdle;
  if (!m_pWorkingDict) return;
  const int32_t size = m_InlineData.GetSize();
  // At least one byte is requested, so an image with no data does not hinge on a zero-sized
  // allocation.
  uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(size > 0 ? static_cast<uint64_t>(size) : 1));
  if (!data) return;
  if (size > 0) CoreMemCopy(data, m_InlineData.GetBuffer(), static_cast<size_t>(size));
  m_InlineData.Clear();
  RIRE_Stream* stream = RIRE_Stream::Create(data, static_cast<uint64_t>(size), m_pWorkingDict);
  // The dictionary went to the stream, so the pointer is cleared; otherwise the next inline image
  // would release it again.
  m_pWorkingDict = nullptr;
  if (!stream) return;
  OnInlineImage(stream);
}

#include "core/pdf/document/object_text.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/runtime/code_page.h"
#include "core/runtime/text_number.h"

namespace {

uint32_t MappedNumber(uint32_t number, const CQV_UntypedArray* map) {
  if (!map || number >= static_cast<uint32_t>(map->GetSize())) return number;
  const uint32_t entry = *static_cast<const uint32_t*>(map->GetDataPtr(static_cast<int32_t>(number)));
  return entry ? entry : number;
}

// A reference whose number the map lists with entry 0 names an object that is not written.
bool LeftOut(const RIRE_Object* value, const CQV_UntypedArray* map) {
  if (!map || !value || value->m_Type != kPDFObjReference) return false;
  const uint32_t number = static_cast<const RIRE_Reference*>(value)->m_RefObjNum;
  if (number >= static_cast<uint32_t>(map->GetSize())) return false;
  return *static_cast<const uint32_t*>(map->GetDataPtr(static_cast<int32_t>(number))) == 0;
}

void AppendUnsigned(CQV_ByteTextBuffer& buffer, uint32_t value) {
  char text[24];
  Int64ToText(static_cast<int64_t>(value), text);
  buffer << CQV_ByteStringView(text);
}

void AppendIndirect(CQV_ByteTextBuffer& buffer, uint32_t number, const CQV_UntypedArray* map,
                    const char* trailer) {
  buffer << CQV_ByteStringView(" ");
  AppendUnsigned(buffer, MappedNumber(number, map));
  buffer << CQV_ByteStringView(trailer);
}

void WriteText(CQV_ByteTextBuffer& buffer, const RIRE_Object* object, const CQV_UntypedArray* map,
               int32_t depth, const RIRE_ReferenceCheck* check) {
  // Past the nesting bound the value is written as null instead of recursing further.
  if (!object || object->m_Type == kPDFObjNull || depth > kMaxObjectNesting) {
    buffer << CQV_ByteStringView(" null");
    return;
  }
  switch (object->m_Type) {
    case kPDFObjBoolean:
      buffer << CQV_ByteStringView(" ") << object->GetString().AsView();
      break;
    case kPDFObjNumber:
      // All 64 bits: a large integer must read back as itself.
      buffer << CQV_ByteStringView(" ") << static_cast<const RIRE_Number*>(object)->GetString64().AsView();
      break;
    case kPDFObjString: {
      const RIRE_String* string = static_cast<const RIRE_String*>(object);
      const CQV_ByteString bytes =
          string->m_bUTF8Text ? EncodeUTF8TextString(string->m_Content) : ConvertStringOutput(string);
      buffer << FormatStringLiteral(bytes, string->m_bHex).AsView();
      break;
    }
    case kPDFObjName:
      buffer << CQV_ByteStringView("/")
             << EncodeNameEscapes(static_cast<const RIRE_Name*>(object)->m_Content).AsView();
      break;
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      buffer << CQV_ByteStringView("[");
      for (int32_t i = 0; i < array->GetCount(); ++i) {
        const RIRE_Object* element = array->GetItem(i);
        if (element && element->m_ObjNum != 0)
          AppendIndirect(buffer, element->m_ObjNum, map, " 0 R");
        else
          WriteText(buffer, element, map, depth + 1, check);
      }
      buffer << CQV_ByteStringView("]");
      break;
    }
    case kPDFObjDictionary: {
      const RIRE_Dictionary* dictionary = static_cast<const RIRE_Dictionary*>(object);
      buffer << CQV_ByteStringView("<<");
      void* position = dictionary->GetFirstPosition();
      while (position) {
        CQV_ByteString key;
        const RIRE_Object* value = dictionary->GetNextEntry(position, key);
        if (LeftOut(value, map)) continue;
        buffer << CQV_ByteStringView("/") << EncodeNameEscapes(key).AsView();
        if (value && value->m_ObjNum != 0)
          AppendIndirect(buffer, value->m_ObjNum, map, " 0 R ");
        else
          WriteText(buffer, value, map, depth + 1, check);
      }
      buffer << CQV_ByteStringView(">>");
      break;
    }
    case kPDFObjStream: {
      const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
      WriteText(buffer, stream->m_pDict, map, depth + 1, check);
      buffer << CQV_ByteStringView("stream\r\n");
      RIRE_StreamLoader loader;
      if (loader.Load(stream, 1) && loader.GetSize() <= INT32_MAX)
        buffer.AppendBlock(loader.GetData(), static_cast<int32_t>(loader.GetSize()));
      buffer << CQV_ByteStringView("\r\nendstream");
      break;
    }
    case kPDFObjReference: {
      const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(object);
      if (check && !check->namesObject(check->context, reference->m_RefObjNum)) {
        buffer << CQV_ByteStringView(" null");
        break;
      }
      buffer << CQV_ByteStringView(" ");
      AppendUnsigned(buffer, MappedNumber(reference->m_RefObjNum, map));
      buffer << CQV_ByteStringView(" ");
      AppendUnsigned(buffer, reference->m_Generation);
      buffer << CQV_ByteStringView(" R ");
      break;
    }
    default:
      break;
  }
}

CQV_ByteString EncodeUnits(const CQV_WideString& units, int32_t encoding) {
  switch (encoding) {
    case kStringOutputUTF8:
      return units.UTF8Encode();
    case kStringOutputCP950:
      return WideToTextString(units.c_str(), units.GetLength(), GetCodePageObject(950));
    case kStringOutputCP936:
      return WideToTextString(units.c_str(), units.GetLength(), GetCodePageObject(936));
    case kStringOutputCP932:
      return WideToTextString(units.c_str(), units.GetLength(), GetCodePageObject(932));
    case kStringOutputCP949:
      return WideToTextString(units.c_str(), units.GetLength(), GetCodePageObject(949));
    default:
      return WideToTextString(units.c_str(), units.GetLength(), nullptr);
  }
}

}  // namespace

CQV_ByteString ConvertStringOutput(const RIRE_String* string) {
  if (!string) return CQV_ByteString();
  const CQV_ByteString& bytes = string->m_Content;
  const int32_t encoding = string->m_OutputEncoding;
  if (encoding == kStringOutputBytes) return bytes;
  const int32_t length = bytes.GetLength();
  if (length >= 3 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    if (encoding == kStringOutputUTF16BE) return bytes.Mid(2);
    const int32_t count = length / 2 - 1;
    CQV_WideString units;
    if (count > 0) {
      WCHAR* out = units.GetBuffer(count);
      if (!out) return CQV_ByteString();
      for (int32_t i = 0; i < count; ++i)
        out[i] = static_cast<WCHAR>(bytes[2 + 2 * i] << 8 | bytes[3 + 2 * i]);
      units.ReleaseBuffer(count);
    }
    return EncodeUnits(units, encoding);
  }
  if (encoding != kStringOutputUTF16BE) return bytes;
  if (length > INT32_MAX / 2) return CQV_ByteString();
  CQV_ByteString wide;
  if (length == 0) return wide;
  char* out = wide.GetBuffer(2 * length);
  if (!out) return wide;
  for (int32_t i = 0; i < length; ++i) {
    out[2 * i] = 0;
    out[2 * i + 1] = static_cast<char>(bytes[i]);
  }
  wide.ReleaseBuffer(2 * length);
  return wide;
}

CQV_ByteTextBuffer& WriteObjectText(CQV_ByteTextBuffer& buffer, const RIRE_Object* object,
                                    const CQV_UntypedArray* numberMap, const RIRE_ReferenceCheck* check) {
  WriteText(buffer, object, numberMap, 0, check);
  return buffer;
}

CQV_ByteTextBuffer& WriteObjectText(CQV_ByteTextBuffer& buffer, const RIRE_Object* object) {
  WriteText(buffer, object, nullptr, 0, nullptr);
  return buffer;
}

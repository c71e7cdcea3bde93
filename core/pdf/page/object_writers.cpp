// The object writers of the content generator: text runs, paths, images (inline ones with
// their dictionaries), shadings and forms.
#include <cstring>

#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/font/font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_interpreter.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/resource_naming.h"
#include "core/runtime/memory_manager.h"

namespace {

// Inline images larger than this without a filter are compressed.
constexpr uint64_t kInlineCompressSize = 0x4000;

bool IsIdentity(const CQV_Matrix& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1 && m.e == 0 && m.f == 0;
}

CQV_ByteString HexStringLiteral(const CQV_ByteString& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  CQV_ByteString out("<");
  for (int32_t i = 0; i < bytes.GetLength(); ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  out += ">";
  return out;
}

// In an inline image's dictionary a reader takes white space or a delimiter (a name's slash among
// them) followed by "ID" for the start of the data, and by "EI" for the end of the image: a name
// starting so has its first letter escaped.
void WriteInlineName(RIRE_ContentBuffer& buffer, const CQV_ByteString& name) {
  const int32_t length = name.GetLength();
  if (length < 2 || !((name[0] == 'I' && name[1] == 'D') || (name[0] == 'E' && name[1] == 'I'))) {
    buffer.WriteName(name.AsView());
    return;
  }
  buffer << (name[0] == 'I' ? "/#49" : "/#45")
         << EncodeNameEscapes(CQV_ByteString(CQV_ByteStringView(name.GetPtr() + 1, length - 1)));
}

void WriteInlineObject(RIRE_ContentBuffer& buffer, const RIRE_Object* object, int32_t depth) {
  if (!object || depth > kMaxObjectNesting) return;
  switch (object->GetType()) {
    case kPDFObjBoolean:
      buffer << (static_cast<const RIRE_Boolean*>(object)->GetValue() ? " true" : " false");
      break;
    case kPDFObjNumber:
      buffer << " " << static_cast<const RIRE_Number*>(object)->GetString();
      break;
    case kPDFObjString:
      buffer << HexStringLiteral(static_cast<const RIRE_String*>(object)->GetContent());
      break;
    case kPDFObjName:
      buffer << " ";
      WriteInlineName(buffer, static_cast<const RIRE_Name*>(object)->GetContent());
      break;
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      buffer << "[";
      for (int32_t i = 0; i < array->GetCount(); ++i) {
        const RIRE_Object* element = array->GetItem(i);
        if (element && element->GetObjNum() != 0)
          buffer << " " << static_cast<int32_t>(element->GetObjNum()) << " 0 R";
        else
          WriteInlineObject(buffer, element, depth + 1);
      }
      buffer << "]";
      break;
    }
    case kPDFObjDictionary: {
      const RIRE_Dictionary* dictionary = static_cast<const RIRE_Dictionary*>(object);
      buffer << "<<";
      for (void* position = dictionary->GetFirstPosition(); position;) {
        CQV_ByteString key;
        const RIRE_Object* value = dictionary->GetNextEntry(position, key);
        WriteInlineName(buffer, key);
        if (value && value->GetObjNum() != 0)
          buffer << " " << static_cast<int32_t>(value->GetObjNum()) << " 0 R ";
        else
          WriteInlineObject(buffer, value, depth + 1);
      }
      buffer << ">>";
      break;
    }
    case kPDFObjNull:
      buffer << " null";
      break;
    case kPDFObjReference:
      buffer << " " << static_cast<int32_t>(static_cast<const RIRE_Reference*>(object)->GetTargetNumber())
             << " 0 R";
      break;
    default:
      break;
  }
}

// PDF 2.0 wants the length of an inline image's data under L: it is the size written, whatever
// the dictionary said.
void PrepareInlineImageDict(RIRE_Dictionary* dictionary, const RIRE_Document* document, uint64_t size) {
  dictionary->RemoveAt("Type");
  dictionary->RemoveAt("Subtype");
  dictionary->RemoveAt("Length");
  dictionary->RemoveAt("L");
  if (document && document->GetFileVersion() >= 20) dictionary->SetInteger64("L", static_cast<int64_t>(size));
}

// Whether a reader, looking for white space, "EI" and white space, would find them inside data
// followed by the newline written after it.
bool HasFalseEnd(const uint8_t* data, int32_t size) {
  auto at = [&](int32_t i) { return i < size ? data[i] : static_cast<uint8_t>('\n'); };
  for (int32_t i = 0; i + 3 <= size; ++i)
    if (PDF_IsWhitespace(data[i]) && data[i + 1] == 'E' && at(i + 2) == 'I' && PDF_IsWhitespace(at(i + 3)))
      return true;
  return false;
}

// The filter entries with ASCIIHexDecode in front: the data written then holds only hexadecimal
// digits and its '>', in which a reader finds no end before the real one.
bool PrependHexFilter(RIRE_Dictionary* dict) {
  RIRE_Array* filters = RIRE_Array::Create();
  if (!filters) return false;
  filters->AppendName("ASCIIHexDecode");
  const RIRE_Object* filter = dict->GetResolvedItem("Filter");
  const RIRE_Object* parms = dict->GetResolvedItem("DecodeParms");
  RIRE_Array* params = parms ? RIRE_Array::Create() : nullptr;
  if (parms && !params) {
    filters->Destroy();
    return false;
  }
  if (params) params->Append(RIRE_Null::Create());
  auto appendAll = [](RIRE_Array* to, const RIRE_Object* from) {
    if (from->GetType() != kPDFObjArray) {
      to->Append(from->Clone(1));
      return;
    }
    const RIRE_Array* array = static_cast<const RIRE_Array*>(from);
    for (int32_t i = 0; i < array->GetCount(); ++i) {
      const RIRE_Object* item = array->GetItem(i);
      to->Append(item ? item->Clone(1) : RIRE_Null::Create());
    }
  };
  if (filter) appendAll(filters, filter);
  if (params) appendAll(params, parms);
  dict->SetAt("Filter", filters);
  if (params) dict->SetAt("DecodeParms", params);
  return true;
}

}  // namespace

bool RIRE_ContentStreamWriter::OpenMatrix(RIRE_ContentBuffer& buffer, const CQV_Matrix& matrix,
                                          int32_t skipIdentity) {
  if (skipIdentity && IsIdentity(matrix)) return false;
  buffer << "q ";
  buffer.WriteMatrix(matrix);
  buffer << " cm ";
  PushQ();
  return true;
}

void RIRE_ContentStreamWriter::CloseMatrix(RIRE_ContentBuffer& buffer, const char* text) {
  buffer << text;
  PopQ();
}

void RIRE_ContentStreamWriter::ProcessText(RIRE_ContentBuffer& buffer, const RIRE_TextObject* text,
                                           int32_t inClipText) {
  if (text->m_nChars == 0) return;
  const RIRE_TextParams* params = text->m_TextState.Get();
  if (!params) return;
  const CQV_Matrix textMatrix(params->m_Matrix[0], params->m_Matrix[2], params->m_Matrix[1],
                              params->m_Matrix[3], 0, 0);
  // A matrix without inverse maps every move onto a line or a point, so no move in text space
  // reaches the text's origin: Tm is written with the origin as its translation instead.
  const bool singular = textMatrix.a * textMatrix.d - textMatrix.b * textMatrix.c == 0;
  float x = text->m_PosX, y = text->m_PosY;
  if (params->m_CTM[0] != 1 || params->m_CTM[3] != 1 || singular) {
    // The stroke matrix is written as cm before BT (a clip's text is not, as glyph outlines
    // clip the same under any of them; nor is one without inverse); Tm holds the rest of the
    // text matrix.
    CQV_Matrix m = textMatrix;
    CQV_Matrix stroke(params->m_CTM[0], params->m_CTM[1], params->m_CTM[2], params->m_CTM[3], 0, 0);
    const bool strokeWritten = !inClipText && !IdentityStrokeMatrix(params->m_CTM);
    if (strokeWritten) m.ConcatInverse(stroke);
    if (singular) {
      if (strokeWritten) {
        CQV_Matrix inverse;
        inverse.SetInverse(stroke);
        inverse.TransformPoint(x, y);
      }
      m.e = x;
      m.f = y;
    }
    buffer.WriteMatrix(m);
    buffer << " Tm ";
    m_TextPosX = 0;
    m_TextPosY = 0;
  }
  if (singular) {
    // The next object of the run finds no usable position to move from and writes its own Tm.
    buffer << "[";
  } else {
    CQV_Matrix inverse;
    inverse.SetInverse(textMatrix);
    inverse.TransformPoint(x, y);
    const float dx = WrittenFloat(x - m_TextPosX);
    const float dy = WrittenFloat(y - m_TextPosY);
    // The position follows the written (rounded) moves, so that rounding never adds up along a
    // run.
    m_TextPosX += dx;
    m_TextPosY += dy;
    buffer << dx << " " << dy << " TD[";
  }
  const RIRE_Font* font = params->m_pFont;
  CQV_ByteString segment;
  bool lastWasKerning = false;
  for (int32_t i = 0; i < text->m_nChars; ++i) {
    const uint32_t code = text->m_nChars == 1 ? text->m_SingleCode : text->m_pCodes[i];
    if (code != kTextKerningMarker) {
      if (font) font->AppendCodeToString(segment, code);
      continue;
    }
    if (i == 0) continue;  // a marker before any glyph carries no kerning
    if (!segment.IsEmpty()) {
      buffer << FormatStringLiteral(segment, 0);
      lastWasKerning = false;
    }
    if (lastWasKerning) buffer << " ";
    buffer << text->m_pPositions[i - 1];
    lastWasKerning = true;
    segment = CQV_ByteString();
  }
  if (!segment.IsEmpty()) buffer << FormatStringLiteral(segment, 0);
  buffer << "]TJ\n";
}

void WritePathData(RIRE_ContentBuffer& buffer, const CQV_PathData* path) {
  if (!path) return;
  const CQV_PathPoint* points = path->GetPoints();
  const int32_t count = path->GetPointCount();
  if (path->IsRect()) {
    buffer << points[0].m_PointX << " " << points[0].m_PointY << " "
           << points[2].m_PointX - points[0].m_PointX << " " << points[2].m_PointY - points[0].m_PointY
           << " re\n";
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const CQV_PathPoint& point = points[i];
    switch (point.Type()) {
      case kPathMoveTo:
        buffer << point.m_PointX << " " << point.m_PointY << " m\n";
        break;
      case kPathLineTo:
        buffer << point.m_PointX << " " << point.m_PointY
               << ((point.m_Flag & kPathCloseFigure) ? " l h\n" : " l\n");
        break;
      case kPathBezierTo:
        if (i + 2 >= count) {
          // A curve cut short is drawn to its end point as a line.
          buffer << points[count - 1].m_PointX << " " << points[count - 1].m_PointY << " l\n";
          i = count;
          break;
        }
        buffer << point.m_PointX << " " << point.m_PointY << " " << points[i + 1].m_PointX << " "
               << points[i + 1].m_PointY << " " << points[i + 2].m_PointX << " " << points[i + 2].m_PointY
               << ((points[i + 2].m_Flag & kPathCloseFigure) ? " c h\n" : " c\n");
        i += 2;
        break;
      default:
        // A point of no known kind continues the figure as a line.
        buffer << point.m_PointX << " " << point.m_PointY << " l\n";
        break;
    }
  }
}

void RIRE_ContentStreamWriter::ProcessPath(RIRE_ContentBuffer& buffer, const RIRE_PathObject* path) {
  RIRE_ContentBuffer local;
  const bool matrix = OpenMatrix(local, path->m_Matrix, 1);
  WritePathData(local, path->m_Path.Get());
  static const char* const kPaint[4][2] = {{"n\n", "S\n"}, {"f*\n", "B*\n"}, {"f\n", "B\n"}, {"n\n", "S\n"}};
  local << kPaint[path->m_FillType & 3][path->m_bStroke ? 1 : 0];
  if (matrix) CloseMatrix(local, "Q ");
  buffer << local;
}

bool RIRE_ContentStreamWriter::ImageDraws(RIRE_ImageObject* image) {
  const CQV_Matrix& m = image->m_Matrix;
  return !((m.a == 0 && m.b == 0) || (m.c == 0 && m.d == 0)) && image->GetImage();
}

void RIRE_ContentStreamWriter::ProcessImage(RIRE_ContentBuffer& buffer, RIRE_ImageObject* image,
                                            int32_t fast) {
  if (!ImageDraws(image)) return;
  const CQV_Matrix& m = image->m_Matrix;
  RIRE_Image* source = image->GetImage();
  if (image->m_ColorState) buffer << GetColorOperator(image->m_ColorState->m_FillColor, 0, fast);
  OpenMatrix(buffer, m, 0);
  if (source->IsInline()) {
    buffer << "\n";
    ProcessInlineImage(buffer, image);
    CloseMatrix(buffer, " Q\n");
    return;
  }
  RIRE_Stream* stream = source->GetStream();
  const bool wasDirect = stream && stream->GetObjNum() == 0;
  RIRE_Object* resource = nullptr;
  const CQV_ByteString name = RealizeResource(m_pHolder, stream, "XObject", &resource, fast);
  if (name.IsEmpty()) {
    m_bFailed = 1;
    CloseMatrix(buffer, "Q\n");
    return;
  }
  if (wasDirect && resource && resource->GetType() == kPDFObjStream) {
    RIRE_PageCaches* caches = m_pHolder->m_pDocument->GetPageCaches();
    RIRE_Image* cached =
        caches ? static_cast<RIRE_Image*>(caches->AcquireImage(static_cast<RIRE_Stream*>(resource)))
               : nullptr;
    if (cached) image->SetImage(cached, 0);
  }
  buffer.WriteName(name.AsView());
  CloseMatrix(buffer, " Do Q\n");
}

void RIRE_ContentStreamWriter::ProcessInlineImage(RIRE_ContentBuffer& buffer, RIRE_ImageObject* image) {
  RIRE_Stream* stream = image->GetImage()->GetStream();
  RIRE_Dictionary* dict = stream ? stream->GetDict() : nullptr;
  if (!stream || !dict) return;
  if (!dict->HasKey("Filter") && stream->GetRawSize() > kInlineCompressSize &&
      stream->GetRawSize() < 0x7FFFFFFF) {
    const uint64_t size = stream->GetRawSize();
    uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
    if (data && stream->ReadRaw(0, data, size)) {
      uint8_t* compressed = nullptr;
      uint32_t compressedSize = 0;
      FlateCompressBlock(data, static_cast<uint32_t>(size), &compressed, &compressedSize);
      if (compressed) {
        if (stream->SetMemoryData(compressed, compressedSize, 1, 1))
          dict->SetName("Filter", "FlateDecode");
        else
          CoreMemFree(compressed);
      }
    }
    CoreMemFree(data);
  }
  RIRE_Object* clone = dict->Clone(1);
  RIRE_Dictionary* copy = clone ? clone->GetDict() : nullptr;
  RIRE_ContentBuffer data;
  if (!copy || !WriteInlineData(data, stream, copy)) {
    RIRE_Object::Release(clone);
    m_bFailed = 1;
    return;
  }
  AbbreviateInlineImageDict(copy);
  PrepareInlineImageDict(copy, m_pHolder->m_pDocument, static_cast<uint64_t>(data.GetSize()));
  buffer << "BI";
  // A reader takes "ID" for the end of the dictionary only after white space of its own.
  if (!copy->GetFirstPosition()) buffer << " ";
  for (void* position = copy->GetFirstPosition(); position;) {
    CQV_ByteString key;
    const RIRE_Object* value = copy->GetNextEntry(position, key);
    buffer << " ";
    WriteInlineName(buffer, key);
    WriteInlineObject(buffer, value, 0);
  }
  copy->Destroy();
  buffer << " ID\n" << data << "\nEI ";
}

// The data as a reader will take it back (content_tokenizer.cpp): unfiltered data of a size the
// dictionary tells is padded with zeros or cut to it, since a reader takes exactly that many
// bytes; hexadecimal data gets back the '>' a reader drops; and data in which a reader would find
// an end too early is written in hexadecimal, its dictionary (dict) told so.
bool RIRE_ContentStreamWriter::WriteInlineData(RIRE_ContentBuffer& out, const RIRE_Stream* stream,
                                               RIRE_Dictionary* dict) {
  const uint64_t rawSize = stream->GetRawSize();
  if (rawSize > 0x7FFFFFFF) return false;
  const int32_t size = static_cast<int32_t>(rawSize);
  uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(size ? rawSize : 1, kCoreMemQuietFailure));
  if (!data) return false;
  if (size && !stream->ReadRaw(0, data, rawSize)) {
    CoreMemFree(data);
    return false;
  }
  const int32_t expected = InlineImageSize(dict, m_pHolder->m_pDocument, m_pHolder->m_pResources);
  bool hex = false;
  if (!dict->HasKey("Filter")) {
    if (expected > 0) {
      const int32_t kept = size < expected ? size : expected;
      out << CQV_ByteStringView(data, kept);
      if (expected > kept && !out.AppendFill(0, expected - kept)) out.MarkFailed();
      CoreMemFree(data);
      return true;
    }
    hex = HasFalseEnd(data, size);
  } else if (LastInlineFilter(dict).Equal("ASCIIHexDecode")) {
    hex = std::memchr(data, '>', static_cast<size_t>(size)) != nullptr;
    if (!hex) {
      out << CQV_ByteStringView(data, size) << ">";
      CoreMemFree(data);
      return true;
    }
  } else {
    CQV_ByteString first;
    RIRE_Dictionary* params = nullptr;
    FirstInlineFilter(dict, first, params);
    // Flate data is ended only where it decodes to the image's size.
    hex = HasFalseEnd(data, size) ||
          ((first.Equal("FlateDecode") || first.Equal("Fl")) &&
           !InlineFlateDataEndsHere(dict, data, static_cast<uint32_t>(size), expected));
  }
  if (!hex) {
    out << CQV_ByteStringView(data, size);
  } else if (PrependHexFilter(dict)) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int32_t i = 0; i < size; ++i) {
      const char pair[2] = {kDigits[data[i] >> 4], kDigits[data[i] & 15]};
      out << CQV_ByteStringView(pair, 2);
    }
    out << ">";
  } else {
    out.MarkFailed();
  }
  CoreMemFree(data);
  return !out.HasFailed();
}

void RIRE_ContentStreamWriter::ProcessShading(RIRE_ContentBuffer& buffer, const RIRE_ShadingObject* shading,
                                              int32_t fast) {
  RIRE_ShadingPattern* pattern = shading->m_pShading;
  RIRE_Object* object = pattern ? pattern->GetShadingObject() : nullptr;
  const CQV_ByteString name = RealizeResource(m_pHolder, object, "Shading", nullptr, fast);
  if (name.IsEmpty()) {
    m_bFailed = 1;
    return;
  }
  OpenMatrix(buffer, shading->m_Matrix, 0);
  buffer.WriteName(name.AsView());
  CloseMatrix(buffer, " sh Q\n");
}

void RIRE_ContentStreamWriter::ProcessForm(RIRE_ContentBuffer& buffer, const RIRE_FormObject* form,
                                           int32_t fast) {
  RIRE_Stream* stream = form->m_pForm ? form->m_pForm->m_pFormStream : nullptr;
  const CQV_ByteString name = RealizeResource(m_pHolder, stream, "XObject", nullptr, fast);
  if (name.IsEmpty()) {
    m_bFailed = 1;
    return;
  }
  OpenMatrix(buffer, form->m_Matrix, 0);
  buffer.WriteName(name.AsView());
  CloseMatrix(buffer, " Do Q\n");
}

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
      buffer.WriteName(static_cast<const RIRE_Name*>(object)->GetContent().AsView());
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
        buffer.WriteName(key.AsView());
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

int64_t ComponentsOfSpace(const RIRE_Object* space, const RIRE_Dictionary* resources, int32_t depth) {
  if (!space || depth > 2) return -1;
  if (space->GetType() == kPDFObjName) {
    const CQV_ByteString name = space->GetString();
    if (name == "G" || name == "DeviceGray" || name == "CalGray" || name == "I" || name == "Indexed")
      return 1;
    if (name == "RGB" || name == "DeviceRGB" || name == "CalRGB" || name == "Lab") return 3;
    if (name == "CMYK" || name == "DeviceCMYK") return 4;
    const RIRE_Dictionary* spaces = resources ? resources->GetDict("ColorSpace") : nullptr;
    return spaces ? ComponentsOfSpace(spaces->GetResolvedItem(name.AsView()), nullptr, depth + 1) : -1;
  }
  if (space->GetType() != kPDFObjArray) return -1;
  const RIRE_Array* array = static_cast<const RIRE_Array*>(space);
  const CQV_ByteString family = array->GetString(0);
  if (family == "I" || family == "Indexed" || family == "Separation") return 1;
  if (family == "ICCBased") {
    const RIRE_Stream* profile = array->GetStream(1);
    return profile && profile->GetDict() ? profile->GetDict()->GetInteger("N", -1) : -1;
  }
  if (family == "DeviceN") {
    const RIRE_Array* names = array->GetArray(1);
    return names ? names->GetCount() : -1;
  }
  if (array->GetCount() == 1) return ComponentsOfSpace(array->GetItem(0), nullptr, depth + 1);
  return -1;
}

bool LastFilterIsHex(const RIRE_Dictionary* dict) {
  const RIRE_Object* filter = dict->GetResolvedItem("Filter");
  if (filter && filter->GetType() == kPDFObjArray) {
    const RIRE_Array* array = static_cast<const RIRE_Array*>(filter);
    return array->GetCount() && array->GetString(array->GetCount() - 1) == "ASCIIHexDecode";
  }
  return filter && filter->GetString() == "ASCIIHexDecode";
}

// The byte count a reader takes for unfiltered inline data (it reads that many bytes before
// it looks for EI); -1 when it cannot be told.
int64_t UnfilteredInlineSize(const RIRE_Dictionary* dict, const RIRE_Dictionary* resources) {
  const int64_t width = dict->GetInteger("Width");
  const int64_t height = dict->GetInteger("Height");
  if (width <= 0 || height <= 0 || width > 0x10000000 || height > 0x10000000) return -1;
  const RIRE_Object* space = dict->GetResolvedItem("ColorSpace");
  int64_t size = -1;
  if (!space) {
    size = (width + 7) / 8 * height;
  } else {
    int64_t bits = dict->GetInteger("BitsPerComponent");
    if (bits == 0 && dict->GetInteger("ImageMask")) bits = 1;
    // A space a reader cannot tell counts three components there too.
    int64_t components = ComponentsOfSpace(space, resources, 0);
    if (components <= 0) components = 3;
    if (bits <= 0 || bits > 16) return -1;
    size = (components * bits * width + 7) / 8 * height;
  }
  return size >= 0 && size <= 0x10000000 ? size : -1;
}

// Unfiltered data shorter than its image is padded with zeros, and longer data cut to it: a
// reader takes exactly that many bytes, so anything else would swallow the content after the
// image or end it early.
bool AppendStreamRawData(RIRE_ContentBuffer& buffer, const RIRE_Stream* stream, int64_t expected) {
  const uint64_t size = stream->GetRawSize();
  if (size > 0x7FFFFFFF) return false;
  uint64_t written =
      expected >= 0 && static_cast<uint64_t>(expected) < size ? static_cast<uint64_t>(expected) : size;
  if (written) {
    uint8_t* data = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
    if (!data) return false;
    const bool read = stream->ReadRaw(0, data, size) != 0;
    if (read) buffer << CQV_ByteStringView(data, static_cast<int32_t>(written));
    CoreMemFree(data);
    if (!read) return false;
  }
  if (expected > static_cast<int64_t>(written) &&
      !buffer.AppendFill(0, static_cast<int32_t>(expected - written)))
    buffer.MarkFailed();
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
  if (params->m_CTM[0] != 1 || params->m_CTM[3] != 1) {
    // The stroke matrix is written as cm before BT (a clip's text is not, as glyph outlines
    // clip the same under any of them); Tm holds the rest of the text matrix.
    CQV_Matrix m = textMatrix;
    if (!inClipText) {
      const CQV_Matrix stroke(params->m_CTM[0], params->m_CTM[1], params->m_CTM[2], params->m_CTM[3], 0, 0);
      if (stroke.a * stroke.d - stroke.b * stroke.c != 0) m.ConcatInverse(stroke);
    }
    buffer.WriteMatrix(m);
    buffer << " Tm ";
    m_TextPosX = 0;
    m_TextPosY = 0;
  }
  float x = text->m_PosX, y = text->m_PosY;
  if (textMatrix.a * textMatrix.d - textMatrix.b * textMatrix.c != 0) {
    CQV_Matrix inverse;
    inverse.SetInverse(textMatrix);
    inverse.TransformPoint(x, y);
  }
  const float dx = WrittenFloat(x - m_TextPosX);
  const float dy = WrittenFloat(y - m_TextPosY);
  // The position follows the written (rounded) moves, so that rounding never adds up along a run.
  m_TextPosX += dx;
  m_TextPosY += dy;
  buffer << dx << " " << dy << " TD[";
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
  buffer << "BI";
  const int64_t expected = dict->HasKey("Filter") ? -1 : UnfilteredInlineSize(dict, m_pHolder->m_pResources);
  RIRE_Object* clone = dict->Clone(1);
  RIRE_Dictionary* copy = clone ? clone->GetDict() : nullptr;
  if (!copy) {
    RIRE_Object::Release(clone);
    m_bFailed = 1;
    return;
  }
  AbbreviateInlineImageDict(copy);
  PrepareInlineImageDict(copy, m_pHolder->m_pDocument,
                         expected >= 0 ? static_cast<uint64_t>(expected) : stream->GetRawSize());
  for (void* position = copy->GetFirstPosition(); position;) {
    CQV_ByteString key;
    const RIRE_Object* value = copy->GetNextEntry(position, key);
    buffer << " ";
    buffer.WriteName(key.AsView());
    WriteInlineObject(buffer, value, 0);
  }
  copy->Destroy();
  buffer << " ID\n";
  if (!AppendStreamRawData(buffer, stream, expected)) m_bFailed = 1;
  // A reader keeps hexadecimal data without its end marker; the data is not read back without.
  if (LastFilterIsHex(dict)) buffer << ">";
  buffer << "\nEI ";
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

#include "core/pdf/page/page_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/font/cid_font.h"
#include "core/pdf/font/font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/runtime/memory_manager.h"

RIRE_PageObject* RIRE_PageObject::Create(int32_t kind) {
  switch (kind) {
    case kPageObjectText:
      return new RIRE_TextObject;
    case kPageObjectPath:
      return new RIRE_PathObject;
    case kPageObjectImage:
      return new RIRE_ImageObject;
    case kPageObjectShading:
      return new RIRE_ShadingObject;
    case kPageObjectForm:
      return new RIRE_FormObject;
    case kPageObjectEmpty:
      return new RIRE_EmptyObject;
    default:
      return nullptr;
  }
}

void RIRE_PageObject::CopyData(const RIRE_PageObject*) {}

void RIRE_PageObject::Copy(const RIRE_PageObject* source) {
  if (!source || source->m_Type != m_Type) return;
  CopyData(source);
  ShareStatesFrom(*source);
  m_Left = source->m_Left;
  m_Right = source->m_Right;
  m_Top = source->m_Top;
  m_Bottom = source->m_Bottom;
}

RIRE_PageObject* RIRE_PageObject::Clone() const {
  RIRE_PageObject* object = Create(m_Type);
  if (object) object->Copy(this);
  return object;
}

CQV_Rect RIRE_PageObject::GetBBox(const CQV_Matrix* matrix) const {
  CQV_FloatRect box(m_Left, m_Right, m_Bottom, m_Top);
  if (matrix) matrix->TransformRect(box);
  CQV_Rect rect;
  rect.left = static_cast<int32_t>(std::floor(box.left));
  rect.bottom = static_cast<int32_t>(std::floor(box.bottom));
  rect.right = static_cast<int32_t>(std::ceil(box.right));
  rect.top = static_cast<int32_t>(std::ceil(box.top));
  rect.Normalize();
  return rect;
}

// Paths.

void RIRE_PathObject::ComputeBounds() {
  if (!m_Path) return;
  const CQV_GraphStateData* graph = m_GraphState.Get();
  const float width = graph ? graph->m_LineWidth : 1.0f;
  CQV_FloatRect box;
  if (m_bStroke && width != 0)
    box = m_Path->GetStrokedBoundingBox(width, graph ? graph->m_MiterLimit : 10.0f);
  else
    box = m_Path->GetBoundingBox();
  m_Matrix.TransformRect(box);
  if (m_bStroke && width == 0) {
    box.left -= 0.5f;
    box.right += 0.5f;
    box.bottom -= 0.5f;
    box.top += 0.5f;
  }
  m_Left = box.left;
  m_Right = box.right;
  m_Top = box.top;
  m_Bottom = box.bottom;
}

void RIRE_PathObject::Transform(const CQV_Matrix& matrix) {
  m_Matrix.Concat(matrix);
  ComputeBounds();
}

void RIRE_PathObject::CopyData(const RIRE_PageObject* source) {
  const RIRE_PathObject* path = static_cast<const RIRE_PathObject*>(source);
  m_Path = path->m_Path;
  m_FillType = path->m_FillType;
  m_bStroke = path->m_bStroke;
  m_Matrix = path->m_Matrix;
}

// Shadings.

RIRE_ShadingObject::~RIRE_ShadingObject() {
  if (m_pShading && m_pShading->GetDocument() && m_pShading->GetDocument()->GetPageCaches())
    m_pShading->GetDocument()->GetPageCaches()->ReleasePattern(m_pShading->GetCacheKey());
}

void RIRE_ShadingObject::Transform(const CQV_Matrix& matrix) {
  if (m_ClipPath) m_ClipPath.Transform(matrix);
  m_Matrix.Concat(matrix);
  CQV_FloatRect box;
  if (m_ClipPath) {
    box = m_ClipPath.ComputeClipBox();
  } else {
    box = CQV_FloatRect(m_Left, m_Right, m_Bottom, m_Top);
    matrix.TransformRect(box);
  }
  m_Left = box.left;
  m_Right = box.right;
  m_Bottom = box.bottom;
  m_Top = box.top;
}

void RIRE_ShadingObject::CopyData(const RIRE_PageObject* source) {
  const RIRE_ShadingObject* shading = static_cast<const RIRE_ShadingObject*>(source);
  RIRE_ShadingPattern* pattern = shading->m_pShading;
  if (m_pShading && m_pShading->GetDocument())
    m_pShading->GetDocument()->GetPageCaches()->ReleasePattern(m_pShading->GetCacheKey());
  m_pShading = nullptr;
  if (pattern && pattern->GetDocument()) {
    m_pShading = static_cast<RIRE_ShadingPattern*>(pattern->GetDocument()->GetPageCaches()->AcquirePattern(
        pattern->GetCacheKey(), pattern->IsBareShading(), pattern->GetPatternMatrix()));
  }
  m_Matrix = shading->m_Matrix;
}

// Forms.

RIRE_FormObject::~RIRE_FormObject() {
  delete m_pForm;
}

void RIRE_FormObject::ComputeBounds() {
  if (!m_pForm) return;
  CQV_FloatRect box = m_pForm->ComputeBounds();
  m_Matrix.TransformRect(box);
  m_Left = box.left;
  m_Right = box.right;
  m_Bottom = box.bottom;
  m_Top = box.top;
}

void RIRE_FormObject::Transform(const CQV_Matrix& matrix) {
  m_Matrix.Concat(matrix);
  ComputeBounds();
}

void RIRE_FormObject::CopyData(const RIRE_PageObject* source) {
  const RIRE_FormObject* form = static_cast<const RIRE_FormObject*>(source);
  delete m_pForm;
  m_pForm = form->m_pForm ? form->m_pForm->Clone() : nullptr;
  m_Matrix = form->m_Matrix;
}

// Text.

RIRE_TextObject::~RIRE_TextObject() {
  CoreMemFree(m_pCodes);
  CoreMemFree(m_pPositions);
}

void RIRE_TextObject::GetTextMatrix(CQV_Matrix& matrix) const {
  const RIRE_TextParams* text = m_TextState.Get();
  if (!text) {
    matrix = CQV_Matrix(1, 0, 0, 1, m_PosX, m_PosY);
    return;
  }
  matrix =
      CQV_Matrix(text->m_Matrix[0], text->m_Matrix[2], text->m_Matrix[1], text->m_Matrix[3], m_PosX, m_PosY);
}

int32_t RIRE_TextObject::CountChars() const {
  if (m_nChars <= 1) return m_nChars;
  int32_t count = 0;
  for (int32_t i = 0; i < m_nChars; ++i)
    if (m_pCodes[i] != kTextKerningMarker) ++count;
  return count;
}

namespace {

// Vertical writing is a property of the font: a CID font whose CMap writes top to bottom.
const RIRE_CIDFont* VerticalFont(const RIRE_Font* font) {
  if (!font || font->GetFontType() != kFontTypeCID || !font->IsVertical()) return nullptr;
  return static_cast<const RIRE_CIDFont*>(font);
}

}  // namespace

void RIRE_TextObject::FreeArrays() {
  CoreMemFree(m_pCodes);
  CoreMemFree(m_pPositions);
  m_pCodes = nullptr;
  m_pPositions = nullptr;
}

bool RIRE_TextObject::AllocArrays(int32_t count) {
  const uint64_t n = static_cast<uint64_t>(count);
  m_pCodes = static_cast<uint32_t*>(CoreMemAlloc(sizeof(uint32_t) * n));
  m_pPositions = static_cast<float*>(CoreMemAlloc(sizeof(float) * (n - 1)));
  if (!m_pCodes || !m_pPositions) {
    FreeArrays();
    m_nChars = 0;
    return false;
  }
  CoreMemSet(m_pPositions, 0, sizeof(float) * (n - 1));
  return true;
}

uint32_t RIRE_TextObject::CodeAt(int32_t index) const {
  return m_nChars == 1 ? m_SingleCode : m_pCodes[index];
}

void RIRE_TextObject::SetCodeRuns(const CQV_ByteString* strings, const float* kernings, int32_t count) {
  FreeArrays();
  m_nChars = 0;
  m_SingleCode = 0;
  const RIRE_TextParams* text = m_TextState.Get();
  const RIRE_Font* font = text ? text->m_pFont : nullptr;
  if (!font || count <= 0) return;
  int64_t total = count - 1;
  for (int32_t i = 0; i < count; ++i) total += font->CountCodes(strings[i].GetPtr(), strings[i].GetLength());
  // Each code is at least one byte of a string, so the count stays far inside 32 bits unless the
  // strings themselves are absurd; refuse rather than wrap.
  if (total > 0x10000000) return;
  if (total < 2) {
    int32_t offset = 0;
    m_SingleCode =
        strings[0].GetLength() ? font->NextCode(strings[0].GetPtr(), strings[0].GetLength(), offset) : 0;
    m_nChars = static_cast<int32_t>(total);
    return;
  }
  if (!AllocArrays(static_cast<int32_t>(total))) return;
  m_nChars = static_cast<int32_t>(total);
  int32_t index = 0;
  for (int32_t i = 0; i < count && index < m_nChars; ++i) {
    const uint8_t* bytes = strings[i].GetPtr();
    const int32_t size = strings[i].GetLength();
    int32_t offset = 0;
    while (offset < size && index < m_nChars) {
      const int32_t before = offset;
      m_pCodes[index++] = font->NextCode(bytes, size, offset);
      if (offset <= before) break;  // a font that consumes nothing would loop forever
    }
    if (i + 1 < count && index < m_nChars) {
      if (index > 0) m_pPositions[index - 1] = kernings ? kernings[i] : 0;
      m_pCodes[index++] = kTextKerningMarker;
    }
  }
  // A font whose CountCodes and NextCode disagree leaves the tail as markers without kerning.
  for (; index < m_nChars; ++index) {
    m_pCodes[index] = kTextKerningMarker;
    m_pPositions[index - 1] = 0;
  }
}

void RIRE_TextObject::SetText(const CQV_ByteString& string) {
  SetCodeRuns(&string, nullptr, 1);
  CalcPositionData(nullptr, nullptr, 1, 0);
}

float RIRE_TextObject::GlyphAdvance(uint32_t code, int32_t level) const {
  const RIRE_TextParams* text = m_TextState.Get();
  RIRE_Font* font = text ? text->m_pFont : nullptr;
  if (!font) return 0;
  if (const RIRE_CIDFont* vertical = VerticalFont(font))
    return vertical->GetVertAdvance(vertical->CIDFromCode(code));
  return static_cast<float>(font->GetCharWidth(code, level));
}

void RIRE_TextObject::CalcPositionData(float* advanceX, float* advanceY, float horzScale, int32_t level) {
  const RIRE_TextParams* text = m_TextState.Get();
  RIRE_Font* font = text ? text->m_pFont : nullptr;
  const float fontSize = text ? text->m_FontSize : 1;
  const float charSpace = text ? text->m_CharSpace : 0;
  const float wordSpace = text ? text->m_WordSpace : 0;
  const RIRE_CIDFont* vertical = VerticalFont(font);
  const bool cidFont = font && font->GetFontType() == kFontTypeCID;
  float cur = 0;
  float minX = 10000, maxX = -10000, minY = 10000, maxY = -10000;
  for (int32_t i = 0; i < m_nChars; ++i) {
    const uint32_t code = CodeAt(i);
    if (i > 0 && code == kTextKerningMarker) {
      cur -= fontSize * m_pPositions[i - 1] / 1000;
      continue;
    }
    if (i > 0) m_pPositions[i - 1] = cur;
    CQV_Rect box;
    if (font) font->GetCharBox(code, box, level);
    float w = 0;
    if (!vertical) {
      minY = std::min(minY, static_cast<float>(std::min(box.top, box.bottom)));
      maxY = std::max(maxY, static_cast<float>(std::max(box.top, box.bottom)));
      minX = std::min(minX, box.left * fontSize / 1000 + cur);
      maxX = std::max(maxX, box.right * fontSize / 1000 + cur);
      w = font ? static_cast<float>(font->GetCharWidth(code, level)) : 0;
    } else {
      const uint16_t cid = vertical->CIDFromCode(code);
      int16_t vx = 0, vy = 0;
      vertical->GetVerticalOrigin(cid, vx, vy);
      minX = std::min(minX, static_cast<float>(box.left - vx));
      maxX = std::max(maxX, static_cast<float>(box.right - vx));
      const float top = static_cast<float>(std::max(box.top, box.bottom) - vy);
      const float bottom = static_cast<float>(std::min(box.top, box.bottom) - vy);
      minY = std::min(minY, bottom * fontSize / 1000 + cur);
      maxY = std::max(maxY, top * fontSize / 1000 + cur);
      w = vertical->GetVertAdvance(cid);
    }
    cur += w * fontSize / 1000;
    if (code == 32 && (!cidFont || font->CodeSize(32) == 1)) cur += wordSpace;
    cur += charSpace;
  }
  if (minX > maxX) minX = maxX = 0;
  if (minY > maxY) minY = maxY = 0;
  if (!vertical) {
    if (advanceX) *advanceX = cur * horzScale;
    if (advanceY) *advanceY = 0;
    minY = minY * fontSize / 1000;
    maxY = maxY * fontSize / 1000;
  } else {
    if (advanceX) *advanceX = 0;
    if (advanceY) *advanceY = cur;
    minX = minX * fontSize / 1000;
    maxX = maxX * fontSize / 1000;
  }
  CQV_Matrix matrix;
  GetTextMatrix(matrix);
  CQV_FloatRect box(minX, maxX, minY, maxY);
  matrix.TransformRect(box);
  m_Left = box.left;
  m_Right = box.right;
  m_Bottom = box.bottom;
  m_Top = box.top;
  const int32_t mode = text ? text->m_TextMode : 0;
  if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
    const CQV_GraphStateData* graph = m_GraphState.Get();
    const float half = graph ? graph->m_LineWidth / 2 : 0;
    m_Left -= half;
    m_Right += half;
    m_Bottom -= half;
    m_Top += half;
  }
}

void RIRE_TextObject::SetData(int32_t count, const uint32_t* codes, const float* positions, float x,
                              float y) {
  FreeArrays();
  m_nChars = 0;
  m_SingleCode = 0;
  m_PosX = x;
  m_PosY = y;
  if (count == 1 && codes) {
    m_nChars = 1;
    m_SingleCode = codes[0];
  } else if (count > 1 && codes && positions && AllocArrays(count)) {
    m_nChars = count;
    CoreMemCopy(m_pCodes, codes, sizeof(uint32_t) * static_cast<uint64_t>(count));
    CoreMemCopy(m_pPositions, positions, sizeof(float) * static_cast<uint64_t>(count - 1));
  }
  CalcPositionData(nullptr, nullptr, 1, 0);
}

void RIRE_TextObject::SetEmpty() {
  FreeArrays();
  m_nChars = 0;
  m_SingleCode = 0;
  m_Left = m_Right = m_PosX;
  m_Top = m_Bottom = m_PosY;
}

void RIRE_TextObject::SetPosition(float x, float y) {
  const float dx = x - m_PosX, dy = y - m_PosY;
  m_PosX = x;
  m_PosY = y;
  m_Left += dx;
  m_Right += dx;
  m_Bottom += dy;
  m_Top += dy;
}

void RIRE_TextObject::SetTextState(const RIRE_SharedHandle<RIRE_TextParams>& state) {
  m_TextState = state;
  CalcPositionData(nullptr, nullptr, 1, 0);
}

CQV_FloatRect RIRE_TextObject::GetCharRect(int32_t index) const {
  const RIRE_TextParams* text = m_TextState.Get();
  RIRE_Font* font = text ? text->m_pFont : nullptr;
  const float scale = (text ? text->m_FontSize : 1) / 1000;
  int32_t seen = -1;
  for (int32_t i = 0; i < m_nChars; ++i) {
    const uint32_t code = CodeAt(i);
    if (i > 0 && code == kTextKerningMarker) continue;
    if (++seen != index) continue;
    const float origin = i > 0 ? m_pPositions[i - 1] : 0;
    CQV_Rect box;
    if (font) font->GetCharBox(code, box, 0);
    const float top = static_cast<float>(std::max(box.top, box.bottom));
    const float bottom = static_cast<float>(std::min(box.top, box.bottom));
    if (const RIRE_CIDFont* vertical = VerticalFont(font)) {
      int16_t vx = 0, vy = 0;
      vertical->GetVerticalOrigin(vertical->CIDFromCode(code), vx, vy);
      return CQV_FloatRect((box.left - vx) * scale, (box.right - vx) * scale, (bottom - vy) * scale + origin,
                           (top - vy) * scale + origin);
    }
    return CQV_FloatRect(box.left * scale + origin, box.right * scale + origin, bottom * scale, top * scale);
  }
  return CQV_FloatRect();
}

void RIRE_TextObject::CalcCharPos(float* output) const {
  int32_t out = 0;
  const RIRE_TextParams* text = m_TextState.Get();
  const float fontSize = text ? text->m_FontSize : 1;
  for (int32_t i = 0; i < m_nChars; ++i) {
    const uint32_t code = CodeAt(i);
    if (i > 0 && code == kTextKerningMarker) continue;
    const float offset = i > 0 ? m_pPositions[i - 1] : 0;
    output[out++] = offset;
    output[out++] = offset + GlyphAdvance(code, 0) * fontSize / 1000;
  }
}

void RIRE_TextObject::Transform(const CQV_Matrix& matrix) {
  CQV_Matrix text;
  GetTextMatrix(text);
  text.Concat(matrix);
  if (RIRE_TextParams* params = m_TextState.MakeWritable()) {
    params->m_Matrix[0] = text.a;
    params->m_Matrix[1] = text.c;
    params->m_Matrix[2] = text.b;
    params->m_Matrix[3] = text.d;
  }
  m_PosX = text.e;
  m_PosY = text.f;
  const RIRE_TextParams* params = m_TextState.Get();
  CalcPositionData(nullptr, nullptr, 1, 0);
  (void)params;
}

void RIRE_TextObject::CopyData(const RIRE_PageObject* source) {
  const RIRE_TextObject* text = static_cast<const RIRE_TextObject*>(source);
  CoreMemFree(m_pCodes);
  CoreMemFree(m_pPositions);
  m_pCodes = nullptr;
  m_pPositions = nullptr;
  m_nChars = text->m_nChars;
  m_SingleCode = text->m_SingleCode;
  if (m_nChars > 1 && text->m_pCodes && text->m_pPositions) {
    const uint64_t n = static_cast<uint64_t>(m_nChars);
    if (AllocArrays(m_nChars)) {
      CoreMemCopy(m_pCodes, text->m_pCodes, sizeof(uint32_t) * n);
      CoreMemCopy(m_pPositions, text->m_pPositions, sizeof(float) * (n - 1));
    }
  }
  m_PosX = text->m_PosX;
  m_PosY = text->m_PosY;
  m_TextBlock = text->m_TextBlock;
}

// Images.

RIRE_ImageObject::~RIRE_ImageObject() {
  ReleaseImage();
}

void RIRE_ImageObject::ReleaseImage() {
  if (!m_pImage) return;
  if (m_bOwnsImage) {
    delete m_pImage;
  } else if (m_pImage->GetDocument() && m_pImage->GetDocument()->GetPageCaches()) {
    m_pImage->GetDocument()->GetPageCaches()->ReleaseImage(m_pImage->GetStream());
  }
  m_pImage = nullptr;
  m_bOwnsImage = 0;
}

void RIRE_ImageObject::SetImage(RIRE_Image* image, int32_t owned) {
  ReleaseImage();
  m_pImage = image;
  m_bOwnsImage = owned;
}

void RIRE_ImageObject::ComputeBounds() {
  CQV_FloatRect box = m_Matrix.UnitSquareBounds();
  m_Left = box.left;
  m_Right = box.right;
  m_Bottom = box.bottom;
  m_Top = box.top;
}

void RIRE_ImageObject::Transform(const CQV_Matrix& matrix) {
  m_Matrix.Concat(matrix);
  ComputeBounds();
}

void RIRE_ImageObject::CopyData(const RIRE_PageObject* source) {
  const RIRE_ImageObject* image = static_cast<const RIRE_ImageObject*>(source);
  ReleaseImage();
  if (RIRE_Image* copy = image->m_pImage ? image->m_pImage->Clone() : nullptr) {
    // The document's shared image of an indirect stream is counted there; any other copy is ours.
    const RIRE_Stream* stream = copy->GetStream();
    SetImage(copy, copy->IsInline() || !stream || stream->GetObjNum() == 0 ? 1 : 0);
  }
  m_Matrix = image->m_Matrix;
}

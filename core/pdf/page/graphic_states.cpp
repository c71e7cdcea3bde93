/*
 * Keeps the drawing settings that page content builds up and changes them as content is read. The
 * general, colour, text, line and clip settings sit behind handles, and code that edits one first
 * calls MakeWritable and gives up if that returns null. Copy constructors take their own hold on
 * fonts and transfer tables and clone what the record owns, because the destructors release or
 * delete those things. ApplyExtGState walks a parameter dictionary and spreads its entries over
 * these settings, using the current CTM for soft masks.
 */
#include "core/pdf/page/graphic_states.h"

#include <cstring>
#include <new>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/page/content_interpreter.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/four_byte_key.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/lock.h"
#include "core/runtime/memory_manager.h"

namespace {

// Red goes in the low byte, so r=255, g=128, b=0 packs to 0x000080FF. A colour that yields no RGB
// gives 0xFFFFFFFF, which cannot clash with components in 0 to 255 because those leave the top
// byte zero.
uint32_t PackRGB(RIRE_ColorValue& color) {
  int32_t r = 0, g = 0, b = 0;
  if (!color.GetRGB(r, g, b)) return 0xFFFFFFFF;
  return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

}  // namespace

// General state.

RIRE_GeneralParams::RIRE_GeneralParams()
    : m_BlendType(0),
      m_pSoftMask(nullptr),
      m_SMaskMatrix(0, 0, 0, 0, 0, 0),
      m_StrokeAlpha(1),
      m_FillAlpha(1),
      m_pTransferObject(nullptr),
      m_pTransferFunction(nullptr),
      m_pTransferDocument(nullptr),
      m_TextKnockout(0),
      m_RenderIntent(0),
      m_StrokeAdjust(0),
      m_AlphaIsShape(0),
      m_StrokeOP(0),
      m_FillOP(0),
      m_OPMode(0),
      m_pBG(nullptr),
      m_pUCR(nullptr),
      m_pHT(nullptr),
      m_Flatness(1),
      m_Smoothness(0) {
  // The copy below brings six letters and no terminator, so the zero fill is what ends the string.
  std::memset(m_BlendMode, 0, sizeof(m_BlendMode));
  std::memcpy(m_BlendMode, "Normal", 6);
}

RIRE_GeneralParams::RIRE_GeneralParams(const RIRE_GeneralParams& other) : CQV_Object() {
  std::memcpy(m_BlendMode, other.m_BlendMode, sizeof(m_BlendMode));
  m_BlendType = other.m_BlendType;
  m_pSoftMask = other.m_pSoftMask;
  m_SMaskMatrix = other.m_SMaskMatrix;
  m_StrokeAlpha = other.m_StrokeAlpha;
  m_FillAlpha = other.m_FillAlpha;
  m_pTransferObject = other.m_pTransferObject;
  // Stays null unless the caches below supply a table, in which case the destructor has nothing to
  // release.
  m_pTransferFunction = nullptr;
  m_pTransferDocument = other.m_pTransferDocument;
  // The table is acquired again instead of copying the pointer, because the destructor of each
  // object holding one makes its own release call.
  if (other.m_pTransferFunction && m_pTransferDocument && m_pTransferDocument->GetRenderCaches())
    m_pTransferFunction = m_pTransferDocument->GetRenderCaches()->AcquireTransferTable(m_pTransferObject);
  m_Matrix = other.m_Matrix;
  m_TextKnockout = other.m_TextKnockout;
  m_RenderIntent = other.m_RenderIntent;
  m_StrokeAdjust = other.m_StrokeAdjust;
  m_AlphaIsShape = other.m_AlphaIsShape;
  m_StrokeOP = other.m_StrokeOP;
  m_FillOP = other.m_FillOP;
  m_OPMode = other.m_OPMode;
  m_pBG = other.m_pBG;
  m_pUCR = other.m_pUCR;
  m_pHT = other.m_pHT;
  m_Flatness = other.m_Flatness;
  m_Smoothness = other.m_Smoothness;
}

RIRE_GeneralParams::~RIRE_GeneralParams() {
  if (m_pTransferFunction && m_pTransferDocument && m_pTransferDocument->GetRenderCaches())
    m_pTransferDocument->GetRenderCaches()->ReleaseTransferTable(m_pTransferObject);
}

// A name of 16 bytes or more is ignored and leaves both the old text and the old type. An unknown
// shorter name is stored as text, but its type becomes 0.
void RIRE_GeneralParams::SetBlendMode(const CQV_ByteStringView& name) {
  if (name.GetLength() >= 16) return;
  std::memset(m_BlendMode, 0, sizeof(m_BlendMode));
  if (name.GetLength() > 0) std::memcpy(m_BlendMode, name.GetPtr(), static_cast<size_t>(name.GetLength()));
  m_BlendType = BlendTypeFromName(name);
}

// Only the first four bytes are compared, so "Multiply" is matched as "Mult" (0x4D756C74) and
// gives 1, as would any other name with that start.
int32_t BlendTypeFromName(const CQV_ByteStringView& name) {
  switch (FourByteKey(name.GetChars(), name.GetLength())) {
    case FourByteKey("Norm"):
    case FourByteKey("Comp"):
      return 0;
    case FourByteKey("Mult"):
      return 1;
    case FourByteKey("Scre"):
      return 2;
    case FourByteKey("Over"):
      return 3;
    case FourByteKey("Dark"):
      return 4;
    case FourByteKey("Ligh"):
      return 5;
    // Three names share these four letters and are told apart by length: ColorDodge has 10 and
    // gives 6, ColorBurn has 9 and gives 7, and Color falls through to 23.
    case FourByteKey("Colo"):
      if (name.GetLength() == 10) return 6;
      if (name.GetLength() == 9) return 7;
      return 23;
    case FourByteKey("Hard"):
      return 8;
    case FourByteKey("Soft"):
      return 9;
    case FourByteKey("Diff"):
      return 10;
    case FourByteKey("Excl"):
      return 11;
    // A three-letter name is padded to 0x48756500, so this case needs the name to end after "Hue",
    // unlike the four-letter cases.
    case FourByteKey("Hue"):
      return 21;
    case FourByteKey("Satu"):
      return 22;
    case FourByteKey("Lumi"):
      return 24;
    default:
      break;
  }
  // Unknown names, the empty one included, are reported and then treated like Normal.
  if (RIRE_ModuleManager* manager = RIRE_ModuleManager::Get()) manager->Notify(2, "Unsupported Blend Type");
  return 0;
}

// Matches on the first four bytes like the blend names, but an unknown intent quietly becomes 0,
// the same result RelativeColorimetric gets.
int32_t GetRenderIntent(const CQV_ByteStringView& name) {
  switch (FourByteKey(name.GetChars(), name.GetLength())) {
    case FourByteKey("Abso"):
      return 1;
    case FourByteKey("Satu"):
      return 2;
    case FourByteKey("Perc"):
      return 3;
    default:
      return 0;
  }
}

// Colours.

RIRE_ColorParams::RIRE_ColorParams(const RIRE_ColorParams& other)
    : CQV_Object(), m_FillRGB(other.m_FillRGB), m_StrokeRGB(other.m_StrokeRGB) {
  m_FillColor.Copy(other.m_FillColor);
  m_StrokeColor.Copy(other.m_StrokeColor);
}

// Shared by fill and stroke; the caller passes the matching value and packed colour together so
// that the two stay in step. A null space keeps the one already set, or picks DeviceGray if there
// is none.
void RIRE_ColorParams::SetColor(RIRE_ColorValue& color, uint32_t& rgb, RIRE_ColorSpace* space,
                                const float* values, int32_t count) {
  if (space)
    color.SetColorSpace(space);
  else if (!color.GetColorSpace())
    color.SetColorSpace(GetStockColorSpace(kColorSpaceDeviceGray));
  RIRE_ColorSpace* current = color.GetColorSpace();
  // Too few numbers, such as 3 for a four-component space, leave the packed colour as it was.
  // Surplus numbers are accepted. This test must come before SetValue, which gets no count and so
  // cannot check the length itself.
  if (!current || current->CountComponents() > count) return;
  color.SetValue(values);
  rgb = PackRGB(color);
}

void RIRE_ColorParams::SetPattern(RIRE_ColorValue& color, uint32_t& rgb, RIRE_Pattern* pattern,
                                  const float* values, int32_t count) {
  color.SetPatternValue(pattern, values, count);
  rgb = PackRGB(color);
  // A coloured tiling pattern may have no single RGB, so light grey (191 in each component) stands
  // in for it. Other patterns keep 0xFFFFFFFF. The kind is tested before the cast because only a
  // tiling pattern may be read as one.
  if (rgb == 0xFFFFFFFF && pattern && pattern->GetKind() == kPatternTiling &&
      static_cast<RIRE_TilingPattern*>(pattern)->IsColored())
    rgb = 0xBFBFBF;
}

void RIRE_ColorParams::SetFillColor(RIRE_ColorSpace* space, const float* values, int32_t count) {
  SetColor(m_FillColor, m_FillRGB, space, values, count);
}
void RIRE_ColorParams::SetStrokeColor(RIRE_ColorSpace* space, const float* values, int32_t count) {
  SetColor(m_StrokeColor, m_StrokeRGB, space, values, count);
}
void RIRE_ColorParams::SetFillPattern(RIRE_Pattern* pattern, const float* values, int32_t count) {
  SetPattern(m_FillColor, m_FillRGB, pattern, values, count);
}
void RIRE_ColorParams::SetStrokePattern(RIRE_Pattern* pattern, const float* values, int32_t count) {
  SetPattern(m_StrokeColor, m_StrokeRGB, pattern, values, count);
}

// One float is enough because DeviceGray has a single component. The packed colours are written
// directly, as grey 0 is black and packs to 0.
void RIRE_ColorParams::SetDefault() {
  const float black = 0;
  m_FillColor.SetColorSpace(GetStockColorSpace(kColorSpaceDeviceGray));
  m_FillColor.SetValue(&black);
  m_StrokeColor.SetColorSpace(GetStockColorSpace(kColorSpaceDeviceGray));
  m_StrokeColor.SetValue(&black);
  m_FillRGB = 0;
  m_StrokeRGB = 0;
}

// Text state.

RIRE_TextParams::RIRE_TextParams()
    : m_pFont(nullptr),
      m_pSecond(nullptr),
      m_FontSize(1),
      m_CharSpace(0),
      m_WordSpace(0),
      m_Matrix{1, 0, 0, 1},
      m_TextMode(0),
      m_CTM{1, 0, 0, 1},
      m_pFontDocument(nullptr),
      m_pFontDict(nullptr) {}

RIRE_TextParams::RIRE_TextParams(const RIRE_TextParams& other) : CQV_Object() {
  m_pFont = other.m_pFont;
  // The second pointer is not carried over; a copy starts without it, just as SetFont clears it.
  m_pSecond = nullptr;
  m_FontSize = other.m_FontSize;
  m_CharSpace = other.m_CharSpace;
  m_WordSpace = other.m_WordSpace;
  std::memcpy(m_Matrix, other.m_Matrix, sizeof(m_Matrix));
  m_TextMode = other.m_TextMode;
  std::memcpy(m_CTM, other.m_CTM, sizeof(m_CTM));
  m_pFontDocument = other.m_pFontDocument;
  m_pFontDict = other.m_pFontDict;
  // The copy takes its own hold on the font. The condition is the same as in ReleaseFont, so a
  // hold taken here is given back there; change both together.
  if (m_pFont && m_pFontDocument && m_pFontDict)
    m_pFontDocument->GetPageCaches()->AcquireFont(m_pFontDict, 1);
}

RIRE_TextParams::~RIRE_TextParams() {
  ReleaseFont();
}

// Clearing the three pointers makes a second call harmless, which matters because both SetFont and
// the destructor come through here. A font lacking its document or dictionary is just forgotten,
// with no release call.
void RIRE_TextParams::ReleaseFont() {
  if (m_pFont && m_pFontDocument && m_pFontDict)
    m_pFontDocument->GetPageCaches()->ReleaseFont(m_pFontDict, 0);
  m_pFont = nullptr;
  m_pFontDocument = nullptr;
  m_pFontDict = nullptr;
}

// Takes over a hold the caller already has and acquires nothing itself. Acquire the new font
// before calling: if it is the same as the old one, releasing first could drop the last hold on
// it.
void RIRE_TextParams::SetFont(RIRE_Font* font, RIRE_Document* document, RIRE_Dictionary* fontDict) {
  ReleaseFont();
  m_pFont = font;
  m_pFontDocument = document;
  m_pFontDict = fontDict;
  m_pSecond = nullptr;
}

// Clip paths.

RIRE_ClipRecord::RIRE_ClipRecord(const RIRE_ClipRecord& other) : CQV_Object() {
  // Paths are copied as handles, while the clip texts below are cloned, because each record
  // deletes its own text objects.
  for (int32_t i = 0; i < other.m_PathCount; ++i) AppendPath(other.m_pPaths[i], other.m_pTypes[i]);
  if (other.m_TextCount > 0) {
    m_pTexts = static_cast<RIRE_TextObject**>(CoreMemAlloc(sizeof(RIRE_TextObject*) * other.m_TextCount));
    if (m_pTexts) {
      // Set only once the array exists, as the destructor walks this many entries. Null entries
      // are kept, since they mark where a group of texts ends.
      m_TextCount = other.m_TextCount;
      for (int32_t i = 0; i < m_TextCount; ++i)
        m_pTexts[i] = other.m_pTexts[i] ? static_cast<RIRE_TextObject*>(other.m_pTexts[i]->Clone()) : nullptr;
    }
  }
}

// The arrays are raw memory, so the handles are destroyed by hand, and only the first m_PathCount
// slots hold one. Deleting the null separators among the texts does nothing.
RIRE_ClipRecord::~RIRE_ClipRecord() {
  for (int32_t i = 0; i < m_PathCount; ++i) m_pPaths[i].~RIRE_PathHandle();
  CoreMemFree(m_pPaths);
  CoreMemFree(m_pTypes);
  for (int32_t i = 0; i < m_TextCount; ++i) delete m_pTexts[i];
  CoreMemFree(m_pTexts);
}

void RIRE_ClipRecord::AppendPath(const RIRE_PathHandle& path, uint8_t type) {
  // Room grows in steps of eight: the ninth path arrives with a count of 8 and gets an array for
  // 16. If a removal brings the count back to 8, the next append moves to a fresh array of the
  // same size.
  if (m_PathCount % 8 == 0) {
    const uint64_t room = static_cast<uint64_t>(m_PathCount) + 8;
    RIRE_PathHandle* paths = static_cast<RIRE_PathHandle*>(CoreMemAlloc(sizeof(RIRE_PathHandle) * room));
    uint8_t* types = static_cast<uint8_t*>(CoreMemRealloc(m_pTypes, room));
    if (!paths || !types) {
      CoreMemFree(paths);
      // A successful realloc has already freed the old block, so the new pointer must be kept even
      // though the append is abandoned. The count is unchanged and the record stays usable.
      if (types) m_pTypes = types;
      return;
    }
    // Handles are one pointer each: moving their bytes keeps every share count right.
    if (m_PathCount) std::memcpy(static_cast<void*>(paths), m_pPaths, sizeof(RIRE_PathHandle) * m_PathCount);
    // Only the memory is freed. Running the old handles' destructors would drop shares that the
    // moved bytes still hold.
    CoreMemFree(m_pPaths);
    m_pPaths = paths;
    m_pTypes = types;
  }
  // The slot is unbuilt memory, so the handle is constructed in place; plain assignment would
  // treat stray bytes as an existing handle.
  new (&m_pPaths[m_PathCount]) RIRE_PathHandle(path);
  m_pTypes[m_PathCount] = type;
  ++m_PathCount;
}

void RIRE_ClipRecord::RemoveLastPath() {
  if (m_PathCount == 0) return;
  --m_PathCount;
  m_pPaths[m_PathCount].~RIRE_PathHandle();
}

// Takes ownership of the objects whatever happens: a batch that would push the total above
// kMaxClipTexts, or that finds no memory, is deleted whole. The total includes earlier separators
// but not the one about to be added.
void RIRE_ClipRecord::AppendTexts(RIRE_TextObject** objects, int32_t count) {
  if (m_TextCount + count >= kMaxClipTexts + 1) {
    for (int32_t i = 0; i < count; ++i) delete objects[i];
    return;
  }
  RIRE_TextObject** texts = static_cast<RIRE_TextObject**>(
      CoreMemRealloc(m_pTexts, sizeof(RIRE_TextObject*) * static_cast<uint64_t>(m_TextCount + count + 1)));
  if (!texts) {
    for (int32_t i = 0; i < count; ++i) delete objects[i];
    return;
  }
  m_pTexts = texts;
  for (int32_t i = 0; i < count; ++i) m_pTexts[m_TextCount + i] = objects[i];
  // A null closes the group. Starting empty, batches of two and then one give a, b, null, c, null
  // and a count of 5; ComputeClipBox depends on these marks.
  m_pTexts[m_TextCount + count] = nullptr;
  m_TextCount += count + 1;
}

void RIRE_ClipPath::AddClipPath(const RIRE_PathHandle& path, uint8_t type, int32_t autoMerge) {
  RIRE_ClipRecord* record = MakeWritable();
  if (!record || !path) return;
  // With autoMerge, a last path that is a rectangle containing the new path's box no longer limits
  // anything and is dropped. For instance, a square from 0 to 100 gives way to a path lying within
  // 10 to 50. Earlier paths are not examined.
  if (autoMerge && record->m_PathCount > 0) {
    const CQV_PathData* last = record->m_pPaths[record->m_PathCount - 1].Get();
    if (last && last->IsRect()) {
      CQV_FloatRect lastBox = last->GetBoundingBox();
      if (lastBox.Contains(path->GetBoundingBox())) record->RemoveLastPath();
    }
  }
  record->AppendPath(path, type);
}

// Ownership passes to this call even when no record can be had, so the caller must not delete the
// objects afterwards.
void RIRE_ClipPath::AppendClipTexts(RIRE_TextObject** objects, int32_t count) {
  RIRE_ClipRecord* record = MakeWritable();
  if (!record) {
    for (int32_t i = 0; i < count; ++i) delete objects[i];
    return;
  }
  record->AppendTexts(objects, count);
}

void RIRE_ClipPath::Transform(const CQV_Matrix& matrix) {
  RIRE_ClipRecord* record = MakeWritable();
  if (!record) return;
  // Path data can be shared with other handles, so each path is made writable before it is
  // changed. The text objects belong to this record and are transformed in place.
  for (int32_t i = 0; i < record->m_PathCount; ++i)
    if (CQV_PathData* path = record->m_pPaths[i].MakeWritable()) path->Transform(&matrix);
  for (int32_t i = 0; i < record->m_TextCount; ++i)
    if (record->m_pTexts[i]) record->m_pTexts[i]->Transform(matrix);
}

// Paths narrow the box one after another: spans 0 to 100 and 50 to 150 leave 50 to 100. Texts in a
// group are joined first, and the joined box then narrows the result. With no record the default
// rectangle is returned.
CQV_FloatRect RIRE_ClipPath::ComputeClipBox() const {
  CQV_FloatRect result;
  const RIRE_ClipRecord* record = Get();
  if (!record) return result;
  bool have = false;
  for (int32_t i = 0; i < record->m_PathCount; ++i) {
    const CQV_PathData* path = record->m_pPaths[i].Get();
    if (!path) continue;
    const CQV_FloatRect box = path->GetBoundingBox();
    // The first box is taken as it stands, since the starting rectangle is a placeholder and not a
    // limit to intersect with.
    if (!have) {
      result = box;
      have = true;
    } else {
      result.Intersect(box);
    }
  }
  CQV_FloatRect run;
  bool runStarted = false;
  for (int32_t i = 0; i < record->m_TextCount; ++i) {
    const RIRE_TextObject* text = record->m_pTexts[i];
    if (text) {
      const CQV_Rect box = text->GetBBox(nullptr);
      const CQV_FloatRect fbox = CQV_FloatRect::FromRect(box);
      if (!runStarted) {
        run = fbox;
        runStarted = true;
      } else {
        run.Union(fbox);
      }
      continue;
    }
    // A null entry ends the group, and only here does its box take effect. For a, b, null, c, null
    // the outcome is the union of a and b, cut by c.
    if (!have) {
      result = run;
      have = true;
    } else {
      result.Intersect(run);
    }
    run = CQV_FloatRect();
    runStarted = false;
  }
  return result;
}

// Marked content.

RIRE_MarkEntry::RIRE_MarkEntry(const RIRE_MarkEntry& other)
    : CQV_Object(), m_Tag(other.m_Tag), m_ParamKind(other.m_ParamKind), m_pParam(other.m_pParam) {
  // A direct dictionary is owned by its entry and released in the destructor, so a copy needs its
  // own clone. The other kinds are borrowed pointers and can be shared as they are.
  if (m_ParamKind == kMarkParamDirectDict && m_pParam) m_pParam = m_pParam->Clone();
}

RIRE_MarkEntry::~RIRE_MarkEntry() {
  if (m_ParamKind == kMarkParamDirectDict && m_pParam) RIRE_Object::Release(m_pParam);
}

RIRE_MarkRecord::RIRE_MarkRecord(const RIRE_MarkRecord& other) : CQV_Object() {
  if (other.m_Count <= 0) return;
  m_pItems = static_cast<RIRE_MarkHandle*>(CoreMemAlloc(sizeof(RIRE_MarkHandle) * other.m_Count));
  if (!m_pItems) return;
  for (int32_t i = 0; i < other.m_Count; ++i) new (&m_pItems[i]) RIRE_MarkHandle(other.m_pItems[i]);
  // Set last, so a failed allocation leaves an empty record and the destructor only meets slots
  // that were built.
  m_Count = other.m_Count;
}

RIRE_MarkRecord::~RIRE_MarkRecord() {
  for (int32_t i = 0; i < m_Count; ++i) m_pItems[i].~RIRE_MarkHandle();
  CoreMemFree(m_pItems);
}

// Grows the array by exactly one slot on each call and moves the old handles as bytes, so the old
// block is freed without running their destructors.
RIRE_MarkEntry* RIRE_MarkStack::AppendItem(const CQV_ByteStringView& tag) {
  RIRE_MarkRecord* record = MakeWritable();
  if (!record) return nullptr;
  RIRE_MarkHandle* items = static_cast<RIRE_MarkHandle*>(
      CoreMemAlloc(sizeof(RIRE_MarkHandle) * static_cast<uint64_t>(record->m_Count + 1)));
  if (!items) return nullptr;
  if (record->m_Count)
    std::memcpy(static_cast<void*>(items), record->m_pItems, sizeof(RIRE_MarkHandle) * record->m_Count);
  CoreMemFree(record->m_pItems);
  record->m_pItems = items;
  new (&items[record->m_Count]) RIRE_MarkHandle();
  RIRE_MarkEntry* entry = items[record->m_Count].MakeWritable();
  // Counted even if the entry could not be made, so each later PopMark still removes the mark it
  // belongs to. Readers must therefore expect a null item.
  ++record->m_Count;
  if (entry) entry->m_Tag = tag;
  return entry;
}

// A direct dictionary is cloned and owned by the mark. Otherwise only the pointer is kept, so the
// dictionary must outlive the mark. With no dictionary the mark carries just its tag.
void RIRE_MarkStack::PushMark(const CQV_ByteStringView& tag, RIRE_Dictionary* dictionary, int32_t direct) {
  RIRE_MarkEntry* entry = AppendItem(tag);
  if (!entry || !dictionary) return;
  if (direct) {
    entry->m_pParam = dictionary->Clone();
    entry->m_ParamKind = kMarkParamDirectDict;
  } else {
    entry->m_pParam = dictionary;
    entry->m_ParamKind = kMarkParamPropertiesDict;
  }
}

void RIRE_MarkStack::PushMarkArray(const CQV_ByteStringView& tag, RIRE_Array* array) {
  RIRE_MarkEntry* entry = AppendItem(tag);
  if (!entry) return;
  entry->m_pParam = array;
  entry->m_ParamKind = kMarkParamPropertiesArray;
}

void RIRE_MarkStack::RemoveMarkAt(int32_t index) {
  if (index < 0 || index >= CountItems()) return;
  RIRE_MarkRecord* record = MakeWritable();
  if (!record) return;
  record->m_pItems[index].~RIRE_MarkHandle();
  // The handle at index is already destroyed, so the tail slides down over it as bytes: removing
  // index 1 of 4 moves two handles. The vacated last slot falls outside the count and must not be
  // destroyed again.
  std::memmove(static_cast<void*>(&record->m_pItems[index]), &record->m_pItems[index + 1],
               sizeof(RIRE_MarkHandle) * (record->m_Count - index - 1));
  --record->m_Count;
}

// Searches from the bottom of the stack and removes just the first match, so of two marks with the
// same tag the older goes.
void RIRE_MarkStack::RemoveMarkByName(const CQV_ByteStringView& tag) {
  for (int32_t i = 0; i < CountItems(); ++i)
    if (GetItem(i) && GetItem(i)->m_Tag.Equal(tag)) {
      RemoveMarkAt(i);
      return;
    }
}

void RIRE_MarkStack::PopMark() {
  if (CountItems() > 0) RemoveMarkAt(CountItems() - 1);
}

// Looks from the innermost mark outwards, so a Span without an MCID inside a paragraph whose MCID
// is 3 yields 3. The key's presence is tested, not its value, because 0 is a valid identifier; -1
// means none was found.
int32_t RIRE_MarkStack::GetMCID() const {
  for (int32_t i = CountItems() - 1; i >= 0; --i) {
    const RIRE_MarkEntry* item = GetItem(i);
    if (!item || (item->m_ParamKind != kMarkParamPropertiesDict && item->m_ParamKind != kMarkParamDirectDict))
      continue;
    RIRE_Dictionary* dict = item->m_pParam ? item->m_pParam->GetDict() : nullptr;
    if (dict && dict->HasKey("MCID")) return dict->GetInteger("MCID");
  }
  return -1;
}

// Whole states.

void RIRE_GraphicStates::ShareStatesFrom(const RIRE_GraphicStates& source) {
  // Handles are assigned, not the data behind them, which is why a later edit has to go through
  // MakeWritable.
  m_ClipPath = source.m_ClipPath;
  m_GraphState = source.m_GraphState;
  m_ColorState = source.m_ColorState;
  m_TextState = source.m_TextState;
  m_GeneralState = source.m_GeneralState;
}

// The result applies m1 first, then m2. Scaling by 2 and then moving by (10, 5) gives an offset of
// (10, 5); the opposite order gives (20, 10). Sums are held in locals until the end, so product
// may be the same array as m1 or m2.
void MultiplyExactMatrices(const double (&m1)[6], const double (&m2)[6], double (&product)[6]) {
  const double a = m1[0] * m2[0] + m1[1] * m2[2];
  const double b = m1[0] * m2[1] + m1[1] * m2[3];
  const double c = m1[2] * m2[0] + m1[3] * m2[2];
  const double d = m1[2] * m2[1] + m1[3] * m2[3];
  const double e = m1[4] * m2[0] + m1[5] * m2[2] + m2[4];
  const double f = m1[4] * m2[1] + m1[5] * m2[3] + m2[5];
  product[0] = a;
  product[1] = b;
  product[2] = c;
  product[3] = d;
  product[4] = e;
  product[5] = f;
}

// Sets the double and float forms together; writing one alone would let them drift apart. The
// doubles keep what a float loses: 16777217 becomes 16777216 in m_CTM.
void RIRE_ContentState::SetCTM(const double (&m)[6]) {
  for (int32_t i = 0; i < 6; ++i) m_ExactCTM[i] = m[i];
  m_CTM = CQV_Matrix(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]),
                     static_cast<float>(m[3]), static_cast<float>(m[4]), static_cast<float>(m[5]));
}

void RIRE_ContentState::Copy(const RIRE_ContentState& source) {
  ShareStatesFrom(source);
  m_TextMatrix = source.m_TextMatrix;
  m_CTM = source.m_CTM;
  for (int32_t i = 0; i < 6; ++i) m_ExactCTM[i] = source.m_ExactCTM[i];
  m_ParentMatrix = source.m_ParentMatrix;
  m_TextX = source.m_TextX;
  m_TextY = source.m_TextY;
  m_TextLineX = source.m_TextLineX;
  m_TextLineY = source.m_TextLineY;
  m_TextLeading = source.m_TextLeading;
  m_TextRise = source.m_TextRise;
  m_TextHorzScale = source.m_TextHorzScale;
}

// Phase and lengths are scaled alike, so dashes 3 and 2 with phase 1 and scale 2 become 6 and 4
// with phase 2. A null array leaves the current dash untouched.
void ApplyLineDash(RIRE_ContentState* state, RIRE_Array* dashes, float phase, float scale) {
  CQV_GraphStateData* graph = state->m_GraphState.MakeWritable();
  if (!graph || !dashes) return;
  graph->m_DashPhase = phase * scale;
  graph->SetDashCount(dashes->GetCount());
  if (!graph->m_pDashArray) return;
  for (int32_t i = 0; i < dashes->GetCount(); ++i) graph->m_pDashArray[i] = dashes->GetNumber(i) * scale;
}

namespace {

float Clamp01(float value) {
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

// Entries come in the dictionary's own order, so where two keys affect one setting the code asks
// HasKey instead of relying on which is seen first. A value that does not resolve leaves its
// setting alone.
void ApplyExtGStateEntries(RIRE_ContentState* state, RIRE_Dictionary* dictionary,
                           RIRE_ContentInterpreter* interpreter) {
  RIRE_GeneralParams* general = state->m_GeneralState.MakeWritable();
  if (!general) return;
  RIRE_Document* document = interpreter ? interpreter->m_pDocument : nullptr;
  RIRE_ContentOwner* holder = interpreter ? interpreter->m_pHolder : nullptr;
  void* position = dictionary->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* entry = dictionary->GetNextEntry(position, key);
    RIRE_Object* value = entry ? entry->Resolve() : nullptr;
    if (!value) continue;
    // Case and padding both count: "CA" (0x43410000) differs from "ca" (0x63610000), and "BG" from
    // "BG2". Longer keys match on four bytes, so SMask arrives as "SMas".
    switch (FourByteKey(key.c_str(), key.GetLength())) {
      case FourByteKey("LW"):
        if (CQV_GraphStateData* g = state->m_GraphState.MakeWritable()) g->m_LineWidth = value->GetNumber();
        break;
      case FourByteKey("LC"):
        if (CQV_GraphStateData* g = state->m_GraphState.MakeWritable()) g->m_LineCap = value->GetInteger();
        break;
      case FourByteKey("LJ"):
        if (CQV_GraphStateData* g = state->m_GraphState.MakeWritable()) g->m_LineJoin = value->GetInteger();
        break;
      case FourByteKey("ML"):
        if (CQV_GraphStateData* g = state->m_GraphState.MakeWritable()) g->m_MiterLimit = value->GetNumber();
        break;
      case FourByteKey("D"):
        if (value->GetType() == kPDFObjArray) {
          RIRE_Array* array = static_cast<RIRE_Array*>(value);
          ApplyLineDash(state, array->GetArray(0), array->GetNumber(1), 1.0f);
        }
        break;
      case FourByteKey("RI"):
        general->m_RenderIntent = GetRenderIntent(value->GetStringView());
        break;
      case FourByteKey("Font"):
        if (value->GetType() == kPDFObjArray && document) {
          RIRE_Array* array = static_cast<RIRE_Array*>(value);
          RIRE_TextParams* text = state->m_TextState.MakeWritable();
          if (!text) break;
          text->m_FontSize = array->GetNumber(1);
          // Read unresolved so that a reference can be recognised. A font given any other way is
          // ignored, though the size above has already been applied.
          RIRE_Object* fontRef = array->GetItem(0);
          RIRE_Dictionary* fontDict =
              fontRef && fontRef->GetType() == kPDFObjReference ? fontRef->GetDict() : nullptr;
          if (fontDict) {
            RIRE_Font* font = static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(fontDict, 0));
            // The hold just acquired passes to SetFont, which then releases the previous font. If
            // nothing was acquired, the old font stays.
            if (font) text->SetFont(font, document, fontDict);
          }
        }
        break;
      case FourByteKey("BM"): {
        // When an array of modes is given, only its first element is tried.
        RIRE_Object* mode =
            value->GetType() == kPDFObjArray ? static_cast<RIRE_Array*>(value)->GetResolvedItem(0) : value;
        if (mode) general->SetBlendMode(mode->GetStringView());
        if (document && document->GetFileVersion() >= 20) {
          if (general->m_BlendType == 6) general->m_BlendType = 12;
          if (general->m_BlendType == 7) general->m_BlendType = 13;
        }
        // Types 0 and 1, Normal and Multiply, do not raise the flag. It is only ever set here, so
        // a later Normal does not clear it.
        if (general->m_BlendType > 1 && holder) holder->m_bBlend = 1;
        break;
      }
      case FourByteKey("SMas"):
        if (value->GetType() == kPDFObjDictionary) {
          general->m_pSoftMask = static_cast<RIRE_Dictionary*>(value);
          // The CTM is stored at this moment because later content may change it, while the mask
          // must stay where it was set.
          general->m_SMaskMatrix = state->m_CTM;
        } else {
          general->m_pSoftMask = nullptr;
        }
        break;
      case FourByteKey("CA"):
        general->m_StrokeAlpha = Clamp01(value->GetNumber());
        break;
      case FourByteKey("ca"):
        general->m_FillAlpha = Clamp01(value->GetNumber());
        break;
      case FourByteKey("OP"):
        general->m_StrokeOP = value->GetInteger();
        // OP also governs fills unless the dictionary has its own op: OP 1 alone turns both on,
        // while OP 1 with op 0 leaves fills off in either order.
        if (!dictionary->HasKey("op")) general->m_FillOP = general->m_StrokeOP;
        if ((general->m_StrokeOP || general->m_FillOP) && holder) holder->m_bOverprint = 1;
        break;
      case FourByteKey("op"):
        general->m_FillOP = value->GetInteger();
        if (general->m_FillOP && holder) holder->m_bOverprint = 1;
        break;
      case FourByteKey("OPM"):
        general->m_OPMode = value->GetInteger();
        break;
      case FourByteKey("BG"):
        // BG2 wins over BG wherever the two stand in the dictionary; the UCR and TR pairs below
        // follow the same rule.
        if (!dictionary->HasKey("BG2")) general->m_pBG = value;
        break;
      case FourByteKey("BG2"):
        general->m_pBG = value;
        break;
      case FourByteKey("UCR"):
        if (!dictionary->HasKey("UCR2")) general->m_pUCR = value;
        break;
      case FourByteKey("UCR2"):
        general->m_pUCR = value;
        break;
      case FourByteKey("TR"):
        if (!dictionary->HasKey("TR2")) general->m_pTransferObject = value;
        break;
      case FourByteKey("TR2"):
        general->m_pTransferObject = value;
        break;
      case FourByteKey("HT"):
        general->m_pHT = value;
        break;
      case FourByteKey("FL"):
        general->m_Flatness = value->GetNumber();
        break;
      case FourByteKey("SM"):
        general->m_Smoothness = value->GetNumber();
        break;
      case FourByteKey("SA"):
        general->m_StrokeAdjust = value->GetInteger();
        break;
      case FourByteKey("AIS"):
        general->m_AlphaIsShape = value->GetInteger();
        break;
      case FourByteKey("TK"):
        general->m_TextKnockout = value->GetInteger();
        break;
      default:
        break;
    }
  }
  general->m_Matrix = state->m_CTM;
}

}  // namespace

// The interpreter may be null; Font entries and the holder's flags are then skipped. A dictionary
// with an object number can be reached from several places, so its lock, if there is one, is held
// for the whole walk. Direct dictionaries are read without one.
void ApplyExtGState(RIRE_ContentState* state, RIRE_Dictionary* dictionary,
                    RIRE_ContentInterpreter* interpreter) {
  if (!state || !dictionary) return;
  RIRE_Document* document = interpreter ? interpreter->m_pDocument : nullptr;
  CQV_Lock* lock = dictionary->GetObjNum() != 0 && document && document->GetPageCaches()
                       ? document->GetPageCaches()->GetObjectLock(dictionary)
                       : nullptr;
  if (lock) {
    CQV_LockScope scope(lock);
    ApplyExtGStateEntries(state, dictionary, interpreter);
  } else {
    ApplyExtGStateEntries(state, dictionary, interpreter);
  }
}

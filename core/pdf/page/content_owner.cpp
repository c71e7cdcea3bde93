/*
 * Turns the content streams of a page or form into a list of page objects, and works out the
 * boxes, rotation, resources and transparency flags that go with them. A holder makes a
 * progressive parser in StartParse and drives it through ContinueParse; the parser reads decoded
 * blocks and feeds them to a content interpreter. When the parser reaches a final status, the
 * holder copies it into its own parse state and deletes the parser. Load has to run before a page
 * is parsed, because the parser takes the document, dictionary, resources and box from the page.
 */
#include "core/pdf/page/content_owner.h"

#include <cmath>

#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/render_caches.h"
#include "core/pdf/document/stream_reader.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/resource_naming.h"

namespace {

// An inheritable attribute is looked up through at most this many parents.
constexpr int32_t kMaxInheritLevels = 1000;

int32_t ReadFlags(RIRE_Dictionary* dict, int32_t start) {
  int32_t flags = start;
  RIRE_Dictionary* group = dict ? dict->GetDict("Group") : nullptr;
  if (group && group->GetString("S").Equal("Transparency")) {
    flags |= kTransparencyGroup;
    if (group->GetInteger("I")) flags |= kTransparencyIsolated;
    if (group->GetInteger("K")) flags |= kTransparencyKnockout;
  }
  return flags;
}

// Halves go away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t RoundAway(float value) {
  return static_cast<int32_t>(std::round(value));
}

}  // namespace

// Holders.

RIRE_ContentOwner::~RIRE_ContentOwner() {
  // This also deletes a parser that is still under way, which keeps a pointer back to this holder.
  ClearObjects();
  delete m_pKnockout;
  delete m_pResourceNames;
}

// With reparse set, ClearObjects resets the state to none, so the check that follows lets the new
// parse through. Without it, a running or finished parse is left as it is.
void RIRE_ContentOwner::StartParse(const RIRE_ParseSettings* options, int32_t reparse) {
  if (reparse) ClearObjects();
  if (m_ParseState == kParseStateParsing || m_ParseState == kParseStateParsed) return;
  RIRE_ProgressiveParser* parser = new RIRE_ProgressiveParser;
  if (!parser) return;
  delete m_pParser;
  m_pParser = parser;
  // The cast holds because kind 1 is set by the RIRE_Page constructor. Forms start through their
  // own StartParse, which also takes the caller's state and matrix.
  if (m_HolderKind == 1) parser->Start(static_cast<RIRE_Page*>(this), options);
  // Set even if Start found nothing to parse; the next ContinueParse picks up the parser's real
  // status.
  m_ParseState = kParseStateParsing;
}

// Does nothing once the parser is gone, so a call after the end is harmless. If the parser paused,
// its status is not final and it stays here for the next call.
void RIRE_ContentOwner::ContinueParse(IRIRE_PauseHandler* pause) {
  if (!m_pParser) return;
  m_pParser->Continue(pause, -1);
  // Read before the parser is deleted below.
  const int32_t status = m_pParser->GetStatus();
  if (status == kParserDone || status == kParserFailed || status == kParserStopped) {
    m_ParseState = status == kParserDone     ? kParseStateParsed
                   : status == kParserFailed ? kParseStateFailed
                                             : kParseStateStopped;
    delete m_pParser;
    m_pParser = nullptr;
  }
}

// Brings the holder back to its unparsed state. The list is emptied in either case, but the
// objects themselves are deleted only if this holder owns them.
void RIRE_ContentOwner::ClearObjects() {
  m_ParseState = kParseStateNone;
  delete m_pParser;
  m_pParser = nullptr;
  if (m_bOwnsObjects) {
    // Deleting an object leaves its list node intact, so the walk can still step on from pos; the
    // nodes go in RemoveAll.
    for (CQV_ListPosition pos = m_ObjectList.GetHeadPosition(); pos; pos = CQV_PointerList::GetNext(pos))
      delete static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
  }
  m_ObjectList.RemoveAll();
}

// The union of all object boxes. An empty list returns a default rectangle, so the inverted
// starting box never reaches the caller in that case.
CQV_FloatRect RIRE_ContentOwner::ComputeBounds() const {
  if (m_ObjectList.GetCount() == 0) return CQV_FloatRect();
  // The arguments are left, right, bottom, top. Starting inverted lets the first object replace
  // all four sides: one spanning 10 to 110 across and 20 to 70 up gives exactly that box.
  CQV_FloatRect box(1e6f, -1e6f, 1e6f, -1e6f);
  for (CQV_ListPosition pos = m_ObjectList.GetHeadPosition(); pos; pos = CQV_PointerList::GetNext(pos)) {
    const RIRE_PageObject* object = static_cast<const RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    if (object->m_Left < box.left) box.left = object->m_Left;
    if (object->m_Right > box.right) box.right = object->m_Right;
    if (object->m_Bottom < box.bottom) box.bottom = object->m_Bottom;
    if (object->m_Top > box.top) box.top = object->m_Top;
  }
  return box;
}

// A page counts as isolated even with no Group entry, while a form starts from no flags. The
// result replaces the earlier flags, and m_pDict and m_HolderKind must be set beforehand.
void RIRE_ContentOwner::ReadGroupFlags() {
  m_Transparency = ReadFlags(m_pDict, m_HolderKind == 1 ? kTransparencyIsolated : 0);
}

// Inserts after position, or at the end if position is null. The list takes over the object; on a
// null result the object is already deleted and must not be used again.
CQV_ListPosition RIRE_ContentOwner::InsertObject(CQV_ListPosition position, RIRE_PageObject* object) {
  CQV_ListPosition node =
      position ? m_ObjectList.InsertAfter(position, object) : m_ObjectList.AddTail(object);
  // An object the list could not take would otherwise be lost.
  if (!node) delete object;
  return node;
}

// An index for which the list finds no node gives null.
RIRE_PageObject* RIRE_ContentOwner::GetObjectAt(int32_t index) const {
  CQV_ListPosition pos = m_ObjectList.FindIndex(index);
  return pos ? static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(pos)) : nullptr;
}

// Returns the object at position and moves position on. After the last object position is null,
// and a further call returns null, so a loop can start from GetFirstObjectPosition and stop there.
RIRE_PageObject* RIRE_ContentOwner::GetNextObject(CQV_ListPosition& position) const {
  if (!position) return nullptr;
  RIRE_PageObject* object = static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(position));
  position = CQV_PointerList::GetNext(position);
  return object;
}

// The object is reached through its node, so it is deleted before the node is removed. The
// position is invalid afterwards.
void RIRE_ContentOwner::RemoveObject(CQV_ListPosition position) {
  if (!position) return;
  delete static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(position));
  m_ObjectList.RemoveAt(position);
}

// Pages.

RIRE_Object* RIRE_Page::FindInheritedAttr(const CQV_ByteStringView& key) const {
  // The nearest dictionary wins: the page's own value first, then its Parent, and so on upwards.
  RIRE_Dictionary* dict = m_pDict;
  for (int32_t level = 0; dict && level < kMaxInheritLevels; ++level) {
    if (RIRE_Object* value = dict->GetResolvedItem(key)) return value;
    RIRE_Dictionary* parent = dict->GetDict("Parent");
    // Catches a parent chain that returns to the page or points to itself. A longer loop that
    // bypasses the page, such as A to B to C to B, is ended by the level limit.
    if (!parent || parent == m_pDict || parent == dict) return nullptr;
    dict = parent;
  }
  return nullptr;
}

RIRE_Page::~RIRE_Page() {
  DestroyRenderCache();
}

// The render module frees the cache it made; without a module the cache class does it directly.
// The pointer is cleared, so Load and the destructor can both call this.
void RIRE_Page::DestroyRenderCache() {
  if (!m_pRenderCache) return;
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  if (RIRE_RenderModuleDef* render = manager ? manager->GetRenderModule() : nullptr)
    render->DestroyPageCache(m_pRenderCache);
  else
    RIRE_PageImageCache::Destroy(m_pRenderCache);
  m_pRenderCache = nullptr;
}

void RIRE_Page::Load(RIRE_Document* document, RIRE_Dictionary* pageDict, int32_t) {
  // The page module's extension object belongs to a module this engine does not carry; the
  // flag asks for nothing more.
  m_pDocument = document;
  m_pDict = pageDict;
  // A page may be loaded again, so the cache of the previous load goes before a new one is made.
  DestroyRenderCache();
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  if (RIRE_RenderModuleDef* render = manager ? manager->GetRenderModule() : nullptr) {
    m_pRenderCache = render->MakePageCache(this);
    // The render module sees the page only as an opaque pointer; its cached images belong to
    // the page's document.
    if (m_pRenderCache) m_pRenderCache->m_pDocument = document;
  }
  // With no dictionary the page gets a 100 by 100 size and no resources, and a later parse ends at
  // once as done.
  if (!pageDict) {
    m_pPageResources = m_pResources = nullptr;
    m_PageWidth = m_PageHeight = 100;
    return;
  }
  RIRE_Object* resources = FindInheritedAttr("Resources");
  // For a page both pointers name the same dictionary, or null if no Resources entry is found.
  m_pResources = m_pPageResources = resources ? resources->GetDict() : nullptr;
  RIRE_Object* rotate = FindInheritedAttr("Rotate");
  // Reduced to quarter turns from 0 to 3: 450 gives 5 % 4 = 1, and -90 gives -1, which the next
  // line turns into 3. Angles between multiples of 90 are cut towards zero, so 45 counts as 0.
  int32_t rotation = rotate ? (rotate->GetInteger() / 90) % 4 : 0;
  if (rotation < 0) rotation += 4;
  m_Rotation = rotation;
  auto rectOf = [this](const char* key) {
    RIRE_Object* value = FindInheritedAttr(key);
    RIRE_Array* array = value ? value->AsArray() : nullptr;
    CQV_FloatRect rect = array ? array->GetRect() : CQV_FloatRect();
    // Normalized before the emptiness test, so a box written with swapped corners is not
    // discarded.
    rect.Normalize();
    return rect;
  };
  auto empty = [](const CQV_FloatRect& r) { return r.left >= r.right || r.bottom >= r.top; };
  CQV_FloatRect media = rectOf("MediaBox");
  // 612 by 792 units is US Letter at 72 units to the inch.
  if (empty(media)) media = CQV_FloatRect(0, 612, 0, 792);
  CQV_FloatRect crop = rectOf("CropBox");
  if (!empty(crop)) {
    // The visible box never reaches outside the media box.
    crop.Intersect(media);
    m_BBox = crop;
  } else {
    m_BBox = media;
  }
  CQV_FloatRect bleed = rectOf("BleedBox");
  // Falls back to the box chosen above; a bleed box that is given is not clipped.
  m_BleedBox = empty(bleed) ? m_BBox : bleed;
  const float width = m_BBox.right - m_BBox.left;
  const float height = m_BBox.top - m_BBox.bottom;
  // An odd number of quarter turns swaps the sides: a 612 by 792 box with rotation 1 becomes 792
  // wide and 612 high.
  m_PageWidth = rotation % 2 ? height : width;
  m_PageHeight = rotation % 2 ? width : height;
  const CQV_FloatRect& b = m_BBox;
  // Each matrix turns the box and shifts it so that its lower left corner lands on the origin.
  // With rotation 1 and a box from (0, 0) to (612, 792), (0, 0) goes to (0, 612) and (612, 792)
  // goes to (792, 0).
  switch (rotation) {
    case 0:
      m_PageMatrix = CQV_Matrix(1, 0, 0, 1, -b.left, -b.bottom);
      break;
    case 1:
      m_PageMatrix = CQV_Matrix(0, -1, 1, 0, -b.bottom, b.right);
      break;
    case 2:
      m_PageMatrix = CQV_Matrix(-1, 0, 0, -1, b.right, b.top);
      break;
    default:
      m_PageMatrix = CQV_Matrix(0, 1, -1, 0, b.top, -b.left);
      break;
  }
  ReadGroupFlags();
}

// Without a pause handler a single ContinueParse runs to the end. A page already parsed keeps its
// objects unless reparse is set.
void RIRE_Page::ParseContent(const RIRE_ParseSettings* options, int32_t reparse) {
  StartParse(options, reparse);
  ContinueParse(nullptr);
}

// Forms.

RIRE_FormContent::RIRE_FormContent(RIRE_Document* document, RIRE_Dictionary* pageResources, RIRE_Stream* form,
                                   RIRE_Dictionary* parentResources)
    : m_pParentResources(parentResources) {
  m_HolderKind = 2;
  m_pDocument = document;
  m_pPageResources = pageResources;
  m_pFormStream = form;
  m_pDict = form ? form->GetDict() : nullptr;
  RIRE_Dictionary* own = m_pDict ? m_pDict->GetDict("Resources") : nullptr;
  // The form's own resources come first, then those of the content that encloses it, then the
  // page's.
  m_pResources = own ? own : parentResources ? parentResources : pageResources;
  ReadGroupFlags();
}

// Hides the base StartParse, which is not virtual, so a form has to be started through this type.
// A non-null glyph receives its width and box when the parse ends.
void RIRE_FormContent::StartParse(const RIRE_ContentState* callerState, const CQV_Matrix* parentMatrix,
                                  RIRE_Type3Glyph* glyph, const RIRE_ParseSettings* options, int32_t level,
                                  int32_t reparse) {
  if (reparse) ClearObjects();
  if (m_ParseState == kParseStateParsing || m_ParseState == kParseStateParsed) return;
  RIRE_ProgressiveParser* parser = new RIRE_ProgressiveParser;
  if (!parser) return;
  delete m_pParser;
  m_pParser = parser;
  parser->Start(this, callerState, parentMatrix, glyph, options, level);
  m_ParseState = kParseStateParsing;
}

void RIRE_FormContent::ParseContent(const RIRE_ContentState* callerState, const CQV_Matrix* parentMatrix,
                                    RIRE_Type3Glyph* glyph, const RIRE_ParseSettings* options,
                                    int32_t level) {
  StartParse(callerState, parentMatrix, glyph, options, level, 0);
  ContinueParse(nullptr);
}

// The copy shares the document, resources and stream, and gets its own clones of the objects in
// the same order. An object that cannot be cloned is left out.
RIRE_FormContent* RIRE_FormContent::Clone() const {
  RIRE_FormContent* copy =
      new RIRE_FormContent(m_pDocument, m_pPageResources, m_pFormStream, m_pParentResources);
  if (!copy) return nullptr;
  for (CQV_ListPosition pos = m_ObjectList.GetHeadPosition(); pos; pos = CQV_PointerList::GetNext(pos)) {
    RIRE_PageObject* object = static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(pos))->Clone();
    if (object) copy->InsertObject(nullptr, object);
  }
  // Copied so that the clone of a parsed form is not parsed again, which would add its objects
  // twice.
  copy->m_ParseState = m_ParseState;
  return copy;
}

// The progressive driver.

RIRE_ProgressiveParser::~RIRE_ProgressiveParser() {
  Clear();
}

// Releases the reader and interpreter but leaves the status alone. Both pointers are nulled, so it
// may run repeatedly.
void RIRE_ProgressiveParser::Clear() {
  if (m_pReader) ReleaseFilteredStreamReader(m_pReader);
  m_pReader = nullptr;
  delete m_pInterpreter;
  m_pInterpreter = nullptr;
}

void RIRE_ProgressiveParser::Start(RIRE_Page* page, const RIRE_ParseSettings* options) {
  // A parser is good for one parse; a second Start is ignored.
  if (m_Status != kParserReady) return;
  if (!page || !page->m_pDocument || !page->m_pDict) {
    // Having nothing to parse counts as done, not as a failure.
    m_Status = kParserDone;
    return;
  }
  if (options) m_Options = *options;
  m_pHolder = page;
  RIRE_Object* contents = page->m_pDict->GetResolvedItem("Contents");
  if (contents && contents->GetType() == kPDFObjStream) {
    m_StreamCount = 1;
  } else if (contents && contents->GetType() == kPDFObjArray) {
    // Counts array entries of whatever type; Continue steps over those that are not streams.
    m_StreamCount = static_cast<RIRE_Array*>(contents)->GetCount();
  } else {
    m_Status = kParserDone;
    return;
  }
  m_pContents = contents;
  m_pInterpreter = new RIRE_ContentInterpreter;
  if (!m_pInterpreter || !m_pInterpreter->AllocBuffers(0)) {
    Clear();
    m_Status = kParserFailed;
    return;
  }
  m_pInterpreter->PrepareParse(page->m_pDocument, page->m_pPageResources, nullptr, nullptr, page,
                               page->m_pPageResources, &page->m_BBox, &m_Options, nullptr, 0);
  if (!m_pInterpreter->m_pCurStates) {
    Clear();
    m_Status = kParserFailed;
    return;
  }
  if (RIRE_ColorParams* colour = m_pInterpreter->m_pCurStates->m_ColorState.MakeWritable())
    colour->SetDefault();
  m_Status = kParserToBeContinued;
  // Stage 2 reads and interprets the streams; Continue moves on to stage 3 when they run out.
  m_Stage = 2;
  m_CurrentStream = 0;
}

void RIRE_ProgressiveParser::Start(RIRE_FormContent* form, const RIRE_ContentState* callerState,
                                   const CQV_Matrix* parentMatrix, RIRE_Type3Glyph* glyph,
                                   const RIRE_ParseSettings* options, int32_t level) {
  if (m_Status != kParserReady) return;
  if (!form || !form->m_pFormStream || !form->m_pDict) {
    m_Status = kParserDone;
    return;
  }
  if (options) m_Options = *options;
  m_pHolder = form;
  m_bForm = 1;
  m_pType3Glyph = glyph;
  m_pInterpreter = new RIRE_ContentInterpreter;
  // The order matters: PrepareForm runs only on an interpreter that exists and has its buffers.
  if (!m_pInterpreter || !m_pInterpreter->AllocBuffers(glyph ? 1 : 0) ||
      !m_pInterpreter->PrepareForm(form->m_pDocument, form->m_pPageResources, form->m_pResources,
                                   parentMatrix, form, form->m_pDict, nullptr, &m_Options, callerState, level,
                                   parentMatrix)) {
    Clear();
    m_Status = kParserFailed;
    return;
  }
  RIRE_ContentState* state = m_pInterpreter->m_pCurStates;
  // A transparency group is composited as one unit, so its content starts with normal blending, no
  // soft mask and full alpha. Keeping the caller's values would apply them to the contents as well
  // as to the group.
  if (form->m_Transparency & kTransparencyGroup) {
    if (RIRE_GeneralParams* general = state->m_GeneralState.MakeWritable()) {
      general->SetBlendMode("Normal");
      general->m_BlendType = 0;
      general->m_pSoftMask = nullptr;
      general->m_FillAlpha = general->m_StrokeAlpha = 1;
    }
  }
  m_pContents = form->m_pFormStream;
  m_StreamCount = 1;
  m_Status = kParserToBeContinued;
  m_Stage = 2;
}

// Null when the current array entry is not a stream.
RIRE_Stream* RIRE_ProgressiveParser::CurrentStream() const {
  if (!m_pContents) return nullptr;
  if (m_pContents->GetType() == kPDFObjStream) return static_cast<RIRE_Stream*>(m_pContents);
  return static_cast<RIRE_Array*>(m_pContents)->GetStream(m_CurrentStream);
}

// Copies the glyph's metrics out of the interpreter, so it must run before the interpreter is
// deleted. The values are scaled to thousandths: a width of 0.5 is stored as 500.
void RIRE_ProgressiveParser::FinishGlyph() {
  if (!m_pType3Glyph || !m_pInterpreter) return;
  const float* d = m_pInterpreter->m_Type3Data;
  m_pType3Glyph->m_bRanD = m_pInterpreter->m_bColored;
  m_pType3Glyph->m_Width = RoundAway(d[0] * 1000);
  m_pType3Glyph->m_Box.left = RoundAway(d[2] * 1000);
  m_pType3Glyph->m_Box.top = RoundAway(d[5] * 1000);
  m_pType3Glyph->m_Box.right = RoundAway(d[4] * 1000);
  m_pType3Glyph->m_Box.bottom = RoundAway(d[3] * 1000);
  m_pType3Glyph->m_bNeedsPageResources = m_pInterpreter->m_bResourceMissing;
}

// Each pass of the loop handles one block. Returning with the status still to be continued keeps
// the reader and interpreter state for the next call; any final status releases them at the end.
void RIRE_ProgressiveParser::Continue(IRIRE_PauseHandler* pause, int32_t objectLimit) {
  while (m_Status == kParserToBeContinued) {
    if (m_Stage == 2) {
      if (!m_pReader) {
        if (m_CurrentStream >= m_StreamCount) {
          FinishGlyph();
          delete m_pInterpreter;
          m_pInterpreter = nullptr;
          m_Stage = 3;
          continue;
        }
        RIRE_Stream* stream = CurrentStream();
        if (!stream) {
          ++m_CurrentStream;
          continue;
        }
        m_pReader = CreateStreamReader(stream, 0);
        if (!m_pReader) {
          m_Status = kParserFailed;
          break;
        }
      }
      uint8_t* block = m_pInterpreter->GetBlockBuffer();
      const uint32_t size = ReadFilteredBlock(m_pReader, block, kContentBlockSize);
      if (m_pReader->m_bReadFailed) {
        m_Status = kParserFailed;
        break;
      }
      m_pInterpreter->Parse(block, size, objectLimit);
      if (m_pInterpreter->m_bStop) {
        m_bStopped = 1;
        // A malformed operator left the rest of the content unread: never report that as done,
        // or whoever rewrites the page from its objects would drop the unread part.
        m_Status = m_pInterpreter->m_bStoppedByError ? kParserStopped : kParserDone;
        FinishGlyph();
        break;
      }
      // A block that is not full marks the end of the stream, so a stream that exactly fills its
      // blocks takes one more, empty read. The open token is closed here and cannot run on into
      // the next stream.
      if (size < kContentBlockSize) {
        m_pInterpreter->EndToken();
        ++m_CurrentStream;
        ReleaseFilteredStreamReader(m_pReader);
        m_pReader = nullptr;
        // A pause is possible only between two streams, not within one or after the last.
        if (m_CurrentStream < m_StreamCount && pause && pause->NeedToPauseNow()) return;
      }
      continue;
    }
    // Stage 3: the objects are the content as written; nothing is rewritten here.
    m_Status = kParserDone;
  }
  if (m_Status != kParserToBeContinued) Clear();
}

// Cutting a page's objects at an area: glyphs whose centre lies in it leave their text objects
// (clip text too), paths keep only what lies outside it, forms are cut in their own space (a
// form drawn elsewhere too is copied first) and anything that cannot be cut fails the area.
#include <cmath>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/font/cid_font.h"
#include "core/pdf/font/font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/array.h"
#include "core/runtime/map.h"
#include "core/runtime/memory_manager.h"
#include "redaction/clip_geometry.h"
#include "redaction/redaction.h"
#include "redaction/redaction_area.h"

namespace {

CQV_FloatRect MappedBox(const RIRE_PageObject* object, const CQV_Matrix& matrix) {
  CQV_FloatRect box(object->m_Left, object->m_Right, object->m_Bottom, object->m_Top);
  matrix.TransformRect(box);
  return box;
}

bool Meets(const CQV_FloatRect& a, const CQV_FloatRect& b) {
  return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

// Whether a path's box (area frame) overlaps the area by more than a touch.
bool PathOverlapsArea(const CQV_FloatRect& box, const CQV_FloatRect& area) {
  CQV_FloatRect meet(std::fmax(box.left, area.left), std::fmin(box.right, area.right),
                     std::fmax(box.bottom, area.bottom), std::fmin(box.top, area.top));
  if (meet.right < meet.left || meet.top < meet.bottom) return false;
  if (std::fabs(meet.top - meet.bottom) < 0.001f && std::fabs(meet.right - meet.left) < 0.001f) return false;
  if (box.right - box.left < 1.0f)
    return !(std::fabs(box.left - area.right) < 0.01f || std::fabs(box.right - area.left) < 0.01f);
  if (box.top - box.bottom < 1.0f)
    return !(std::fabs(box.top - area.bottom) < 0.01f || std::fabs(box.bottom - area.top) < 0.01f);
  return meet.right - meet.left >= 1.0f && meet.top - meet.bottom >= 1.0f;
}

bool IsVerticalText(const RIRE_TextObject* text) {
  const RIRE_TextParams* params = text->m_TextState.Get();
  const RIRE_Font* font = params ? params->m_pFont : nullptr;
  return font && font->GetFontType() == kFontTypeCID && font->IsVertical();
}

using TextList = CQV_TypedArray<RIRE_TextObject*>;

void DeleteTexts(TextList& texts) {
  for (int32_t i = 0; i < texts.GetSize(); ++i) delete texts[i];
  texts.RemoveAll();
}

// The runs of the text's glyphs whose centres lie outside the area, each a text object of its
// own placed where the run stood. -1 when memory runs out, 0 when no glyph lies in the area
// (nothing made), 1 when some did (pieces holds what is left, possibly nothing).
int32_t SplitText(const RIRE_TextObject* text, const CQV_Matrix& toFrame, const CQV_FloatRect& rect,
                  TextList& pieces, int32_t& removed, CQV_WideString& removedText) {
  const int32_t count = text->m_nChars;
  if (count <= 0) return 0;
  CQV_Matrix textMatrix;
  text->GetTextMatrix(textMatrix);
  CQV_Matrix full = textMatrix;
  full.Concat(toFrame);
  CQV_TypedArray<uint8_t> inside;
  if (!inside.SetSize(count)) return -1;
  int32_t glyph = -1, found = 0;
  for (int32_t i = 0; i < count; ++i) {
    inside[i] = 0;
    if (i > 0 && text->CodeAt(i) == kTextKerningMarker) continue;
    const CQV_FloatRect box = text->GetCharRect(++glyph);
    float x = (box.left + box.right) / 2, y = (box.bottom + box.top) / 2;
    full.TransformPoint(x, y);
    if (PointInRect(rect, x, y)) {
      inside[i] = 1;
      ++found;
    }
  }
  if (!found) return 0;
  // What the removed glyphs read, a space between runs: titles and metadata quoting it go too.
  const RIRE_TextParams* params = text->m_TextState.Get();
  RIRE_Font* font = params ? params->m_pFont : nullptr;
  for (int32_t i = 0; font && i < count; ++i) {
    if (inside[i])
      removedText += font->UnicodeFromCode(text->CodeAt(i));
    else if (i > 0 && inside[i - 1])
      removedText += static_cast<WCHAR>(u' ');
  }
  removedText += static_cast<WCHAR>(u' ');
  const bool vertical = IsVerticalText(text);
  auto isGlyph = [text](int32_t i) { return text->CodeAt(i) != kTextKerningMarker; };
  CQV_TypedArray<uint32_t> codes;
  CQV_TypedArray<float> positions;
  int32_t i = 0;
  while (i < count) {
    if (inside[i] || !isGlyph(i)) {
      ++i;
      continue;
    }
    const int32_t start = i;
    int32_t end = i + 1;  // one past the last glyph of the run
    for (int32_t k = i + 1; k < count && !inside[k]; ++k)
      if (isGlyph(k)) end = k + 1;
    i = end;
    codes.RemoveAll();
    positions.RemoveAll();
    for (int32_t k = start; k < end; ++k) {
      if (!codes.Add(text->CodeAt(k))) return -1;
      if (k > start && !positions.Add(text->m_pPositions[k - 1])) return -1;
    }
    RIRE_TextObject* piece = static_cast<RIRE_TextObject*>(text->Clone());
    if (!piece || !pieces.Add(piece)) {
      delete piece;
      return -1;
    }
    piece->m_ContentMark = text->m_ContentMark;
    // The run starts where its first glyph stood: its offset along the run, through the text
    // matrix, so a rotated or scaled run keeps its place.
    const float offset = start > 0 ? text->m_pPositions[start - 1] : 0;
    float x = vertical ? 0 : offset, y = vertical ? offset : 0;
    textMatrix.TransformPoint(x, y);
    piece->SetData(end - start, codes.GetData(), positions.GetSize() ? positions.GetData() : nullptr, x, y);
    if (piece->m_nChars != end - start) return -1;
  }
  removed += found;
  return 1;
}

struct ClipChange : public CQV_Object {
  RIRE_ClipPath m_Old;  // held so that the record's address stays its own during the walk
  RIRE_ClipPath m_New;
  int32_t m_bChanged = 0;
};

// The phase a piece of a dashed stroke begins with, start along its figure, within one period
// of the pattern.
float DashPhaseAt(const CQV_GraphStateData& graph, float start) {
  float period = 0;
  for (int32_t i = 0; i < graph.m_DashCount; ++i) period += std::fabs(graph.m_pDashArray[i]);
  if (graph.m_DashCount % 2) period *= 2;
  float phase = graph.m_DashPhase + start;
  if (period > 0 && std::isfinite(phase)) {
    phase = std::fmod(phase, period);
    if (phase < 0) phase += period;
  }
  return phase >= 0 ? phase : 0;
}

// Every figure of the cut stroke as a path object of its own, whose dash phase goes on where the
// figure begins along the stroke. False when memory runs out.
template <class Insert>
bool InsertDashedPieces(const CQV_PathData& stroke, const CQV_TypedArray<float>& starts,
                        const CQV_GraphStateData& graph, Insert& insert) {
  const CQV_PathPoint* points = stroke.GetPoints();
  const int32_t count = stroke.GetPointCount();
  int32_t figure = 0;
  for (int32_t begin = 0; begin < count; ++figure) {
    int32_t end = begin + 1;
    while (end < count && (points[end].m_Flag & kPathTypeMask) != kPathMoveTo) ++end;
    CQV_PathData piece;
    if (!piece.SetPointCount(end - begin)) return false;
    for (int32_t i = begin; i < end; ++i)
      piece.SetPoint(i - begin, points[i].m_PointX, points[i].m_PointY, points[i].m_Flag);
    const float start = figure < starts.GetSize() ? starts[figure] : 0;
    if (!insert(piece, 0, 1, DashPhaseAt(graph, start))) return false;
    begin = end;
  }
  return true;
}

class AreaCutter {
 public:
  AreaCutter(CRedaction* redaction, const CRedactionArea& area)
      : m_pRedaction(redaction), m_Area(area), m_Rect(area.m_Rect) {}

  // False when something in the area could not be removed.
  bool CutHolder(RIRE_ContentOwner* holder, const CQV_Matrix& toFrame, int32_t level, bool& changed);

 private:
  bool CutText(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_TextObject* text,
               const CQV_Matrix& toFrame, int32_t level, bool& changed);
  bool CutPath(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_PathObject* path,
               const CQV_Matrix& toFrame, bool& changed);
  bool CutImage(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_ImageObject* image,
                const CQV_Matrix& toFrame, bool& changed);
  bool CutForm(RIRE_FormObject* form, const CQV_Matrix& toFrame, int32_t level, bool& changed);
  bool CutClipTexts(RIRE_ContentOwner* holder, const CQV_Matrix& toFrame, int32_t level, bool& changed);
  bool Failure(int32_t reason) {
    m_pRedaction->Fail(reason);
    return false;
  }

  // The page (null) or the form stream whose marked content is being cut.
  void NoteRemoved(int32_t mcid, const CQV_WideString& text) {
    m_pRedaction->NoteRemovedMark(m_pMarkOwner, mcid);
    m_pRedaction->NoteRemovedText(text);
  }

  CRedaction* m_pRedaction;
  const CRedactionArea& m_Area;
  CQV_FloatRect m_Rect;
  void* m_pMarkOwner = nullptr;
};

bool AreaCutter::CutHolder(RIRE_ContentOwner* holder, const CQV_Matrix& toFrame, int32_t level,
                           bool& changed) {
  bool ok = true;
  // From the last object back: pieces go in behind the walk and are never visited again.
  for (CQV_ListPosition pos = holder->m_ObjectList.GetTailPosition(); pos;) {
    CQV_ListPosition previous = CQV_PointerList::GetPrev(pos);
    RIRE_PageObject* object = static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    if (object) {
      switch (object->m_Type) {
        case kPageObjectText:
          ok = CutText(holder, pos, static_cast<RIRE_TextObject*>(object), toFrame, level, changed) && ok;
          break;
        case kPageObjectPath:
          ok = CutPath(holder, pos, static_cast<RIRE_PathObject*>(object), toFrame, changed) && ok;
          break;
        case kPageObjectImage:
          ok = CutImage(holder, pos, static_cast<RIRE_ImageObject*>(object), toFrame, changed) && ok;
          break;
        case kPageObjectForm:
          ok = CutForm(static_cast<RIRE_FormObject*>(object), toFrame, level, changed) && ok;
          break;
        default:
          // A shading holds no text or outline of its own; the cover box paints over it.
          break;
      }
    }
    pos = previous;
  }
  return CutClipTexts(holder, toFrame, level, changed) && ok;
}

bool AreaCutter::CutText(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_TextObject* text,
                         const CQV_Matrix& toFrame, int32_t level, bool& changed) {
  if (!Meets(MappedBox(text, toFrame), m_Rect)) return true;
  TextList pieces;
  int32_t removed = 0;
  CQV_WideString removedText;
  const int32_t result = SplitText(text, toFrame, m_Rect, pieces, removed, removedText);
  if (result <= 0) {
    DeleteTexts(pieces);
    return result == 0 || Failure(kRedactionOutOfMemory);
  }
  CQV_ListPosition at = pos;
  for (int32_t i = 0; i < pieces.GetSize(); ++i) {
    at = holder->InsertObject(at, pieces[i]);
    pieces[i] = nullptr;
    if (!at) {
      DeleteTexts(pieces);
      holder->RemoveObject(pos);
      changed = true;
      return Failure(kRedactionOutOfMemory);
    }
  }
  (void)level;
  NoteRemoved(text->m_ContentMark.GetMCID(), removedText);
  holder->RemoveObject(pos);
  m_pRedaction->Report().m_Glyphs += removed;
  changed = true;
  return true;
}

bool AreaCutter::CutPath(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_PathObject* path,
                         const CQV_Matrix& toFrame, bool& changed) {
  const CQV_FloatRect box = MappedBox(path, toFrame);
  if (!path->m_Path || !PathOverlapsArea(box, m_Rect)) return true;
  CQV_Matrix full = path->m_Matrix;
  full.Concat(toFrame);
  CQV_PathData work;
  if (!work.Copy(*path->m_Path.Get())) return Failure(kRedactionOutOfMemory);
  work.Transform(&full);
  const bool invertible = full.a * full.d - full.b * full.c != 0;
  CQV_Matrix back;
  back.SetInverse(full);
  CQV_PathData stroke;
  CQV_PathData fills[4];
  int32_t fillCount = 0;
  // A dashed stroke is cut into pieces that each go on with the pattern where they begin.
  const CQV_GraphStateData* graph = path->m_GraphState.Get();
  const bool dashed = path->m_bStroke && graph && graph->m_DashCount > 0 && graph->m_pDashArray;
  CQV_TypedArray<float> dashStarts;
  if (invertible) {
    if (path->m_bStroke && !CutStroke(work, m_Rect, stroke, &back, dashed ? &dashStarts : nullptr))
      return Failure(kRedactionOutOfMemory);
    CQV_FloatRect bounds = work.GetBoundingBox();
    bounds.left -= 1;
    bounds.right += 1;
    bounds.bottom -= 1;
    bounds.top += 1;
    if (path->m_FillType && !CutFill(work, bounds, m_Rect, fills, fillCount))
      return Failure(kRedactionOutOfMemory);
  }
  // A path under a matrix without inverse draws at most a line, which the area covers: it goes.
  CQV_ListPosition at = pos;
  auto insert = [&](const CQV_PathData& points, int32_t fillType, int32_t stroked, float dashPhase) -> bool {
    RIRE_PathObject* piece = static_cast<RIRE_PathObject*>(path->Clone());
    if (!piece) return false;
    piece->m_ContentMark = path->m_ContentMark;
    CQV_PathData* data = piece->m_Path.MakeWritable();
    CQV_GraphStateData* pieceGraph = dashPhase >= 0 ? piece->m_GraphState.MakeWritable() : nullptr;
    if (!data || !data->Copy(points) || (dashPhase >= 0 && !pieceGraph)) {
      delete piece;
      return false;
    }
    if (pieceGraph) pieceGraph->m_DashPhase = dashPhase;
    data->Transform(&back);
    piece->m_FillType = fillType;
    piece->m_bStroke = stroked;
    piece->ComputeBounds();
    at = holder->InsertObject(at, piece);
    return at != nullptr;
  };
  bool ok = true;
  for (int32_t i = 0; i < fillCount && ok; ++i) ok = insert(fills[i], path->m_FillType, 0, -1);
  if (ok && stroke.GetPointCount() > 0 && !dashed) ok = insert(stroke, 0, 1, -1);
  if (ok && stroke.GetPointCount() > 0 && dashed) ok = InsertDashedPieces(stroke, dashStarts, *graph, insert);
  holder->RemoveObject(pos);
  ++m_pRedaction->Report().m_Paths;
  changed = true;
  return ok || Failure(kRedactionOutOfMemory);
}

bool AreaCutter::CutImage(RIRE_ContentOwner* holder, CQV_ListPosition pos, RIRE_ImageObject* image,
                          const CQV_Matrix& toFrame, bool& changed) {
  if (!Meets(MappedBox(image, toFrame), m_Rect)) return true;
  RIRE_Stream* stream = image->GetImage() ? image->GetImage()->GetStream() : nullptr;
  int32_t* uses = nullptr;
  if (m_pRedaction->CopiesSharedImages() && stream && stream->GetObjNum()) {
    uses = &m_pRedaction->FormUses(stream);
    if (*uses < 0) return Failure(kRedactionOutOfMemory);
  }
  const bool shared = uses && *uses > 1;
  const int32_t reason = RedactImageObject(m_pRedaction, holder, pos, image, toFrame, m_Area, shared ? 1 : 0);
  if (reason != kRedactionOk) return Failure(reason);
  ++m_pRedaction->Report().m_Images;
  if (shared) {
    // The new object is a new drawing of the holder, whose content must be written again.
    --*uses;
    ++m_pRedaction->Report().m_ImageCopies;
    changed = true;
  }
  return true;
}

// A numbered copy of a form's stream: same dictionary, no data (the generator writes it).
RIRE_Stream* CopyFormStream(RIRE_Document* document, RIRE_Stream* form) {
  RIRE_Dictionary* dict = form->GetDict();
  RIRE_Object* clone = dict ? dict->Clone() : nullptr;
  if (!clone) return nullptr;
  RIRE_Stream* copy = RIRE_Stream::Create(nullptr, 0, static_cast<RIRE_Dictionary*>(clone));
  if (!copy) {
    RIRE_Object::Release(clone);
    return nullptr;
  }
  if (!document->AddNumberedObject(copy)) {
    copy->Destroy();
    return nullptr;
  }
  return copy;
}

bool AreaCutter::CutForm(RIRE_FormObject* form, const CQV_Matrix& toFrame, int32_t level, bool& changed) {
  RIRE_FormContent* content = form->m_pForm;
  if (!content || !Meets(MappedBox(form, toFrame), m_Rect)) return true;
  if (level >= kMaxContentLevel) return Failure(kRedactionUnparsablePage);
  if (content->GetParseState() == kParseStateNone)
    content->ParseContent(nullptr, nullptr, nullptr, nullptr, level);
  if (content->GetParseState() != kParseStateParsed) return Failure(kRedactionUnparsablePage);
  CQV_Matrix inner = form->m_Matrix;
  inner.Concat(toFrame);
  bool inside = false;
  // Marked content of a form belongs to its stream (Stm), not to the page.
  void* owner = m_pMarkOwner;
  m_pMarkOwner = content->m_pFormStream;
  const bool ok = CutHolder(content, inner, level + 1, inside);
  m_pMarkOwner = owner;
  if (!inside) return ok;
  RIRE_Stream* stream = content->m_pFormStream;
  int32_t& uses = m_pRedaction->FormUses(stream);
  if (uses < 0) return Failure(kRedactionOutOfMemory);
  if (uses > 1) {
    // Drawn elsewhere too: this drawing gets a copy, the others keep the form as it was.
    RIRE_Stream* copy = CopyFormStream(m_pRedaction->GetDocument(), stream);
    if (!copy) return Failure(kRedactionOutOfMemory);
    --uses;
    m_pRedaction->FormUses(copy) = 1;
    content->m_pFormStream = copy;
    content->m_pDict = copy->GetDict();
    ++m_pRedaction->Report().m_FormCopies;
  }
  RIRE_ContentStreamWriter writer(content);
  if (!writer.Start(nullptr) || writer.Continue(nullptr) != kGenerateDone)
    return Failure(kRedactionWriteFailed);
  form->ComputeBounds();
  ++m_pRedaction->Report().m_Forms;
  changed = true;
  return ok;
}

bool AreaCutter::CutClipTexts(RIRE_ContentOwner* holder, const CQV_Matrix& toFrame, int32_t level,
                              bool& changed) {
  (void)level;
  CQV_PtrMap records(10);
  bool ok = true;
  for (CQV_ListPosition pos = holder->m_ObjectList.GetHeadPosition(); pos && ok;
       pos = CQV_PointerList::GetNext(pos)) {
    RIRE_PageObject* object = static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    const RIRE_ClipRecord* record = object ? object->m_ClipPath.Get() : nullptr;
    if (!record || record->m_TextCount == 0) continue;
    void* known = nullptr;
    if (records.Find(const_cast<RIRE_ClipRecord*>(record), known)) {
      ClipChange* change = static_cast<ClipChange*>(known);
      if (change->m_bChanged) object->m_ClipPath = change->m_New;
      continue;
    }
    ClipChange* change = new ClipChange;
    void** slot = change ? records.ValueSlot(const_cast<RIRE_ClipRecord*>(record)) : nullptr;
    if (!slot) {
      delete change;
      ok = Failure(kRedactionOutOfMemory);
      break;
    }
    *slot = change;
    change->m_Old = object->m_ClipPath;
    TextList texts;
    bool runHasGlyphs = false, runHasTexts = false, emptied = false;
    int32_t removed = 0;
    for (int32_t i = 0; i < record->m_TextCount && ok; ++i) {
      const RIRE_TextObject* text = record->m_pTexts[i];
      if (!text) {
        emptied = emptied || (runHasTexts && !runHasGlyphs);
        runHasTexts = runHasGlyphs = false;
        if (!texts.Add(nullptr)) ok = Failure(kRedactionOutOfMemory);
        continue;
      }
      runHasTexts = true;
      TextList pieces;
      CQV_WideString removedText;
      const int32_t result = SplitText(text, toFrame, m_Rect, pieces, removed, removedText);
      if (result < 0) {
        DeleteTexts(pieces);
        ok = Failure(kRedactionOutOfMemory);
        break;
      }
      if (result == 0) {
        RIRE_TextObject* same = static_cast<RIRE_TextObject*>(text->Clone());
        if (same) same->m_ContentMark = text->m_ContentMark;
        if (!same || !pieces.Add(same)) {
          delete same;
          ok = Failure(kRedactionOutOfMemory);
          break;
        }
      } else {
        change->m_bChanged = 1;
        NoteRemoved(text->m_ContentMark.GetMCID(), removedText);
      }
      for (int32_t k = 0; k < pieces.GetSize(); ++k) {
        if (!texts.Add(pieces[k])) {
          for (int32_t r = k; r < pieces.GetSize(); ++r) delete pieces[r];
          ok = Failure(kRedactionOutOfMemory);
          break;
        }
        runHasGlyphs = true;
      }
    }
    emptied = emptied || (runHasTexts && !runHasGlyphs);
    if (!ok || !change->m_bChanged) {
      DeleteTexts(texts);
      change->m_bChanged = 0;
      continue;
    }
    change->m_New = object->m_ClipPath;
    RIRE_ClipRecord* writable = change->m_New.MakeWritable();
    RIRE_TextObject** array = nullptr;
    if (writable && !emptied && texts.GetSize() > 0) {
      array = static_cast<RIRE_TextObject**>(CoreMemAlloc(
          sizeof(RIRE_TextObject*) * static_cast<uint64_t>(texts.GetSize()), kCoreMemQuietFailure));
    }
    if (!writable || (!emptied && !array)) {
      DeleteTexts(texts);
      change->m_bChanged = 0;
      ok = Failure(kRedactionOutOfMemory);
      break;
    }
    for (int32_t i = 0; i < writable->m_TextCount; ++i) delete writable->m_pTexts[i];
    CoreMemFree(writable->m_pTexts);
    writable->m_pTexts = nullptr;
    writable->m_TextCount = 0;
    if (emptied) {
      // A text clip left without glyphs would clip nothing in some readers and so show what it
      // hid; an empty clip path hides it everywhere.
      DeleteTexts(texts);
      writable->AppendPath(RIRE_PathHandle(), kClipWinding);
    } else {
      for (int32_t i = 0; i < texts.GetSize(); ++i) array[i] = texts[i];
      writable->m_pTexts = array;
      writable->m_TextCount = texts.GetSize();
    }
    m_pRedaction->Report().m_Glyphs += removed;
    object->m_ClipPath = change->m_New;
    changed = true;
  }
  for (void* position = records.FirstPosition(); position;) {
    void* key = nullptr;
    void* value = nullptr;
    records.NextEntry(position, key, value);
    delete static_cast<ClipChange*>(value);
  }
  return ok;
}

}  // namespace

bool RedactPageArea(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area) {
  if (!redaction || !page) return false;
  AreaCutter cutter(redaction, area);
  bool changed = false;
  return cutter.CutHolder(page, area.m_Frame, 0, changed);
}

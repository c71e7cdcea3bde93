/*
 * Removes page content lying under filled paths of a set colour and puts cover boxes there. Apply
 * first collects areas, from marks of that colour or from those matched to named figures of the
 * structure tree, and holds the loaded pages in m_PageOrder with an area list per page in
 * m_PageAreas. RedactPages then works through those pages area by area and regenerates each page's
 * content once. NoteRemovedMark, NoteRemovedText and ForgetWhenUnused gather what was lost in
 * shared member sets. After the last page these sets drive the cleaning of unused objects,
 * structure texts, outline titles and metadata, so the order of steps matters.
 */
#include "redaction/redaction.h"

#include <cmath>

#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/structure_tree.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/utf8_codec.h"
#include "redaction/redaction_area.h"

using AreaList = CQV_TypedArray<CRedactionArea*>;

// Shape names.

CRedactionShapeNames::~CRedactionShapeNames() {
  Clear();
}

// The entries own their name strings and m_Pages holds plain pointers, so both levels are deleted
// by hand before the list is emptied.
void CRedactionShapeNames::Clear() {
  for (int32_t i = 0; i < m_Pages.GetSize(); ++i) {
    Entry* entry = m_Pages[i];
    for (int32_t k = 0; k < entry->m_Names.GetSize(); ++k) delete entry->m_Names[k];
    delete entry;
  }
  m_Pages.RemoveAll();
}

int32_t CRedactionShapeNames::FindPage(uint32_t page) const {
  for (int32_t i = 0; i < m_Pages.GetSize(); ++i)
    if (m_Pages[i]->m_Page == page) return i;
  return -1;
}

// The index must come from FindPage or lie within the page count, since it is not checked here.
// The comparison is exact, so a name differing by one byte is another name.
bool CRedactionShapeNames::HasName(int32_t index, const CQV_ByteStringView& name) const {
  const Entry* entry = m_Pages[index];
  for (int32_t k = 0; k < entry->m_Names.GetSize(); ++k)
    if (*entry->m_Names[k] == name) return true;
  return false;
}

// Returns true when the name is in the list afterwards, whether it was added now or already there.
// False means that memory ran out.
bool CRedactionShapeNames::AddName(uint32_t page, const CQV_ByteString& name) {
  int32_t index = FindPage(page);
  if (index < 0) {
    Entry* entry = new Entry;
    if (!entry) return false;
    entry->m_Page = page;
    // Entries stay sorted by page number. With pages 2 and 5 present, page 4 stops at index 1 and
    // goes between them. The index then serves the name lookup below as if FindPage had returned
    // it.
    index = 0;
    while (index < m_Pages.GetSize() && m_Pages[index]->m_Page < page) ++index;
    if (!m_Pages.InsertAt(index, entry)) {
      delete entry;
      return false;
    }
  }
  if (HasName(index, name.AsView())) return true;
  CQV_ByteString* copy = new CQV_ByteString(name);
  if (!copy || !m_Pages[index]->m_Names.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

// Marks and their areas.

bool IsRedactionMark(const RIRE_PageObject* object, uint32_t color) {
  // A mark is recognised by type and fill colour alone. A path without a colour state, or with a
  // fill that has no RGB value, is not a mark.
  if (!object || object->m_Type != kPageObjectPath || !object->m_ColorState) return false;
  int32_t r = 0, g = 0, b = 0;
  if (!object->m_ColorState->m_FillColor.GetRGB(r, g, b)) return false;
  // Red sits in the lowest byte, then green, then blue: r 1, g 2, b 3 gives 1 + 512 + 196608 =
  // 197121. The colour to compare with must be packed in the same order.
  return (static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16) == color;
}

// Fills the area with the mark's outline, a rectangle, a frame matrix and an angle. For an upright
// rectangle the frame is the identity and m_Rect is in page space. For other shapes m_Rect is in
// the turned space that m_Frame leads to, so m_Rect and m_Frame must be used together. False means
// the mark gives no area or memory ran out.
bool AreaFromMark(const RIRE_PathObject* mark, CRedactionArea& area) {
  const CQV_PathData* path = mark->m_Path.Get();
  if (!path || path->GetPointCount() < 2) return false;
  CQV_FloatRect box = path->GetBoundingBox();
  mark->m_Matrix.TransformRect(box);
  const RIRE_ClipRecord* clip = mark->m_ClipPath.Get();
  const bool clipped = clip && clip->m_PathCount > 0;
  if (clipped) box.Intersect(mark->m_ClipPath.ComputeClipBox());
  // Written as a negated test so that an empty box, for example one fully clipped away, is
  // refused, and so is a box with a NaN edge, for which both comparisons are false.
  if (!(box.left < box.right && box.bottom < box.top)) return false;
  if (!area.m_Outline.Copy(*path)) return false;
  area.m_Outline.Transform(&mark->m_Matrix);
  CQV_FloatRect rect;
  // The test takes the mark's matrix into account, so a rectangle that the matrix tilts goes on to
  // the turned case below. The box is used rather than rect because it has already been cut by the
  // clip.
  if (path->IsRect(&mark->m_Matrix, &rect)) {
    CQV_PathPoint* points = area.m_Outline.GetWritablePoints();
    // Pulls the corners onto the clipped box so that the outline and m_Rect agree. A mark from x
    // 10 to 100 under a clip that ends at 60 gets its right corners at 60.
    for (int32_t i = 0; i < area.m_Outline.GetPointCount(); ++i) {
      points[i].m_PointX = std::fmin(std::fmax(points[i].m_PointX, box.left), box.right);
      points[i].m_PointY = std::fmin(std::fmax(points[i].m_PointY, box.bottom), box.top);
    }
    area.m_Rect = box;
    area.m_Frame = CQV_Matrix();
    area.m_Angle = 0;
    return true;
  }
  // The first segment of the path gives the tilt. Its two points exist because shorter paths were
  // turned away above, and they need the matrix since they come from the untransformed path.
  const CQV_PathPoint* points = path->GetPoints();
  float x0 = points[0].m_PointX, y0 = points[0].m_PointY, x1 = points[1].m_PointX, y1 = points[1].m_PointY;
  mark->m_Matrix.TransformPoint(x0, y0);
  mark->m_Matrix.TransformPoint(x1, y1);
  // Makes the segment run left to right, which keeps the angle between -90 and 90 degrees
  // whichever way the path was drawn.
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  const float cx = (box.left + box.right) / 2, cy = (box.bottom + box.top) / 2;
  // The clip box is in page space, so the clamping has to happen before the outline is turned by
  // the frame below.
  if (clipped) {
    CQV_PathPoint* outline = area.m_Outline.GetWritablePoints();
    for (int32_t i = 0; i < area.m_Outline.GetPointCount(); ++i) {
      outline[i].m_PointX = std::fmin(std::fmax(outline[i].m_PointX, box.left), box.right);
      outline[i].m_PointY = std::fmin(std::fmax(outline[i].m_PointY, box.bottom), box.top);
    }
  }
  // The angle that turns the first segment level. A segment from (0,0) to (10,10) gives theta of
  // -45 degrees, and m_Angle keeps the opposite, 45 degrees, which is the tilt of the mark on the
  // page.
  const float theta = std::atan2(-(y1 - y0), x1 - x0);
  const float cosine = std::cos(theta), sine = std::sin(theta);
  // Moves the centre of the box to the origin, turns by theta and moves back, so the mark turns
  // about its own centre. Changing the order of the three matrices would shift the area away from
  // the mark.
  CQV_Matrix frame(1, 0, 0, 1, -cx, -cy);
  frame.Concat(CQV_Matrix(cosine, sine, -sine, cosine, 0, 0));
  frame.Concat(CQV_Matrix(1, 0, 0, 1, cx, cy));
  area.m_Outline.Transform(&frame);
  const CQV_FloatRect turned = area.m_Outline.GetBoundingBox();
  // One unit is added on each side: a turned outline from 100 to 200 becomes 99 to 201.
  area.m_Rect = CQV_FloatRect(turned.left - 1, turned.right + 1, turned.bottom - 1, turned.top + 1);
  area.m_Frame = frame;
  area.m_Angle = -theta;
  return true;
}

// The redaction.

IRedaction* CreateRedaction() {
  return new CRedaction;
}

CRedaction::CRedaction() : m_PageAreas(10), m_FormUses(10) {
  m_PageAreas.SetBucketCount(10000, false);
}

CRedaction::~CRedaction() {
  FreePages();
}

// The object must have come from new, as CreateRedaction makes it, and the pointer is dead after
// this call.
void CRedaction::Release() {
  delete this;
}

// Drops everything a run has gathered: the pages, their areas, the use counts and the notes of
// removed content. The pages are the keys of m_PageAreas and are owned through it, while
// m_PageOrder only points to them. The shape names stay, as they are input to the next run.
void CRedaction::FreePages() {
  for (void* position = m_PageAreas.FirstPosition(); position;) {
    void* key = nullptr;
    void* value = nullptr;
    m_PageAreas.NextEntry(position, key, value);
    AreaList* list = static_cast<AreaList*>(value);
    for (int32_t i = 0; list && i < list->GetSize(); ++i) delete (*list)[i];
    delete list;
    delete static_cast<RIRE_Page*>(key);
  }
  m_PageAreas.Clear();
  m_PageOrder.RemoveAll();
  m_FormUses.Clear();
  // Zero means not counted yet, so the next FormUses call counts afresh.
  m_bFormUsesCounted = 0;
  m_RemovedMarks.Clear();
  m_RemovedMcids.Clear();
  for (int32_t i = 0; i < m_RemovedWords.GetSize(); ++i) delete m_RemovedWords[i];
  m_RemovedWords.RemoveAll();
  m_RemovedWordSet.Clear();
  m_RemovedWordLengths.RemoveAll();
  m_MaybeUnused.RemoveAll();
}

// Adds to the names already held. A page that has names from an earlier call is skipped whole, so
// its lists are not merged.
void CRedaction::SetShapeNames(const CRedactionShapeNames& names) {
  for (int32_t i = 0; i < names.CountPages(); ++i) {
    const uint32_t page = names.PageAt(i);
    // The first names given for a page stay.
    if (m_ShapeNames.FindPage(page) >= 0) continue;
    for (int32_t k = 0; k < names.CountNames(i); ++k)
      if (!m_ShapeNames.AddName(page, names.NameAt(i, k))) Fail(kRedactionOutOfMemory);
  }
}

namespace {

// The bytes of an owner and a marked-content id, as a set key.
struct MarkKey {
  const void* m_pOwner;
  int32_t m_Mcid;
  // Keys are compared as raw bytes, and this field fills the space after the id where pointers are
  // eight bytes wide.
  int32_t m_Zero = 0;  // no padding of unknown value in the key
};

// The view points into the key itself, so the key has to outlive the use of the view. The same
// holds for the two overloads below.
CQV_ByteStringView KeyBytes(const MarkKey& key) {
  return CQV_ByteStringView(reinterpret_cast<const uint8_t*>(&key), static_cast<int32_t>(sizeof(key)));
}

CQV_ByteStringView KeyBytes(const int32_t& mcid) {
  return CQV_ByteStringView(reinterpret_cast<const uint8_t*>(&mcid), static_cast<int32_t>(sizeof(mcid)));
}

CQV_ByteStringView KeyBytes(const WCHAR* units, int32_t length) {
  return CQV_ByteStringView(reinterpret_cast<const uint8_t*>(units),
                            length * static_cast<int32_t>(sizeof(WCHAR)));
}

// Enters the key; false when memory runs out. known tells whether it was there already.
bool AddToSet(CQV_ByteStringMap& set, const CQV_ByteStringView& key, bool& known) {
  void** slot = set.ValueSlot(key);
  if (!slot) return false;
  // A new slot holds null. The slot's own address is then stored merely as a value that is not
  // null; nothing reads it back as a pointer.
  known = *slot != nullptr;
  *slot = slot;
  return true;
}

bool InSet(const CQV_ByteStringMap& set, const CQV_ByteStringView& key) {
  void* value = nullptr;
  return set.Find(key, value);
}

}  // namespace

// Enters the id twice, once with its owner and once alone. The pair answers references that name a
// page or stream, the bare id those that name neither. A null owner stands for the page being
// redacted, and a negative id means that the content was not marked.
void CRedaction::NoteRemovedMark(void* owner, int32_t mcid) {
  if (!owner && m_pCurrentPage) owner = m_pCurrentPage->m_pDict;
  if (mcid < 0 || !owner) return;
  const MarkKey key = {owner, mcid};
  bool known = false;
  if (!AddToSet(m_RemovedMarks, KeyBytes(key), known) || !AddToSet(m_RemovedMcids, KeyBytes(mcid), known))
    Fail(kRedactionOutOfMemory);
}

bool CRedaction::MarkWasRemoved(const void* owner, int32_t mcid) const {
  // Without an owner an id matches if it was removed anywhere. If id 5 was lost on one page, a
  // reference to 5 that names another page does not match, but one naming no page does.
  if (!owner) return InSet(m_RemovedMcids, KeyBytes(mcid));
  const MarkKey key = {owner, mcid};
  return InSet(m_RemovedMarks, KeyBytes(key));
}

// Splits the text at spaces and zero units and keeps each distinct word of three units or more.
// From "of total sum" the words "total" and "sum" are kept and "of" is passed over. Besides the
// words it records which lengths occur, for the search in QuotesRemovedText.
void CRedaction::NoteRemovedText(const CQV_WideString& text) {
  // Shorter words would match in almost any title; they are too little to quote.
  constexpr int32_t kShortestQuotedWord = 3;
  const int32_t length = text.GetLength();
  const WCHAR* units = text.c_str();
  for (int32_t start = 0; start < length;) {
    while (start < length && (units[start] == u' ' || units[start] == 0)) ++start;
    int32_t end = start;
    while (end < length && units[end] != u' ' && units[end] != 0) ++end;
    const int32_t size = end - start;
    // Starts as true so that a word too short to enter the set also skips the copying below.
    bool known = true;
    if (size >= kShortestQuotedWord && !AddToSet(m_RemovedWordSet, KeyBytes(units + start, size), known))
      return Fail(kRedactionOutOfMemory);
    if (!known) {
      CQV_WideString* copy = new CQV_WideString(text.Mid(start, size));
      bool lengthKnown = false;
      for (int32_t i = 0; i < m_RemovedWordLengths.GetSize() && !lengthKnown; ++i)
        lengthKnown = m_RemovedWordLengths[i] == size;
      if (!copy || !m_RemovedWords.Add(copy) || (!lengthKnown && !m_RemovedWordLengths.Add(size))) {
        delete copy;
        return Fail(kRedactionOutOfMemory);
      }
    }
    start = end;
  }
}

// Slides a window of each recorded length over the text and looks it up in the set, so the cost
// grows with the number of lengths and not of words. Matching is exact in case and ignores word
// limits: the removed word "sum" is also found in "summary".
bool CRedaction::QuotesRemovedText(const CQV_WideString& text) const {
  const WCHAR* units = text.c_str();
  for (int32_t i = 0; i < m_RemovedWordLengths.GetSize(); ++i) {
    const int32_t size = m_RemovedWordLengths[i];
    for (int32_t start = 0; start + size <= text.GetLength(); ++start)
      if (InSet(m_RemovedWordSet, KeyBytes(units + start, size))) return true;
  }
  return false;
}

// Elements whose marked content lost glyphs lose the texts that restate it (ActualText, Alt,
// E), which would otherwise still read what the page no longer shows.
void CRedaction::CleanElement(RIRE_StructElement* element, int32_t level) {
  // Bounds the recursion, so a tree that loops back on itself still ends.
  if (level > 256) return;
  const int32_t kids = element->CountKids();
  bool touched = false;
  for (int32_t i = 0; i < kids; ++i) {
    RIRE_StructTreeEntity* kid = element->GetKid(i);
    if (!kid) continue;
    if (RIRE_StructElement* child = kid->AsStructElement()) {
      CleanElement(child, level + 1);
      continue;
    }
    RIRE_MarkContentReference* content = kid->AsMarkContentReference();
    if (!content) continue;
    // Content of a form XObject (Stm) is told by its stream, not by the page; a reference that
    // names no page may be on any.
    RIRE_Dictionary* reference = content->GetDict();
    RIRE_Object* stream = reference ? reference->GetResolvedItem("Stm") : nullptr;
    const void* owner = stream ? static_cast<const void*>(stream) : content->GetPage();
    if (MarkWasRemoved(owner, content->GetMCID())) touched = true;
  }
  RIRE_Dictionary* dict = element->GetDict();
  if (!touched || !dict) return;
  const char* keys[3] = {"ActualText", "Alt", "E"};
  bool any = false;
  for (const char* key : keys) {
    if (!dict->HasKey(key)) continue;
    dict->RemoveAt(key);
    any = true;
  }
  // Counts elements, not texts: an element that loses both Alt and E adds one.
  if (any) ++m_Report.m_StructureTexts;
}

namespace {

// Takes a leaf item out of its parent's list and out of the file; the open counts above it drop
// by one up to the first closed item. False (nothing changed) when a neighbour is no numbered
// object that could be linked to.
bool UnlinkOutlineItem(RIRE_Document* document, RIRE_Dictionary* item) {
  RIRE_Dictionary* parent = item->GetDict("Parent");
  RIRE_Dictionary* prev = item->GetDict("Prev");
  RIRE_Dictionary* next = item->GetDict("Next");
  if (!parent || !item->GetObjNum() || (prev && !prev->GetObjNum()) || (next && !next->GetObjNum()))
    return false;
  auto link = [document](RIRE_Dictionary* dict, const char* key, RIRE_Dictionary* target) {
    if (target)
      dict->SetReference(key, document, target->GetObjNum());
    else
      dict->RemoveAt(key);
  };
  // Closes the gap in the list. Without a left neighbour the parent's First takes over, without a
  // right one its Last. For an only child both targets are null, so First and Last are removed
  // from the parent.
  link(prev ? prev : parent, prev ? "Next" : "First", next);
  link(next ? next : parent, next ? "Prev" : "Last", prev);
  // A positive Count belongs to an open item, a negative one to a closed item. With a parent at 2
  // and a grandparent at 5 the counts become 1 and 4. A closed parent at -3 becomes -2 and the
  // walk ends there, because items above it did not count what it hides. A count that would reach
  // zero is removed.
  for (RIRE_Dictionary* above = parent; above; above = above->GetDict("Parent")) {
    const int32_t count = above->GetInteger("Count", 0);
    if (count == 0) break;
    if (count == 1 || count == -1)
      above->RemoveAt("Count");
    else
      above->SetInteger("Count", count > 0 ? count - 1 : count + 1);
    if (count < 0) break;
  }
  ForgetIndirectObject(document, item->GetObjNum());
  return true;
}

}  // namespace

// Titles are checked against the words of the whole run, so this belongs after the last page has
// been redacted.
void CRedaction::CleanOutlines() {
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  RIRE_Dictionary* outlines = catalog ? catalog->GetDict("Outlines") : nullptr;
  if (!outlines || m_RemovedWords.GetSize() == 0) return;
  // Depth first over First and Next; a bound on the items keeps a looped list finite.
  constexpr int32_t kMostItems = 1 << 20;
  CQV_TypedArray<RIRE_Dictionary*> pending;
  if (!pending.Add(outlines->GetDict("First"))) return Fail(kRedactionOutOfMemory);
  for (int32_t seen = 0; pending.GetSize() > 0 && seen < kMostItems; ++seen) {
    RIRE_Dictionary* item = pending[pending.GetSize() - 1];
    pending.RemoveAt(pending.GetSize() - 1);
    if (!item) continue;
    // Both links are read before the title is looked at, because the item may be taken out of the
    // file below. First is pushed last and so popped first, which visits an item's kids before its
    // next sibling.
    if (!pending.Add(item->GetDict("Next")) || !pending.Add(item->GetDict("First")))
      return Fail(kRedactionOutOfMemory);
    RIRE_Object* title = item->GetResolvedItem("Title");
    if (!title || !QuotesRemovedText(title->GetWideText())) continue;
    ++m_Report.m_OutlineTitles;
    // A leaf goes; an item with kids keeps its place for them but no longer reads what the
    // page lost.
    if (item->GetDict("First") || !UnlinkOutlineItem(m_pDocument, item)) item->SetString("Title", "");
  }
}

namespace {

// Clears every occurrence of the word in the XMP's texts and attribute values, never in the
// markup itself; the count cleared.
int32_t ClearInXml(CQV_ByteString& xml, const CQV_ByteString& word) {
  int32_t cleared = 0;
  for (int32_t at = xml.Find(word.AsView()); at >= 0; at = xml.Find(word.AsView(), at + 1)) {
    // Reads from the start of the text up to the hit to learn whether it lies inside a tag, and
    // there inside a quoted value. Quotes count only within a tag, so an apostrophe in running
    // text opens nothing, and a closing bracket within a quoted value does not end the tag.
    bool inTag = false, inQuote = false;
    char quote = 0;
    for (int32_t i = 0; i < at; ++i) {
      const char c = xml[i];
      if (inQuote) {
        if (c == quote) inQuote = false;
      } else if (inTag && (c == '"' || c == '\'')) {
        inQuote = true;
        quote = c;
      } else if (c == '<') {
        inTag = true;
      } else if (c == '>') {
        inTag = false;
      }
    }
    // The hit is part of an element or attribute name. Blanking it would break the XML, so the
    // search moves on.
    if (inTag && !inQuote) continue;
    // The word is replaced by as many spaces as it has bytes. The length and the later positions
    // do not change, so the search can go on from the next byte.
    CQV_ByteString blanked = xml.Left(at);
    for (int32_t i = 0; i < word.GetLength(); ++i) blanked += ' ';
    blanked += xml.Mid(at + word.GetLength());
    xml = blanked;
    ++cleared;
  }
  return cleared;
}

}  // namespace

// Treats two places differently: an entry of the Info dictionary is dropped whole when its text
// holds a removed word, while in the XMP stream just the words are blanked. Without removed words
// neither is touched.
void CRedaction::CleanMetadata() {
  if (m_RemovedWords.GetSize() == 0) return;
  if (RIRE_Dictionary* info = m_pDocument->GetInfo()) {
    // The keys are gathered first and removed after the walk, so the dictionary does not change
    // while a position in it is in use.
    CQV_TypedArray<CQV_ByteString*> drop;
    CQV_ByteString key;
    for (void* position = info->GetFirstPosition(); position;) {
      RIRE_Object* value = info->GetNextEntry(position, key);
      RIRE_Object* resolved = value ? value->Resolve() : nullptr;
      if (!resolved || resolved->GetType() != kPDFObjString || !QuotesRemovedText(resolved->GetWideText()))
        continue;
      CQV_ByteString* copy = new CQV_ByteString(key);
      if (!copy || !drop.Add(copy)) {
        delete copy;
        Fail(kRedactionOutOfMemory);
        break;
      }
    }
    for (int32_t i = 0; i < drop.GetSize(); ++i) {
      info->RemoveAt(drop[i]->AsView());
      delete drop[i];
      ++m_Report.m_MetadataTexts;
    }
  }
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  RIRE_Object* metadata = catalog ? catalog->GetResolvedItem("Metadata") : nullptr;
  if (!metadata || metadata->GetType() != kPDFObjStream) return;
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(metadata);
  RIRE_StreamLoader loader;
  if (!loader.Load(stream, 0)) return;
  CQV_ByteString xml(CQV_ByteStringView(loader.GetData(), static_cast<int32_t>(loader.GetSize())));
  // The stream is searched as UTF-8 bytes, so each removed word is encoded the same way first.
  int32_t cleared = 0;
  for (int32_t i = 0; i < m_RemovedWords.GetSize(); ++i)
    cleared += ClearInXml(xml, UTF8EncodeText(m_RemovedWords[i]->c_str(), m_RemovedWords[i]->GetLength()));
  // The stream is replaced only when something was cleared, otherwise it keeps its data as it was.
  if (!cleared) return;
  if (!stream->SetMemoryData(reinterpret_cast<uint8_t*>(const_cast<char*>(xml.c_str())),
                             static_cast<uint64_t>(xml.GetLength()), 0, 0))
    return Fail(kRedactionOutOfMemory);
  m_Report.m_MetadataTexts += cleared;
}

// Records a candidate for removal; the decision falls in ForgetUnusedObjects. Number zero stands
// for an object without a number of its own and is ignored. The same number may be added more than
// once.
void CRedaction::ForgetWhenUnused(uint32_t number) {
  if (number && !m_MaybeUnused.Add(number)) Fail(kRedactionOutOfMemory);
}

namespace {

void* NumberKey(uint32_t number) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(number));
}

// Marks the candidates (number -> 1 while unreferenced) that object refers to as referenced
// (0). False when the nesting is too deep to be sure.
bool NoteReferences(const RIRE_Object* object, CQV_PtrMap& candidates, int32_t level) {
  if (!object) return true;
  if (level > 512) return false;
  switch (object->GetType()) {
    case kPDFObjReference: {
      void* key = NumberKey(static_cast<const RIRE_Reference*>(object)->GetTargetNumber());
      void* value = nullptr;
      // Leaves at once when the target is no candidate or is already known to be referenced. The
      // reference itself is not followed, so the walk stays within one object.
      if (!candidates.Find(key, value) || !value) return true;
      void** slot = candidates.ValueSlot(key);
      if (slot) *slot = nullptr;
      return slot != nullptr;
    }
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      for (int32_t i = 0; i < array->GetCount(); ++i)
        if (!NoteReferences(array->GetItem(i), candidates, level + 1)) return false;
      return true;
    }
    case kPDFObjStream:
      return NoteReferences(static_cast<const RIRE_Stream*>(object)->GetDict(), candidates, level + 1);
    case kPDFObjDictionary: {
      const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(object);
      CQV_ByteString key;
      for (void* position = dict->GetFirstPosition(); position;)
        if (!NoteReferences(dict->GetNextEntry(position, key), candidates, level + 1)) return false;
      return true;
    }
    default:
      return true;
  }
}

}  // namespace

// Removes the noted objects that nothing refers to any more. The search covers objects in memory,
// those still in the file and the trailer. If it cannot be completed, nothing is removed, since a
// reference might have been missed.
void CRedaction::ForgetUnusedObjects() {
  if (m_MaybeUnused.GetSize() == 0) return;
  CQV_PtrMap candidates(10);
  for (int32_t i = 0; i < m_MaybeUnused.GetSize(); ++i) {
    void** slot = candidates.ValueSlot(NumberKey(m_MaybeUnused[i]));
    if (!slot) return Fail(kRedactionOutOfMemory);
    *slot = NumberKey(1);
  }
  // Every object of the document but the candidates is looked at, those in memory first and
  // then the rest of the file, each read for the moment; the candidates' own references count
  // only for those that stay, below.
  bool sure = true;
  CQV_TypedArray<RIRE_Object*> held;
  {
    // The lock covers just the gathering of pointers; the longer search through the objects runs
    // after it is released.
    CQV_LockScope lock(m_pDocument->GetLock());
    for (void* position = m_pDocument->GetFirstPosition(); position;) {
      uint32_t number = 0;
      RIRE_Object* object = m_pDocument->GetNextObject(position, number);
      void* value = nullptr;
      if (!object || object->m_ObjNum == kPlaceholderObjNum || candidates.Find(NumberKey(number), value))
        continue;
      if (!held.Add(object)) return Fail(kRedactionOutOfMemory);
    }
  }
  for (int32_t i = 0; i < held.GetSize() && sure; ++i) sure = NoteReferences(held[i], candidates, 0);
  IPDF_DocParser* parser = m_pDocument->GetParser();
  const uint32_t last = parser ? parser->GetLastObjectNumber() : 0;
  for (uint32_t number = 1; number <= last && sure; ++number) {
    void* value = nullptr;
    // Objects in memory were searched above in their present state, so their copy in the file,
    // which may be older, is not read.
    if (m_pDocument->FindLoadedObject(number) || candidates.Find(NumberKey(number), value)) continue;
    RIRE_ParseContext context;
    RIRE_Object* object = parser->LoadNumberedObject(m_pDocument, number, &context);
    if (!object) continue;
    sure = NoteReferences(object, candidates, 0);
    object->Destroy();
  }
  if (RIRE_Dictionary* trailer =
          m_pDocument->GetDocParser() ? m_pDocument->GetDocParser()->GetTrailer() : nullptr)
    sure = sure && NoteReferences(trailer, candidates, 0);
  if (!sure) return;
  // A candidate that stays keeps what it refers to.
  CQV_TypedArray<uint8_t> expanded;
  if (!expanded.SetSize(m_MaybeUnused.GetSize())) return Fail(kRedactionOutOfMemory);
  for (int32_t i = 0; i < expanded.GetSize(); ++i) expanded[i] = 0;
  // Repeats until no further candidate turns out to be needed. Say a page refers to 7 and 7 refers
  // to 9, both candidates: 7 is marked by the page, then expanded, which marks 9, and both stay.
  // If nothing outside refers to 7, it is never expanded and both go. Candidates that refer only
  // to each other go as well.
  for (bool grew = true; grew && sure;) {
    grew = false;
    for (int32_t i = 0; i < m_MaybeUnused.GetSize() && sure; ++i) {
      void* value = nullptr;
      if (expanded[i] || !candidates.Find(NumberKey(m_MaybeUnused[i]), value) || value) continue;
      expanded[i] = 1;
      grew = true;
      sure = NoteReferences(m_pDocument->GetObjectByNumber(m_MaybeUnused[i]), candidates, 0);
    }
  }
  if (!sure) return;
  for (int32_t i = 0; i < m_MaybeUnused.GetSize(); ++i) {
    void* value = nullptr;
    if (candidates.Find(NumberKey(m_MaybeUnused[i]), value) && value) {
      ForgetIndirectObject(m_pDocument, m_MaybeUnused[i]);
      // Clearing the value makes a number that was noted twice be forgotten just once.
      void** slot = candidates.ValueSlot(NumberKey(m_MaybeUnused[i]));
      if (slot) *slot = nullptr;
    }
  }
}

// Works from the marks noted while the pages were redacted, so it has to run after them. A
// document without a structure tree has nothing to clean here.
void CRedaction::CleanStructure() {
  if (m_RemovedMarks.GetCount() == 0) return;
  RIRE_StructTree* tree = GetStructTree(m_pDocument, 0);
  if (!tree) return;
  const int32_t tops = tree->CountKids();
  for (int32_t t = 0; t < tops; ++t)
    if (RIRE_StructElement* top = tree->GetKid(t)) CleanElement(top, 0);
}

// Gives the use count of a form or image stream, counting the whole document at the first call.
// The result is a reference into the map, so a caller can also adjust the count. A value of -1
// means that the uses are not known, because the count failed or memory ran out. A stream that was
// not met has a count of 0.
int32_t& CRedaction::FormUses(void* stream) {
  // Shared by all calls and set to -1 again each time, so a write through an earlier result does
  // not last.
  static int32_t unknown;
  unknown = -1;
  if (!m_bFormUsesCounted) {
    m_bFormUsesCounted = CountFormUses() ? 1 : -1;
  }
  if (m_bFormUsesCounted < 0) return unknown;
  void** slot = m_FormUses.ValueSlot(stream);
  if (!slot) return unknown;
  // The count occupies the first bytes of the map's pointer value. A new slot is null and
  // therefore reads as zero.
  return *reinterpret_cast<int32_t*>(slot);
}

namespace {

// Counts each drawing, not each distinct stream. A form drawn twice is walked twice, so an image
// inside it also gets two uses.
void CountForms(const RIRE_ContentOwner* holder, CQV_PtrMap& uses, int32_t level, bool& ok) {
  if (level > kMaxContentLevel) return;
  for (CQV_ListPosition pos = holder->m_ObjectList.GetHeadPosition(); pos && ok;
       pos = CQV_PointerList::GetNext(pos)) {
    const RIRE_PageObject* object = static_cast<const RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    if (object && object->m_Type == kPageObjectImage) {
      const RIRE_Image* image = static_cast<const RIRE_ImageObject*>(object)->GetImage();
      void** slot = image && image->GetStream() ? uses.ValueSlot(image->GetStream()) : nullptr;
      if (image && image->GetStream() && !slot) {
        ok = false;
        return;
      }
      if (slot) ++*reinterpret_cast<int32_t*>(slot);
      continue;
    }
    if (!object || object->m_Type != kPageObjectForm) continue;
    const RIRE_FormContent* form = static_cast<const RIRE_FormObject*>(object)->m_pForm;
    if (!form) continue;
    void** slot = uses.ValueSlot(form->m_pFormStream);
    if (!slot) {
      ok = false;
      return;
    }
    ++*reinterpret_cast<int32_t*>(slot);
    // The contents of a form that was not parsed are unknown, so the whole count is given up
    // rather than left too low.
    if (form->GetParseState() != kParseStateParsed) {
      ok = false;
      return;
    }
    CountForms(form, uses, level + 1, ok);
  }
}

// Forms drawn by what the page content does not show: annotation appearances and patterns, and
// the forms and patterns their resources name, each counted as one use more (a form counted too
// often is only copied when it need not be). False when memory or the bound on the walk runs out.
bool CountResourceForms(RIRE_Object* object, CQV_PtrMap& uses, int32_t level, int32_t& budget) {
  RIRE_Object* resolved = object ? object->Resolve() : nullptr;
  if (!resolved || resolved->GetType() != kPDFObjStream) return true;
  // The level ends resources that name each other in a circle. The budget is shared by all the
  // calls made for one page and limits wide trees, which the level alone would not.
  if (level > 16 || --budget < 0) return false;
  void** slot = uses.ValueSlot(resolved);
  if (!slot) return false;
  ++*reinterpret_cast<int32_t*>(slot);
  RIRE_Dictionary* dict = static_cast<RIRE_Stream*>(resolved)->GetDict();
  RIRE_Dictionary* resources = dict ? dict->GetDict("Resources") : nullptr;
  if (!resources) return true;
  const char* kinds[2] = {"XObject", "Pattern"};
  for (const char* kind : kinds) {
    RIRE_Dictionary* named = resources->GetDict(kind);
    if (!named) continue;
    CQV_ByteString key;
    for (void* position = named->GetFirstPosition(); position;) {
      RIRE_Object* entry = named->GetNextEntry(position, key);
      RIRE_Object* target = entry ? entry->Resolve() : nullptr;
      RIRE_Dictionary* targetDict = target && target->GetType() == kPDFObjStream
                                        ? static_cast<RIRE_Stream*>(target)->GetDict()
                                        : nullptr;
      // Images are counted by their drawings; forms and tiling patterns by every holder.
      if (targetDict && targetDict->GetString("Subtype") == "Image") continue;
      if (!CountResourceForms(target, uses, level + 1, budget)) return false;
    }
  }
  return true;
}

// Covers the appearances of the page's annotations and the patterns in its own resources. Forms
// that the page draws are left to CountForms.
bool CountHiddenForms(RIRE_Dictionary* pageDict, CQV_PtrMap& uses) {
  int32_t budget = 1 << 16;
  RIRE_Array* annots = pageDict->GetArray("Annots");
  for (int32_t i = 0; annots && i < annots->GetCount(); ++i) {
    RIRE_Object* annot = annots->GetResolvedItem(i);
    RIRE_Dictionary* appearance = annot && annot->GetType() == kPDFObjDictionary
                                      ? static_cast<RIRE_Dictionary*>(annot)->GetDict("AP")
                                      : nullptr;
    if (!appearance) continue;
    const char* states[3] = {"N", "R", "D"};
    for (const char* state : states) {
      RIRE_Object* entry = appearance->GetResolvedItem(state);
      // An appearance state may be a stream or a dictionary with one stream per state, and each of
      // those is counted. A missing entry resolves to null and passes as nothing to count.
      if (entry && entry->GetType() == kPDFObjDictionary) {
        CQV_ByteString key;
        RIRE_Dictionary* byState = static_cast<RIRE_Dictionary*>(entry);
        for (void* position = byState->GetFirstPosition(); position;)
          if (!CountResourceForms(byState->GetNextEntry(position, key), uses, 0, budget)) return false;
      } else if (!CountResourceForms(entry, uses, 0, budget)) {
        return false;
      }
    }
  }
  RIRE_Dictionary* resources = pageDict->GetDict("Resources");
  RIRE_Dictionary* patterns = resources ? resources->GetDict("Pattern") : nullptr;
  CQV_ByteString key;
  for (void* position = patterns ? patterns->GetFirstPosition() : nullptr; position;)
    if (!CountResourceForms(patterns->GetNextEntry(position, key), uses, 0, budget)) return false;
  return true;
}

bool ParsedWhole(const RIRE_Page* page) {
  return page->GetParseState() == kParseStateParsed;
}

}  // namespace

// Goes over all pages of the document, not just those with areas, because a stream may be shared
// with a page that is not redacted. On false the map can be partly filled; FormUses then reports
// the uses as unknown and does not read it.
bool CRedaction::CountFormUses() {
  static_assert(sizeof(void*) >= sizeof(int32_t), "a use count lives in a map value");
  bool ok = true;
  // The held pages by their dictionaries: a search of the list for every page was quadratic.
  CQV_PtrMap heldPages(10);
  for (int32_t i = 0; i < m_PageOrder.GetSize(); ++i) {
    void** slot = heldPages.ValueSlot(m_PageOrder[i]->m_pDict);
    if (!slot) return false;
    if (!*slot) *slot = m_PageOrder[i];
  }
  const int32_t count = m_pDocument->GetPageCount();
  for (int32_t index = 0; index < count && ok; ++index) {
    RIRE_Dictionary* dict = m_pDocument->GetPage(index);
    RIRE_Page* held = dict ? static_cast<RIRE_Page*>(heldPages.FindValue(dict)) : nullptr;
    if (dict && !CountHiddenForms(dict, m_FormUses)) return false;
    // A held page is counted from its objects in memory and needs no second parse. Other pages are
    // loaded for the count and deleted at once.
    if (held) {
      CountForms(held, m_FormUses, 0, ok);
      continue;
    }
    RIRE_Page* page = new RIRE_Page;
    if (!page) return false;
    page->Load(m_pDocument, dict, 0);
    page->ParseContent(nullptr, 0);
    if (!dict || !ParsedWhole(page)) ok = false;
    if (ok) CountForms(page, m_FormUses, 0, ok);
    delete page;
  }
  return ok;
}

// The marks among a holder's objects, into list. A translucent mark reaches the PDF inside a
// transparency group whose content draws the path under the colour the page set, so the forms a
// page draws are looked into too: their marks are placed on the page through the forms'
// matrices and take the marked content of the form on the page. Such a mark's clip is not
// carried over (its clip path lies in two spaces), so the whole mark is taken, never less.
void CRedaction::CollectMarks(const CQV_PointerList& objects, const CQV_Matrix* toPage, int32_t mcid,
                              int32_t level, const CQV_TypedArray<int32_t>* mcids, bool all,
                              AreaList*& list) {
  for (CQV_ListPosition pos = objects.GetHeadPosition(); pos; pos = CQV_PointerList::GetNext(pos)) {
    const RIRE_PageObject* object = static_cast<const RIRE_PageObject*>(CQV_PointerList::GetAt(pos));
    if (!object) continue;
    // On the page an object has its own marked-content id. Inside a form the id of the outermost
    // form is handed down, since that is the id the page's structure refers to.
    const int32_t objectMcid = toPage ? mcid : object->m_ContentMark.GetMCID();
    if (object->m_Type == kPageObjectForm) {
      const RIRE_FormObject* form = static_cast<const RIRE_FormObject*>(object);
      if (!form->m_pForm || form->m_pForm->GetParseState() != kParseStateParsed || level >= kMaxContentLevel)
        continue;
      // The form's matrix is applied first and then the way to the page. With a form shifted by
      // 100 and a path at x 10 inside it, the mark lands at 110.
      CQV_Matrix inner = form->m_Matrix;
      if (toPage) inner.Concat(*toPage);
      CollectMarks(form->m_pForm->m_ObjectList, &inner, objectMcid, level + 1, mcids, all, list);
      continue;
    }
    if (!IsRedactionMark(object, m_MarkColor)) continue;
    // The ids limit the choice only when all is false. A null id list takes every mark, as in the
    // search of the whole document.
    if (!all && mcids) {
      bool listed = false;
      for (int32_t i = 0; i < mcids->GetSize() && !listed; ++i) listed = (*mcids)[i] == objectMcid;
      if (!listed) continue;
    }
    const RIRE_PathObject* mark = static_cast<const RIRE_PathObject*>(object);
    // A copy is moved to page space so that the path inside the form keeps its own matrix. It may
    // end with this pass, since AreaFromMark copies the outline.
    RIRE_PathObject placed;
    if (toPage) {
      placed.CopyData(mark);
      placed.m_Matrix.Concat(*toPage);
      mark = &placed;
    }
    CRedactionArea* area = new CRedactionArea;
    if (!area || !AreaFromMark(mark, *area)) {
      if (!area) Fail(kRedactionOutOfMemory);
      delete area;
      continue;
    }
    // The list is made with the first area, so it stays null for a page without marks.
    if (!list) list = new AreaList;
    if (!list || !list->Add(area)) {
      delete area;
      Fail(kRedactionOutOfMemory);
      continue;
    }
  }
}

// On true the page belongs to m_PageAreas and FreePages deletes it. On false nothing is kept and
// the caller still has to delete the page.
bool CRedaction::AddPageAreas(RIRE_Page* page, int32_t pageIndex, const CQV_TypedArray<int32_t>* mcids,
                              bool all) {
  (void)pageIndex;
  AreaList* list = nullptr;
  CollectMarks(page->m_ObjectList, nullptr, -1, 0, mcids, all, list);
  if (!list || list->GetSize() == 0) {
    delete list;
    return false;
  }
  void** slot = m_PageAreas.ValueSlot(page);
  if (!slot || !m_PageOrder.Add(page)) {
    // Takes the empty entry out again. Otherwise FreePages would delete a page that the caller
    // deletes too.
    if (slot) m_PageAreas.Remove(page);
    for (int32_t i = 0; i < list->GetSize(); ++i) delete (*list)[i];
    delete list;
    Fail(kRedactionOutOfMemory);
    return false;
  }
  *slot = list;
  m_Report.m_Areas += list->GetSize();
  return true;
}

// Returns a fully parsed page that the caller owns, or null after reporting the reason.
RIRE_Page* CRedaction::LoadWholePage(int32_t index) {
  RIRE_Dictionary* dict = m_pDocument->GetPage(index);
  RIRE_Page* page = new RIRE_Page;
  if (!page) {
    Fail(kRedactionOutOfMemory);
    return nullptr;
  }
  page->Load(m_pDocument, dict, 0);
  page->ParseContent(nullptr, 0);
  // A page that cannot be read whole may hold marks no one will find.
  if (!dict || !ParsedWhole(page)) {
    Fail(kRedactionUnparsablePage);
    delete page;
    return nullptr;
  }
  return page;
}

// Goes on past a page that could not be loaded, but Apply checks the reason afterwards and redacts
// nothing unless it is still kRedactionOk.
void CRedaction::CollectMarks() {
  const int32_t count = m_pDocument->GetPageCount();
  for (int32_t index = 0; index < count; ++index) {
    RIRE_Page* page = LoadWholePage(index);
    if (page && !AddPageAreas(page, index, nullptr, true)) delete page;
  }
}

namespace {

// The nearest Pg going up from the element decides, so an element's own page comes before that of
// its parents.
bool PageMatches(RIRE_StructElement* element, RIRE_Dictionary* pageDict) {
  for (RIRE_StructElement* at = element; at; at = at->GetParent()) {
    RIRE_Dictionary* dict = at->GetDict();
    RIRE_Dictionary* page = dict ? dict->GetDict("Pg") : nullptr;
    if (page) return page == pageDict;
  }
  // An element that names no page may be on any.
  return true;
}

// Gathers the marked-content ids of Figure elements whose Alt is one of the names given for the
// entry. Figures are searched for further figures inside them too.
void FigureWalk(RIRE_StructElement* element, const CRedactionShapeNames& names, int32_t entry,
                RIRE_Dictionary* pageDict, CQV_TypedArray<int32_t>& mcids, int32_t level, bool& ok) {
  if (level > 256) return;
  const int32_t kids = element->CountKids();
  for (int32_t i = 0; i < kids && ok; ++i) {
    RIRE_StructTreeEntity* kid = element->GetKid(i);
    RIRE_StructElement* child = kid ? kid->AsStructElement() : nullptr;
    if (!child) continue;
    RIRE_Dictionary* dict = child->GetDict();
    if (dict && dict->GetString("S") == "Figure") {
      RIRE_Array* k = dict->GetArray("K");
      RIRE_Object* first = k && k->GetCount() > 0 ? k->GetResolvedItem(0) : nullptr;
      const CQV_ByteString alt = dict->GetString("Alt");
      // The first kid must be a plain number, which is a marked-content id. A figure that fails
      // one of these tests leaves the id list short, and CollectNamed answers a short list by
      // taking more marks, not fewer.
      if (first && first->GetType() == kPDFObjNumber && !alt.IsEmpty() &&
          names.HasName(entry, alt.AsView()) && PageMatches(child, pageDict)) {
        if (!mcids.Add(first->GetInteger())) ok = false;
      }
    }
    FigureWalk(child, names, entry, pageDict, mcids, level + 1, ok);
  }
}

}  // namespace

// Matches names to marks in two passes: first the ids of all entries are found in the structure
// tree, then each page's marks are picked by these ids. Whenever the numbers do not add up, the
// choice is dropped and every mark in the document is used.
void CRedaction::CollectNamed() {
  RIRE_StructTree* tree = GetStructTree(m_pDocument, 0);
  if (!tree) {
    // Without a structure tree no shape can be told from another: every mark goes.
    m_Report.m_UsedMarksOnly = 1;
    CollectMarks();
    return;
  }
  const int32_t pageCount = m_pDocument->GetPageCount();
  const int32_t entries = m_ShapeNames.CountPages();
  CQV_TypedArray<CQV_TypedArray<int32_t>*> ids;
  CQV_TypedArray<uint8_t> incomplete;
  int32_t idTotal = 0, nameTotal = 0, accepted = 0;
  bool ok = true;
  for (int32_t e = 0; e < entries && ok; ++e) {
    const uint32_t number = m_ShapeNames.PageAt(e);
    // Page numbers in the names start at 1, page indexes at 0. A number out of range gives a null
    // page, and the second pass skips it.
    RIRE_Dictionary* pageDict = number >= 1 && number <= static_cast<uint32_t>(pageCount)
                                    ? m_pDocument->GetPage(number - 1)
                                    : nullptr;
    CQV_TypedArray<int32_t>* list = new CQV_TypedArray<int32_t>;
    if (!list || !ids.Add(list)) {
      delete list;
      ok = false;
      break;
    }
    const int32_t tops = tree->CountKids();
    for (int32_t t = 0; t < tops && ok; ++t)
      if (RIRE_StructElement* top = tree->GetKid(t)) FigureWalk(top, m_ShapeNames, e, pageDict, *list, 0, ok);
    // Fewer ids than names means that some name was not found on this page, so all of the page's
    // marks are taken there.
    if (!incomplete.Add(list->GetSize() < m_ShapeNames.CountNames(e) ? 1 : 0)) ok = false;
    idTotal += list->GetSize();
    nameTotal += m_ShapeNames.CountNames(e);
  }
  for (int32_t e = 0; e < entries && ok; ++e) {
    const uint32_t number = m_ShapeNames.PageAt(e);
    if (number == 0 || number > static_cast<uint32_t>(pageCount)) continue;
    RIRE_Page* page = LoadWholePage(static_cast<int32_t>(number - 1));
    if (!page) continue;
    const int32_t before = m_Report.m_Areas;
    // Marks are told apart by page and marked-content id together: ids repeat across pages.
    if (AddPageAreas(page, static_cast<int32_t>(number - 1), ids[e], incomplete[e] || idTotal == 0))
      accepted += m_Report.m_Areas - before;
    else
      delete page;
  }
  for (int32_t e = 0; e < ids.GetSize(); ++e) delete ids[e];
  if (!ok) Fail(kRedactionOutOfMemory);
  // With 3 names and 2 ids found on a page, the page gives all its marks. If it has 4, accepted is
  // 4 and the choice stands; if it has 2, accepted is below 3 and the search starts again with
  // every mark.
  if (accepted < idTotal || accepted < nameTotal || idTotal == 0) {
    // Frees the pages chosen so far and resets the area count, because CollectMarks loads the same
    // pages again and would count their areas twice.
    FreePages();
    m_Report.m_Areas = 0;
    m_Report.m_UsedMarksOnly = 1;
    CollectMarks();
  }
}

void CRedaction::CollectAreas(int32_t marksOnly) {
  if (marksOnly)
    CollectMarks();
  else
    CollectNamed();
  m_Report.m_Pages = m_PageOrder.GetSize();
}

void CRedaction::RedactPages(RedactionProgress progress, void* userData) {
  const int32_t pages = m_PageOrder.GetSize();
  // The share of one page in whole percent. With 3 pages the step is 33, so the reports run 38, 71
  // and then 104, which is cut to 100.
  const int32_t step = pages > 0 ? 100 / pages : 0;
  int32_t done = 5;
  // Only the regenerations below change pages' Contents meanwhile, each through the writable
  // stream of its page: which page shows which stream is checked once, not once a page.
  RIRE_ContentSharingScope sharing(m_pDocument);
  for (int32_t i = 0; i < pages; ++i) {
    RIRE_Page* page = m_PageOrder[i];
    // NoteRemovedMark takes this page as the owner of marks that come without one, so it must be
    // set before the first area is redacted.
    m_pCurrentPage = page;
    void* value = nullptr;
    m_PageAreas.Find(page, value);
    AreaList* list = static_cast<AreaList*>(value);
    for (int32_t k = 0; list && k < list->GetSize(); ++k) {
      const CRedactionArea& area = *(*list)[k];
      // The three steps run for each area even if one of them fails, and the area then counts once
      // as failed. The cover box comes last, after the content and annotations under it have been
      // dealt with.
      bool whole = RedactPageArea(this, page, area);
      if (!RemoveAnnotationsInArea(this, page, area)) {
        Fail(kRedactionOutOfMemory);
        whole = false;
      }
      if (!AddCoverBox(this, page, area)) {
        Fail(kRedactionOutOfMemory);
        whole = false;
      }
      if (!whole) ++m_Report.m_FailedAreas;
    }
    // The objects are the truth of the page now: one regeneration writes every area's changes.
    RIRE_ContentStreamWriter writer(page);
    if (!writer.Start(nullptr) || writer.Continue(nullptr) != kGenerateDone) {
      Fail(kRedactionWriteFailed);
      // The page's areas share one write, so a failed write counts against all of them.
      if (list) m_Report.m_FailedAreas += list->GetSize();
    }
    done += step;
    if (progress) progress(done > 100 ? 100 : done, userData);
  }
  m_pCurrentPage = nullptr;
  // These steps run after the loop since the candidates, marks and words are complete only then.
  // Unused objects are searched for once the pages have been written anew, because a stale
  // reference would keep an object in the file.
  ForgetUnusedObjects();
  CleanStructure();
  CleanOutlines();
  CleanMetadata();
  if (progress) progress(100, userData);
}

// Runs one whole redaction and returns 1 only if no reason for failure was recorded. The pages
// stay loaded until the next call or until the object is destroyed.
int32_t CRedaction::Apply(RIRE_Document* document, RedactionProgress progress, void* userData,
                          int32_t marksOnly, int32_t copySharedImages) {
  // Clears what an earlier run left, so the object can be used again. The report is reset as well
  // and must be read before the next call.
  FreePages();
  m_Report = CRedactionReport();
  m_pDocument = document;
  m_bCopySharedImages = copySharedImages ? 1 : 0;
  if (!document) {
    Fail(kRedactionNoDocument);
    return 0;
  }
  CollectAreas(marksOnly);
  // A failure while collecting ends the run before the first page is changed, so a document is not
  // redacted with some of its marks unread.
  if (m_Report.m_Reason != kRedactionOk) return 0;
  if (m_PageOrder.GetSize() == 0) {
    Fail(kRedactionNoMarks);
    return 0;
  }
  if (progress) progress(5, userData);
  RedactPages(progress, userData);
  return m_Report.m_Reason == kRedactionOk ? 1 : 0;
}

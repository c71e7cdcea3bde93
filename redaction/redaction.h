// Redaction of a converted document: the mark shapes of one agreed colour on its pages are
// found, everything under each mark (text glyphs, path parts, form content, annotations) is
// removed from the page, and an opaque cover box is drawn in the mark's place.
//
// Apply answers 1 only when every area was redacted whole; any failure answers 0 and the
// document may then be partly changed, so the caller must not save it. A redacted document must
// be saved as a complete new file (RIRE_Creator flags without kCreateIncremental): an
// incremental update would keep the earlier revision, and with it everything removed here.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/map.h"
#include "core/runtime/pointer_list.h"
#include "core/runtime/wide_string.h"

class RIRE_Document;
class RIRE_Page;
class RIRE_StructElement;
struct CRedactionArea;

using RedactionProgress = int32_t (*)(int32_t percent, void* userData);

// Why Apply failed (the first reason met).
constexpr int32_t kRedactionOk = 0;
constexpr int32_t kRedactionNoDocument = 1;
constexpr int32_t kRedactionNoMarks = 2;
constexpr int32_t kRedactionUnparsablePage = 3;
// An image under an area could not be decoded (or is a stencil), so its pixels would survive.
constexpr int32_t kRedactionImageUnreadable = 4;
// The changed content could not be written back (memory, or a content the generator refused).
constexpr int32_t kRedactionWriteFailed = 5;
constexpr int32_t kRedactionOutOfMemory = 6;
// A repainted image could not be encoded again; the image would keep what lay under the area.
constexpr int32_t kRedactionImageEncodeFailed = 7;

// What one Apply did.
struct CRedactionReport {
  int32_t m_Reason = kRedactionOk;
  int32_t m_Pages = 0;           // pages with at least one area
  int32_t m_Areas = 0;           // areas found
  int32_t m_FailedAreas = 0;     // areas not redacted whole
  int32_t m_Glyphs = 0;          // glyphs removed (clip text included)
  int32_t m_Paths = 0;           // path objects cut or removed
  int32_t m_Forms = 0;           // form XObject uses whose content changed
  int32_t m_FormCopies = 0;      // shared forms copied before they were changed
  int32_t m_Annotations = 0;     // annotations removed
  int32_t m_Images = 0;          // image uses repainted under an area
  int32_t m_ImageCopies = 0;     // shared images copied before they were repainted
  int32_t m_StructureTexts = 0;  // structure elements whose replacement or alternate text went
  int32_t m_OutlineTitles = 0;   // outline items whose title quoted removed text (emptied)
  int32_t m_MetadataTexts = 0;   // Info entries dropped and XMP texts cleared that quoted it
  int32_t m_UsedMarksOnly = 0;   // the named selection fell back to every mark
};

// Shape names by page number (from 1), as the add-in's marking recorded them.
class CRedactionShapeNames : public CQV_Object {
 public:
  CRedactionShapeNames() = default;
  ~CRedactionShapeNames();
  CRedactionShapeNames(const CRedactionShapeNames&) = delete;
  CRedactionShapeNames& operator=(const CRedactionShapeNames&) = delete;

  // False when memory runs out. A name given twice for a page is kept once.
  bool AddName(uint32_t page, const CQV_ByteString& name);
  int32_t CountPages() const { return m_Pages.GetSize(); }
  // Pages in ascending order.
  uint32_t PageAt(int32_t index) const { return m_Pages[index]->m_Page; }
  int32_t CountNames(int32_t index) const { return m_Pages[index]->m_Names.GetSize(); }
  const CQV_ByteString& NameAt(int32_t index, int32_t name) const { return *m_Pages[index]->m_Names[name]; }
  bool HasName(int32_t index, const CQV_ByteStringView& name) const;
  int32_t FindPage(uint32_t page) const;
  void Clear();

 private:
  struct Entry : public CQV_Object {
    uint32_t m_Page = 0;
    CQV_TypedArray<CQV_ByteString*> m_Names;
  };
  friend class CRedaction;
  CQV_TypedArray<Entry*> m_Pages;
};

class IRedaction {
 public:
  virtual void Release() = 0;
  // Colours are 0x00BBGGRR, as a Windows colour reference.
  virtual void SetMarkColor(const uint32_t& color) = 0;
  virtual void SetFillColor(const uint32_t& color) = 0;
  // 1 when every area was redacted; 0 without a document, without any mark to redact, or when
  // an area could not be redacted whole (GetReport tells why).
  virtual int32_t Apply(RIRE_Document* document, RedactionProgress progress, void* userData,
                        int32_t marksOnly, int32_t copySharedImages) = 0;
  // Merged per page: the first names given for a page stay.
  virtual void SetShapeNames(const CRedactionShapeNames& names) = 0;
  virtual const CRedactionReport& GetReport() const = 0;

 protected:
  virtual ~IRedaction() = default;
};

class CRedaction : public IRedaction, public CQV_Object {
 public:
  CRedaction();
  ~CRedaction() override;
  CRedaction(const CRedaction&) = delete;
  CRedaction& operator=(const CRedaction&) = delete;

  void Release() override;
  void SetMarkColor(const uint32_t& color) override { m_MarkColor = color; }
  void SetFillColor(const uint32_t& color) override { m_FillColor = color; }
  int32_t Apply(RIRE_Document* document, RedactionProgress progress, void* userData, int32_t marksOnly,
                int32_t copySharedImages) override;
  void SetShapeNames(const CRedactionShapeNames& names) override;
  const CRedactionReport& GetReport() const override { return m_Report; }

  uint32_t GetFillColor() const { return m_FillColor; }
  bool CopiesSharedImages() const { return m_bCopySharedImages != 0; }
  RIRE_Document* GetDocument() const { return m_pDocument; }
  CRedactionReport& Report() { return m_Report; }
  // The first failure reason sticks.
  void Fail(int32_t reason) {
    if (m_Report.m_Reason == kRedactionOk) m_Report.m_Reason = reason;
  }
  // A glyph of this marked-content id was removed from the page being redacted (owner null) or
  // from the content of that form stream.
  void NoteRemovedMark(void* owner, int32_t mcid);
  // What removed glyphs read; its words of three or more characters are searched for in the
  // outline titles and the metadata.
  void NoteRemovedText(const CQV_WideString& text);
  // An object the redaction stopped referring to (an image's old mask, say): it leaves the file
  // once the pages are done unless something else still refers to it, since a full save writes
  // every numbered object and what it holds would stay readable there.
  void ForgetWhenUnused(uint32_t number);
  // How many drawings of a form or image stream are still its own, counted over every page once (on
  // first use); -1 when the pages could not be counted.
  int32_t& FormUses(void* stream);

 private:
  void FreePages();
  void CollectAreas(int32_t marksOnly);
  // The page of that index parsed whole; null (and the failure noted) otherwise.
  RIRE_Page* LoadWholePage(int32_t index);
  void CollectMarks();
  void CollectNamed();
  bool AddPageAreas(RIRE_Page* page, int32_t pageIndex, const CQV_TypedArray<int32_t>* mcids, bool all);
  void CollectMarks(const CQV_PointerList& objects, const CQV_Matrix* toPage, int32_t mcid, int32_t level,
                    const CQV_TypedArray<int32_t>* mcids, bool all, CQV_TypedArray<CRedactionArea*>*& list);
  bool CountFormUses();
  void RedactPages(RedactionProgress progress, void* userData);
  void ForgetUnusedObjects();
  void CleanStructure();
  bool QuotesRemovedText(const CQV_WideString& text) const;
  // Whether glyphs of this id were cut from that page dictionary or form stream (null: from any).
  bool MarkWasRemoved(const void* owner, int32_t mcid) const;
  void CleanElement(RIRE_StructElement* element, int32_t level);
  void CleanOutlines();
  void CleanMetadata();

  uint32_t m_MarkColor = 0;
  uint32_t m_FillColor = 0;
  CQV_PtrMap m_PageAreas;                  // RIRE_Page* -> CQV_TypedArray<CRedactionArea*>*, both owned
  CQV_TypedArray<RIRE_Page*> m_PageOrder;  // the map's pages in document order
  RIRE_Document* m_pDocument = nullptr;
  CRedactionShapeNames m_ShapeNames;
  int32_t m_bCopySharedImages = 0;
  CQV_PtrMap m_FormUses;  // RIRE_Stream* -> remaining uses
  RIRE_Page* m_pCurrentPage = nullptr;
  // (page dictionary or form stream, marked-content id) pairs whose glyphs were cut, and the ids
  // alone (for references that name no page); keyed by their bytes, as sets.
  CQV_ByteStringMap m_RemovedMarks;
  CQV_ByteStringMap m_RemovedMcids;
  // The words of removed text in the order met, the same as a set of their UTF-16 units, and the
  // lengths among them, each once: a text quotes a word when one of its runs of such a length
  // is in the set.
  CQV_TypedArray<CQV_WideString*> m_RemovedWords;
  CQV_ByteStringMap m_RemovedWordSet;
  CQV_TypedArray<int32_t> m_RemovedWordLengths;
  int32_t m_bFormUsesCounted = 0;
  CQV_TypedArray<uint32_t> m_MaybeUnused;  // numbers given to ForgetWhenUnused
  CRedactionReport m_Report;
};

// Null when memory runs out.
IRedaction* CreateRedaction();

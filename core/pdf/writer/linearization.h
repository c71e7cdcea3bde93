// The linearized ("fast web view") writer: the document-level objects and everything the first
// page needs come first, after a linearization dictionary, a first-page cross-reference section
// and a hint stream, so that a viewer can show page 1 before the rest of the file has arrived.
// Prepare groups the objects by page; Create renumbers them, writes the file with three reserved
// areas and fills those areas in a final pass at their offsets.
#pragma once

#include <cstdint>

#include "core/pdf/writer/hint_tables.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/array.h"
#include "core/runtime/stream.h"

class RIRE_CryptoHandler;
class RIRE_Object;

class RIRE_StandardLinearization : public RIRE_Creator {
 public:
  explicit RIRE_StandardLinearization(RIRE_Document* document);
  ~RIRE_StandardLinearization() override;

  // 1 when ready, 0 otherwise (the later Create then writes an ordinary file). Changes the
  // document: inherited page attributes move onto the pages and dangling catalog entries go.
  int32_t Prepare(int32_t withMetadataPacket = 1);
  // The output must allow writing at an offset, reading its size and flushing. Returns 1 when
  // the save succeeded (or, with kCreateProgressive, started), 0 otherwise.
  int32_t Create(IQV_FileWrite* stream, uint32_t flags = 0);
  // 0 when done, -1 on failure, the stage while paused.
  int32_t Continue(IQV_PauseCheck* pause = nullptr) override;

  uint32_t GetObjectGenNum(uint32_t objNum) override;
  int32_t IsLinearized() override { return m_bReady; }
  uint32_t MapObjNum(uint32_t objNum) override;
  // Also the metadata stream the file is given, which is made while it is written.
  bool NamesAnObject(uint32_t objNum) override;
  uint32_t NewObjNum() override;
  uint32_t NewMainObjNum() override;
  void SetMainXRefOffset(int64_t offset) override { m_MainXRefOffset = offset; }
  uint32_t GetEncryptObjNum() override { return m_EncryptObjNum; }
  uint32_t GetFirstPageSectionStart() override { return m_LinearizationDictNum; }
  uint32_t GetFirstPageSectionEnd() override { return m_LastFirstPageNum; }
  int64_t GetFirstPageXRefOffset() override { return m_FirstPageXRefOffset; }
  const CQV_UntypedArray* GetObjNumMap() override { return &m_OldToNew; }

  uint32_t GetHintStreamNum() const { return m_HintStreamNum; }

 private:
  // Object kinds found by the preparation walks, one byte of flags per object number.
  enum : uint8_t {
    kMarkDocLevel = 1,
    kMarkOutline = 2,
    kMarkOther = 4,
    kMarkPageTree = 8,
    kMarkInheriting = 16,
    // Loaded by the preparation and held until written, so that each object is parsed once.
    kMarkHeldForWrite = 32
  };

  RIRE_Object* LoadForPreparation(uint32_t objNum);
  void ReleasePreparationObjects();
  bool MarkWalk(RIRE_Object* root, uint8_t mark, CQV_TypedArray<uint32_t>* order);
  bool PageWalk(RIRE_Object* page, int32_t pageIndex);
  bool PushInheritedAttributes(RIRE_Dictionary* page);
  bool CollectPageTree(RIRE_Object* node, int32_t depth);
  bool CollectPages(RIRE_Object* node, int32_t depth);
  bool Place(CQV_TypedArray<uint32_t>& list, uint32_t objNum);
  // Keeps a linearized source's own linearization dictionary and hint streams out of the file.
  void DropSourceLinearization();
  bool InRange(uint32_t objNum) const { return objNum < static_cast<uint32_t>(m_Visited.GetSize()); }

  bool Renumber();
  bool GiveNumber(uint32_t oldNum, uint32_t newNum);
  bool BuildHintSource();
  int32_t PassOne();
  int32_t WriteList(const CQV_TypedArray<uint32_t>& list);
  int32_t FinalPass();
  bool BuildHintObject(int64_t hintLength, CQV_BinaryBuffer& object);
  bool BuildFirstPageTrailerKeys(CQV_BinaryBuffer& out);
  // While the file is written, the creator's crypto handler is wrapped so objects are encrypted
  // for their written numbers; the wrapped handler is kept for the hint stream.
  bool InstallRenumberingHandler();
  void RemoveRenumberingHandler();

  int32_t m_bFirstPageMode;
  uint32_t m_NextFirstPageNum;
  uint32_t m_NextMainNum;
  IQV_FileWrite* m_pOutput;
  CQV_TypedArray<uint32_t> m_DocLevel;
  CQV_TypedArray<uint32_t> m_FirstPage;
  CQV_TypedArray<uint32_t> m_OtherPages;
  CQV_TypedArray<uint32_t> m_Shared;
  CQV_TypedArray<uint32_t> m_Remaining;
  CQV_TypedArray<uint32_t> m_Outlines;
  // Own objects of page p: m_OwnObjects[m_OwnStart[p] .. m_OwnStart[p + 1]).
  CQV_TypedArray<uint32_t> m_OwnObjects;
  CQV_TypedArray<int32_t> m_OwnStart;
  // Numbers each page's walk reached, page by page, for the shared identifiers.
  CQV_TypedArray<uint32_t> m_PageReached;
  CQV_TypedArray<int32_t> m_PageReachedStart;
  // Reach records by object number: first page index (-1 none), last page seen, pages reaching.
  CQV_TypedArray<int32_t> m_FirstReach;
  CQV_TypedArray<int32_t> m_LastReach;
  CQV_TypedArray<uint32_t> m_ReachCount;
  CQV_TypedArray<uint32_t> m_ReachOrder;
  CQV_TypedArray<uint8_t> m_Marks;
  CQV_TypedArray<uint8_t> m_Visited;
  CQV_TypedArray<uint8_t> m_WasLoaded;
  CQV_TypedArray<uint32_t> m_LoadedForPreparation;
  CQV_TypedArray<uint32_t> m_InheritingNodes;
  // The pages in order, found by one walk of the page tree.
  CQV_TypedArray<RIRE_Dictionary*> m_Pages;
  uint32_t m_Counter;
  uint32_t m_LinearizationDictNum;
  uint32_t m_LastFirstPageNum;
  uint32_t m_HintStreamNum;
  uint32_t m_EncryptObjNum;
  uint32_t m_NewMetadataObjNum;
  uint32_t m_FirstPageObjNum;
  CQV_TypedArray<uint32_t> m_OldToNew;
  RIRE_HintSource m_HintSource;
  uint32_t m_HintReserve;
  int64_t m_FirstPageXRefOffset;
  int64_t m_MainXRefOffset;
  int64_t m_LinearizationDictOffset;
  int64_t m_HintAreaOffset;
  int64_t m_HintLength;
  int64_t m_FirstPageEnd;
  uint32_t m_FirstPageXRefReserve;
  int32_t m_bReady;
  int32_t m_bWithMetadataPacket;
  int32_t m_PageCount;
  int32_t m_bOutlinesFirst;
  RIRE_CryptoHandler* m_pOutputCryptoHandler;
  RIRE_CryptoHandler* m_pRenumberingHandler;
};

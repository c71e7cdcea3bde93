// One open PDF document: the holder of its numbered objects, its catalogue and information
// dictionary, the two file identifiers, the page list that maps page indexes to page object
// numbers, and the per-document caches of the page and render modules. Only the parser makes
// one, over itself, and the document lives exactly as long as that parser keeps it.
#pragma once

#include <cstdint>

#include "core/pdf/document/object_holder.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/private_data_list.h"

class RIRE_Dictionary;
class RIRE_Object;
class RIRE_Parser;
class RIRE_Reference;
class RIRE_PageCaches;
class RIRE_RenderCaches;

// Values of the identity flags.
constexpr int32_t kDocIdentityOffline = 1;
constexpr int32_t kDocIdentityEnvelope = 2;
constexpr int32_t kDocIdentityWritten = 4;

// Page-tree walks stop at these bounds so a damaged or hostile tree cannot hang or overflow.
constexpr int32_t kMaxPageTreeLevel = 128;
constexpr int32_t kMaxPageTreeDescents = 1024;
// Counts at or above this are not believed.
constexpr int32_t kMaxTrustedPageCount = 0xFFFFF;
// A Count reached through this many references or more is not read.
constexpr int32_t kMaxCountReferenceChain = 32;

class RIRE_Document : public CQV_Object, public CQV_PrivateDataList, public RIRE_ObjectHolder {
 public:
  explicit RIRE_Document(RIRE_Parser* parser);
  ~RIRE_Document();
  RIRE_Document(const RIRE_Document&) = delete;
  RIRE_Document& operator=(const RIRE_Document&) = delete;

  void LoadCatalog();
  // New objects must get numbers above every object of the file; the parser calls this once the
  // file is fully set up (security included), so loading an object here reads it as it should.
  void RaiseLastNumberToFile();

  int32_t GetPageCount();
  RIRE_Dictionary* GetPage(int32_t index);
  int32_t CountPages();
  bool IsFormXObject(uint32_t objNum, int32_t& isForm);
  bool IsContentStreamShared(uint32_t objNum, RIRE_Dictionary* page);
  RIRE_Reference* MakeReference(RIRE_Object* object);
  RIRE_PageCaches* GetPageCaches();
  RIRE_RenderCaches* GetRenderCaches();
  bool RaiseFileVersion(uint32_t version);

  RIRE_Parser* GetDocParser() const { return m_pDocParser; }
  RIRE_Dictionary* GetCatalog() const { return m_pCatalog; }
  RIRE_Dictionary* GetInfo() const { return m_pInfo; }
  const CQV_ByteString& GetFirstIdentifier() const { return m_FirstIdentifier; }
  const CQV_ByteString& GetSecondIdentifier() const { return m_SecondIdentifier; }
  uint32_t GetFileVersion() const { return m_FileVersion; }

  // Fields the parser, the writer and the identity code read and set directly.
  RIRE_Dictionary* m_pCatalog;
  RIRE_Dictionary* m_pInfo;
  CQV_ByteString m_FirstIdentifier;
  CQV_ByteString m_SecondIdentifier;
  int32_t m_bCompressedMetadata;
  uint32_t m_FileVersion;
  CQV_TypedArray<uint32_t> m_PageList;
  // Set once the whole page tree was indexed (or the attempt failed for want of memory). An
  // index is walked once, so reaching every page costs one pass over the tree, not one per page.
  int32_t m_bPageListIndexed;
  // Per index, 1 when the page list's entry is the lookup's final answer (0 there: no page); 0
  // when the page is looked up in the tree as before (a page dictionary without an object
  // number cannot be held by number).
  CQV_TypedArray<uint8_t> m_PageListAnswered;
  CQV_Lock m_PageLock;
  int32_t m_IdentityFlags;
  int32_t m_OfflineValue;
  int32_t m_bMetadataUnreadable;
  CQV_ByteString m_Envelope;
  RIRE_PageCaches* m_pPageCaches;
  RIRE_RenderCaches* m_pRenderCaches;
  CQV_Lock m_PageCacheLock;
  CQV_Lock m_RenderCacheLock;

 private:
  int32_t CountNode(RIRE_Dictionary* node, int32_t level, void* visited);
  RIRE_Dictionary* FindPageInTree(RIRE_Dictionary* node, int32_t index, int32_t remaining, int32_t& descents);
  RIRE_Dictionary* FindPageByStack(RIRE_Dictionary* root, int32_t index);
  bool IndexPageList();
  bool IndexPageListByStack(RIRE_Dictionary* root, const CQV_TypedArray<uint8_t>& wanted);
  void RecordPage(int32_t slot, RIRE_Dictionary* page);

  RIRE_Parser* m_pDocParser;  // not owned
};

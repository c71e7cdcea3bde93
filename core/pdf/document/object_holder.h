// The holder of a document's numbered (indirect) objects: numbers new objects, loads objects on
// first use through the parser interface and keeps them until the document ends.
#pragma once

#include <cstdint>

#include "core/pdf/document/doc_parser.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"

// An entry whose object carries this number is a placeholder: lookups treat it as absent.
constexpr uint32_t kPlaceholderObjNum = 0xFFFFFFFFu;

class RIRE_ObjectHolder {
 public:
  explicit RIRE_ObjectHolder(IPDF_DocParser* parser = nullptr);
  ~RIRE_ObjectHolder();
  RIRE_ObjectHolder(const RIRE_ObjectHolder&) = delete;
  RIRE_ObjectHolder& operator=(const RIRE_ObjectHolder&) = delete;

  RIRE_Object* GetObjectByNumber(uint32_t objNum, RIRE_ParseContext* context = nullptr);
  uint8_t GetTypeByNumber(uint32_t objNum);
  // True when the object is in memory (made here, or loaded), without reading the file.
  bool HoldsObject(uint32_t objNum);
  // The object held under the number, without loading it from the file; null when none is.
  RIRE_Object* FindLoadedObject(uint32_t objNum);
  uint32_t AddNumberedObject(RIRE_Object* object);
  uint32_t GetLastNumber();
  // Raises the last number to the file's highest, so new objects never take a number in use.
  void SetLastNumber(uint32_t number);
  void DeleteNumberedObject(uint32_t objNum);
  void RebindFileStreams();
  // Copies object and everything it refers to into this holder; numberMap maps source numbers
  // to new numbers so that shared and circular references import each object once.
  RIRE_Object* ImportObject(RIRE_Object* object, CQV_PtrMap* numberMap);

  IPDF_DocParser* GetParser() const { return m_pParser; }
  void SetNumberLog(CQV_PtrMap* log);

  // Iteration over the loaded objects (placeholders included): position = GetFirstPosition();
  // while (position) object = GetNextObject(position, objNum); callers hold the lock.
  void* GetFirstPosition() const { return m_Objects.FirstPosition(); }
  RIRE_Object* GetNextObject(void*& position, uint32_t& objNum) const;
  CQV_Lock* GetLock() { return &m_Lock; }

 private:
  RIRE_Object* ImportOne(RIRE_Object* object, CQV_PtrMap* numberMap);

  CQV_PtrMap m_Objects;
  IPDF_DocParser* m_pParser;
  uint32_t m_LastObjNum;
  CQV_PtrMap* m_pNumberLog;
  CQV_Lock m_Lock;
};

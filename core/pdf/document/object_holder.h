// The holder of a document's numbered (indirect) objects: numbers new objects, loads objects on
// first use through the parser interface and keeps them until the document ends.
#pragma once

#include <cstdint>

#include "core/pdf/document/doc_parser.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"

// An entry whose object carries this number is a placeholder: lookups treat it as absent.
constexpr uint32_t kPlaceholderObjNum = 0xFFFFFFFFu;

// Objects by number. Numbers are dense in nearly every file (1 to the object count), so they
// index an array that grows by doubling; a number far beyond what the held objects justify (a
// hostile 4294967000 0 obj) goes to a hash map instead, so memory follows the count, never the
// largest number. Iteration visits the array in ascending order, then the map.
class RIRE_ObjectTable {
 public:
  RIRE_ObjectTable();
  ~RIRE_ObjectTable();
  RIRE_ObjectTable(const RIRE_ObjectTable&) = delete;
  RIRE_ObjectTable& operator=(const RIRE_ObjectTable&) = delete;

  RIRE_Object* Find(uint32_t number) const;
  // Holds object (never null) under the number, in place of what it held; false when memory
  // runs out, and then the table is as it was.
  bool Put(uint32_t number, RIRE_Object* object);
  void Remove(uint32_t number);
  void Clear();
  uint32_t GetCount() const;

  void* FirstPosition() const;
  RIRE_Object* Next(void*& position, uint32_t& number) const;

 private:
  bool CoversDense(uint32_t number);
  void* DensePositionFrom(uint32_t index) const;

  RIRE_Object** m_pDense = nullptr;
  uint32_t m_DenseCapacity = 0;
  uint32_t m_DenseCount = 0;
  CQV_PtrMap m_Sparse;
};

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

  RIRE_ObjectTable m_Objects;
  IPDF_DocParser* m_pParser;
  uint32_t m_LastObjNum;
  CQV_PtrMap* m_pNumberLog;
  CQV_Lock m_Lock;
};

// What a font's ToUnicode CMap says: for each character code the text it stands for. The
// bfchar and bfrange sections are read, and the four Adobe UCS2 CMap names bring in the
// registry's CID-to-Unicode table of their character collection for codes not listed.
#pragma once

#include <cstdint>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/sorted_number_map.h"
#include "core/runtime/wide_string.h"

class RIRE_CIDUnicodeTable;
class RIRE_CMapRegistry;
class RIRE_Object;

class RIRE_UnicodeMap : public CQV_Object {
 public:
  // One bfrange stores at most this many codes: a range such as <00000000> <FFFFFFFF> would
  // otherwise ask for billions of entries. Codes past the cap are left out.
  static constexpr uint32_t kMaxRangeCodes = 0x10000;
  // And the whole map holds at most this many codes.
  static constexpr uint32_t kMaxEntries = 0x100000;

  RIRE_UnicodeMap() = default;
  RIRE_UnicodeMap(const RIRE_UnicodeMap&) = delete;
  RIRE_UnicodeMap& operator=(const RIRE_UnicodeMap&) = delete;

  void SetIdentity() { m_Identity = 1; }
  // Parses the whole decoded stream; the registry gives the base tables (null: the process one).
  void Load(const RIRE_Object* stream, bool multiByte, RIRE_CMapRegistry* registry = nullptr);
  void LoadData(const uint8_t* data, uint32_t size, bool multiByte, RIRE_CMapRegistry* registry = nullptr);

  CQV_WideString Lookup(uint32_t code) const;
  // The first code, in code order, that maps to the one unit; 0 when none.
  uint32_t ReverseLookup(WCHAR unicode) const;

  int32_t GetEntryCount() const { return m_CodeMap.GetCount(); }
  const RIRE_CIDUnicodeTable* GetBaseTable() const { return m_pBaseTable; }

 private:
  struct Pending;
  bool StoreText(Pending& pending, uint32_t code, const WCHAR* text, int32_t length, bool asReference);
  void Finish(Pending& pending);

  int32_t m_Identity = 0;
  // Code to value: a UTF-16 unit, or with bit 31 set a position in the text buffer (the low 31
  // bits), where the entry's length and units are stored.
  CQV_SortedNumberMap m_CodeMap;
  const RIRE_CIDUnicodeTable* m_pBaseTable = nullptr;
  CQV_BinaryBuffer m_TextBuffer;
};

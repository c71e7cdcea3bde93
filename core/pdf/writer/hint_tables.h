// The hint stream tables of a linearized file: the page offset table, the shared object table
// and the outline table, packed as a bit stream in the field order and widths that readers of
// linearized files expect. The tables are computed from the object lists of the linearized
// writer and the offsets and sizes it recorded under the written object numbers.
#pragma once

#include <cstdint>

#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"

// Length written in place of every real length while the hint area is sized, so that the real
// tables never need more bits than were reserved.
constexpr uint32_t kHintPlaceholderLength = 2147483647u;

// Bits needed for a value: 1 for 0 and 1, else the position of the highest set bit plus one.
int32_t HintBitCount(uint64_t value);

// Appends values most significant bit first; Align pads to a whole byte.
class RIRE_HintBitWriter {
 public:
  explicit RIRE_HintBitWriter(CQV_BinaryBuffer& out) : m_Out(out) {}
  bool Write(uint64_t value, int32_t bits);
  bool Align();
  int32_t GetByteCount() const { return m_Out.GetSize() + (m_BitsUsed ? 1 : 0); }

 private:
  CQV_BinaryBuffer& m_Out;
  uint8_t m_Pending = 0;
  int32_t m_BitsUsed = 0;
};

// What the tables are computed from. All object numbers are the numbers as written.
struct RIRE_HintSource {
  // Page p's own objects are m_PageObjects[m_PageStart[p] .. m_PageStart[p + 1]), the page
  // object first; for the first page this is the whole first-page section.
  CQV_TypedArray<uint32_t> m_PageObjects;
  CQV_TypedArray<int32_t> m_PageStart;
  // Indexes into the shared object table of the shared objects each page uses, laid out like
  // the own objects; always empty for the first page.
  CQV_TypedArray<uint32_t> m_PageShared;
  CQV_TypedArray<int32_t> m_PageSharedStart;
  // The shared object table: the first m_FirstPageEntries numbers are the first-page section,
  // the rest the objects shared by the other pages.
  CQV_TypedArray<uint32_t> m_SharedObjects;
  int32_t m_FirstPageEntries = 0;
  CQV_TypedArray<uint32_t> m_Outlines;

  int32_t GetPageCount() const { return m_PageStart.GetSize() > 0 ? m_PageStart.GetSize() - 1 : 0; }
};

class RIRE_HintTables {
 public:
  // Packs the three tables into out (emptied first). hintLength is subtracted from every
  // location (the locations disregard the hint stream itself). Returns the byte count, or -1
  // when memory runs out or the page ranges do not fit their lists (a first page without
  // objects among them); sharedPosition and outlinePosition receive the /S and /O values
  // (outlinePosition 0 when there is no outline table). With placeholder set every length is
  // kHintPlaceholderLength.
  static int32_t Build(const RIRE_HintSource& source, const RIRE_ObjectSlotTable<int64_t>& offsets,
                       const RIRE_ObjectSlotTable<uint32_t>& sizes, int64_t hintLength, bool placeholder,
                       CQV_BinaryBuffer& out, int32_t& sharedPosition, int32_t& outlinePosition);
};

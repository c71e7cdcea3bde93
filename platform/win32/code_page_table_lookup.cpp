// Lookups in Windows's code-page tables (code_page_tables.h), shared by the stand-in's
// conversions and the engine's own code pages on every platform.
#include "platform/win32/code_page_tables.h"

namespace {

uint16_t ReadLE16(const uint8_t* data) {
  return static_cast<uint16_t>(data[0] | data[1] << 8);
}

// The value of a range for position d, or kCodePageUnmapped.
uint16_t RangeValue(uint32_t kind, const uint8_t* data, uint32_t offset, uint32_t d) {
  switch (kind) {
    case kCodePageRangeList:
      return ReadLE16(data + offset + 2 * d);
    case kCodePageRangeSequence:
      return static_cast<uint16_t>(ReadLE16(data + offset) + d);
    case kCodePageRangeDelta:
      return static_cast<uint16_t>(ReadLE16(data + offset) + data[offset + 2 + d]);
    default:
      return kCodePageUnmapped;
  }
}

}  // namespace

const KtwCodePageTable* FindCodePageTable(uint32_t number) {
  int low = 0, high = kCodePageTableCount - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    uint32_t found = kCodePageTables[middle].header.number;
    if (found == number) return &kCodePageTables[middle];
    if (found < number)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return nullptr;
}

uint16_t CodePagePairToUnit(const KtwCodePageTable& table, uint8_t lead, uint8_t trail) {
  const KtwLeadByteEntry& entry = table.leadTable[lead];
  if (entry.rangeCount == 0) return kCodePageUnmapped;
  const KtwTrailRange* ranges = table.trailRanges + entry.value;
  int low = 0, high = entry.rangeCount - 1, found = -1;
  while (low <= high) {
    int middle = (low + high) / 2;
    if (ranges[middle].firstTrail <= trail) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  if (found < 0) return kCodePageUnmapped;
  const KtwTrailRange& range = ranges[found];
  return RangeValue(range.kind, table.byteData, range.offset, trail - range.firstTrail);
}

uint16_t CodePageUnitToCode(const KtwCodePageTable& table, WCHAR unit) {
  if (unit < table.header.lowestUnit || unit > table.header.highestUnit) return kCodePageUnmapped;
  int low = 0, high = static_cast<int>(table.unitRangeCount) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    const KtwUnitRange& range = table.unitRanges[middle];
    if (unit < range.firstUnit) {
      high = middle - 1;
    } else if (unit > range.lastUnit) {
      low = middle + 1;
    } else {
      return RangeValue(range.kind, table.unitData, range.offset, unit - range.firstUnit);
    }
  }
  return kCodePageUnmapped;
}

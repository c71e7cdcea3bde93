/*
 * Splits strings into character codes and maps the codes to CIDs. A table is filled either by
 * name, from a row of kPredefined plus a record the registry fetches, or by parsing the words of
 * an embedded CMap. Both ways can set m_CodeScheme, which decides how NextCode cuts a string, and
 * can fill m_pDirectMap, where CIDFromCode looks before it turns to the extra ranges or the
 * parent. AppendCode goes the other way and writes a code as bytes. Loading does not clear all
 * earlier contents, so a used table needs Reset first.
 */
#include "core/pdf/font/cmap_table.h"

#include <algorithm>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/word_scanner.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/cmap_words.h"
#include "core/runtime/binary_buffer.h"

namespace {

constexpr uint32_t kDirectMapEntries = 0x10000;
// A chain of parents (usecmap) longer than this is damage, not data.
constexpr int32_t kMaxParentDepth = 8;

struct LeadByteRange {
  uint8_t low;
  uint8_t high;
};

// family is the CMap name without its "-H" or "-V". leads is read only for kCodeSchemeLeadBytes
// rows.
struct PredefinedCMap {
  const char* family;
  int32_t charset;
  int32_t coding;
  int32_t scheme;
  LeadByteRange leads[2];
};

const PredefinedCMap kPredefined[] = {
    {"GB-EUC", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0xA1, 0xFE}, {0, 0}}},
    {"GBpc-EUC", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0xA1, 0xFC}, {0, 0}}},
    {"GBK-EUC", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"GBKp-EUC", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"GBK2K-EUC", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"GBK2K", kCharsetGB1, kCMapCodingGB, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"UniGB-UCS2", kCharsetGB1, kCMapCodingUCS2, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"UniGB-UTF16", kCharsetGB1, kCMapCodingUTF16, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"B5pc", kCharsetCNS1, kCMapCodingBig5, kCodeSchemeLeadBytes, {{0xA1, 0xFC}, {0, 0}}},
    {"HKscs-B5", kCharsetCNS1, kCMapCodingBig5, kCodeSchemeLeadBytes, {{0x88, 0xFE}, {0, 0}}},
    {"ETen-B5", kCharsetCNS1, kCMapCodingBig5, kCodeSchemeLeadBytes, {{0xA1, 0xFE}, {0, 0}}},
    {"ETenms-B5", kCharsetCNS1, kCMapCodingBig5, kCodeSchemeLeadBytes, {{0xA1, 0xFE}, {0, 0}}},
    {"UniCNS-UCS2", kCharsetCNS1, kCMapCodingUCS2, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"UniCNS-UTF16", kCharsetCNS1, kCMapCodingUTF16, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"83pv-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"90ms-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"90msp-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"90pv-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"Add-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"Ext-RKSJ", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"EUC", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeLeadBytes, {{0x8E, 0x8E}, {0xA1, 0xFE}}},
    {"H", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeTwoBytes, {{0x21, 0x7E}, {0, 0}}},
    {"V", kCharsetJapan1, kCMapCodingJIS, kCodeSchemeTwoBytes, {{0x21, 0x7E}, {0, 0}}},
    {"UniJIS-UCS2", kCharsetJapan1, kCMapCodingUCS2, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"UniJIS-UCS2-HW", kCharsetJapan1, kCMapCodingUCS2, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"UniJIS-UTF16", kCharsetJapan1, kCMapCodingUTF16, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"KSC-EUC", kCharsetKorea1, kCMapCodingKorean, kCodeSchemeLeadBytes, {{0xA1, 0xFE}, {0, 0}}},
    {"KSCms-UHC", kCharsetKorea1, kCMapCodingKorean, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"KSCms-UHC-HW", kCharsetKorea1, kCMapCodingKorean, kCodeSchemeLeadBytes, {{0x81, 0xFE}, {0, 0}}},
    {"KSCpc-EUC", kCharsetKorea1, kCMapCodingKorean, kCodeSchemeLeadBytes, {{0xA1, 0xFD}, {0, 0}}},
    {"UniKS-UCS2", kCharsetKorea1, kCMapCodingUCS2, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
    {"UniKS-UTF16", kCharsetKorea1, kCMapCodingUTF16, kCodeSchemeTwoBytes, {{0, 0}, {0, 0}}},
};

uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// span is the last code minus the first, so an entry covers span + 1 codes: 0x10000 to 0x100FF is
// stored as 0xFF.
struct ExtraEntry {
  uint32_t firstCode;
  uint16_t firstCID;
  uint16_t span;
};
static_assert(sizeof(ExtraEntry) == 8, "extra map entries are 8 bytes");

// An extra map is a 4-byte little-endian count followed by that many entries, sorted by first
// code; null counts as empty.
uint32_t ExtraCount(const uint8_t* map) {
  return map ? ReadLE32(map) : 0;
}
const ExtraEntry* ExtraEntries(const uint8_t* map) {
  return reinterpret_cast<const ExtraEntry*>(map + 4);
}

}  // namespace

RIRE_CMapTable::RIRE_CMapTable() = default;

RIRE_CMapTable::~RIRE_CMapTable() {
  Reset();
}

// Returns the table to an empty state from which it can be loaded again, as ReloadAll does.
// Deleting the parent frees the whole chain, since each table owns its own parent.
void RIRE_CMapTable::Reset() {
  CoreMemFree(m_pLeadBytes);
  CoreMemFree(m_pRanges);
  CoreMemFree(m_pDirectMap);
  CoreMemFree(m_pExtraMap);
  delete m_pParent;
  m_pLeadBytes = nullptr;
  m_pRanges = nullptr;
  m_pDirectMap = nullptr;
  m_pExtraMap = nullptr;
  m_pParent = nullptr;
  m_Name.Empty();
  m_Vertical = m_Charset = m_RangeCount = m_Loaded = 0;
  m_Coding = kCMapCodingNone;
  m_CodeScheme = kCodeSchemeTwoBytes;
}

// The zero fill matters: 0 marks an unmapped code, which CIDFromCode passes on to the parent.
bool RIRE_CMapTable::MakeDirectMap() {
  if (m_pDirectMap) return true;
  m_pDirectMap =
      static_cast<uint16_t*>(CoreMemAllocArray(kDirectMapEntries, sizeof(uint16_t), kCoreMemQuietFailure));
  if (!m_pDirectMap) return false;
  CoreMemSet(m_pDirectMap, 0, kDirectMapEntries * sizeof(uint16_t));
  return true;
}

bool RIRE_CMapTable::LoadPredefined(RIRE_CMapRegistry* registry, const CQV_ByteStringView& name,
                                    bool allowPrompt) {
  return LoadPredefinedAt(registry, name, allowPrompt, 0);
}

// Returns false for an empty or unknown name. A known name succeeds even without a record in the
// data file; m_pDirectMap then stays null and CIDFromCode returns the code itself.
bool RIRE_CMapTable::LoadPredefinedAt(RIRE_CMapRegistry* registry, const CQV_ByteStringView& name,
                                      bool allowPrompt, int32_t depth) {
  m_Name = CQV_ByteString(name);
  if (CMapWordIs(name, "Identity-H") || CMapWordIs(name, "Identity-V")) {
    m_Coding = kCMapCodingCID;
    m_Vertical = name[9] == 'V' ? 1 : 0;
    m_Loaded = 1;
    return true;
  }
  const int32_t length = name.GetLength();
  if (length == 0) return false;
  m_Vertical = name[length - 1] == 'V' ? 1 : 0;
  // Cuts the writing-mode suffix: "GBK-EUC-H" is looked up as "GBK-EUC". The names "H" and "V" are
  // too short to cut and have rows of their own.
  const CQV_ByteStringView family = length > 2 ? CQV_ByteStringView(name.GetPtr(), length - 2) : name;
  const PredefinedCMap* entry = nullptr;
  for (const PredefinedCMap& candidate : kPredefined) {
    if (CMapWordIs(family, candidate.family)) {
      entry = &candidate;
      break;
    }
  }
  if (!entry) return false;
  m_Charset = entry->charset;
  m_Coding = entry->coding;
  m_CodeScheme = entry->scheme;
  if (m_CodeScheme == kCodeSchemeLeadBytes) {
    m_pLeadBytes = static_cast<uint8_t*>(CoreMemAlloc(256, kCoreMemQuietFailure));
    if (!m_pLeadBytes) return false;
    CoreMemSet(m_pLeadBytes, 0, 256);
    // Flags each byte that starts a two-byte code; for "90ms-RKSJ" these are 0x81 to 0x9F and 0xE0
    // to 0xFC. The test of high skips unused slots, which would otherwise flag byte 0.
    for (const LeadByteRange& range : entry->leads)
      for (uint32_t b = range.low; range.high != 0 && b <= range.high; ++b) m_pLeadBytes[b] = 1;
  }
  if (registry) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (registry->FindEntry(name, allowPrompt, data, size)) {
      ReadRecord(registry, data, size, allowPrompt, depth);
      CoreMemFree(data);
    }
  }
  m_Loaded = 1;
  return true;
}

// Fills the direct map from a record, then loads the parent named after the body. A record that
// fails a check is dropped silently.
void RIRE_CMapTable::ReadRecord(RIRE_CMapRegistry* registry, const uint8_t* data, uint32_t size,
                                bool allowPrompt, int32_t depth) {
  if (size < 24) return;
  const uint8_t format = data[5];
  const uint32_t firstCode = ReadLE32(data + 8);
  const uint32_t count = ReadLE32(data + 16);
  const uint32_t offset = ReadLE32(data + 20);
  const uint32_t unit = format == 0 ? 2 : format == 2 ? 6 : 0;
  // Dividing avoids the overflow that count * unit could have: a 124-byte record with its body at
  // 24 holds at most 16 six-byte entries.
  if (unit == 0 || offset > size || count > (size - offset) / unit) return;
  if (!MakeDirectMap()) return;
  const uint8_t* body = data + offset;
  if (format == 0) {
    // Format 0 holds consecutive CIDs for the codes from the first code on.
    if (static_cast<uint64_t>(firstCode) + count <= kDirectMapEntries)
      for (uint32_t i = 0; i < count; ++i) m_pDirectMap[firstCode + i] = ReadLE16(body + 2 * i);
  } else {
    // An entry is first code, number of codes and first CID: (0x20, 3, 1) maps 0x20, 0x21 and 0x22
    // to 1, 2 and 3. Entries that would run past 0xFFFF are skipped, and later entries overwrite
    // earlier ones.
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t first = ReadLE16(body + 6 * i);
      const uint32_t span = ReadLE16(body + 6 * i + 2);
      const uint32_t cid = ReadLE16(body + 6 * i + 4);
      if (span == 0 || first + span > kDirectMapEntries) continue;
      for (uint32_t k = 0; k < span; ++k) m_pDirectMap[first + k] = static_cast<uint16_t>(cid + k);
    }
  }
  const uint32_t end = offset + count * unit;
  if (end + 4 > size) return;
  const uint32_t nameLength = ReadLE32(data + end);
  // The depth limit also stops a record that names itself, directly or through others, from
  // recursing without end.
  if (nameLength == 0 || nameLength > size - end - 4 || depth >= kMaxParentDepth) return;
  RIRE_CMapTable* parent = new RIRE_CMapTable;
  if (!parent) return;
  parent->LoadPredefinedAt(registry, CQV_ByteStringView(data + end + 4, static_cast<int32_t>(nameLength)),
                           allowPrompt, depth + 1);
  m_pParent = parent;
}

// A stream that cannot be loaded is parsed as empty, which leaves a zeroed direct map, so codes
// map to 0 and not to themselves. The dictionary's WMode is applied last and replaces what
// "/WMode" in the data set.
bool RIRE_CMapTable::LoadEmbedded(const RIRE_Object* stream) {
  RIRE_StreamLoader loader;
  if (!loader.Load(stream) || loader.GetSize() > UINT32_MAX) {
    LoadEmbeddedData(nullptr, 0);
  } else {
    LoadEmbeddedData(loader.GetData(), static_cast<uint32_t>(loader.GetSize()));
  }
  RIRE_Dictionary* dictionary = stream ? stream->GetDict() : nullptr;
  m_Vertical = dictionary && dictionary->GetInteger("WMode") != 0 ? 1 : 0;
  return true;
}

// Reads word by word, with status recording what the next words mean. Section keywords are tested
// before the status, so a new section starts even when the last one was not closed. The result is
// true in every case.
bool RIRE_CMapTable::LoadEmbeddedData(const uint8_t* data, uint32_t size) {
  enum Status { kNone, kChar, kRange, kWMode, kRegistry, kOrdering, kSupplement, kCodespace };
  if (!MakeDirectMap()) return true;
  m_Loaded = 1;
  RIRE_WordScanner scanner(data, data ? size : 0);
  Status status = kNone;
  uint32_t numbers[3] = {};
  int32_t numberCount = 0;
  CQV_BinaryBuffer extra;
  CQV_BinaryBuffer ranges;
  int32_t rangeCount = 0;
  CodespaceRange pending = {};
  bool haveLower = false;

  for (;;) {
    const CQV_ByteStringView word = scanner.ReadWord();
    if (word.GetLength() == 0) break;
    if (CMapWordIs(word, "begincidchar")) {
      status = kChar;
      numberCount = 0;
    } else if (CMapWordIs(word, "begincidrange")) {
      status = kRange;
      numberCount = 0;
    } else if (CMapWordIs(word, "endcidchar") || CMapWordIs(word, "endcidrange")) {
      status = kNone;
    } else if (CMapWordIs(word, "/WMode")) {
      status = kWMode;
    } else if (CMapWordIs(word, "/Registry")) {
      status = kRegistry;
    } else if (CMapWordIs(word, "/Ordering")) {
      status = kOrdering;
    } else if (CMapWordIs(word, "/Supplement")) {
      status = kSupplement;
    } else if (CMapWordIs(word, "begincodespacerange")) {
      status = kCodespace;
      rangeCount = 0;
      ranges.Clear();
      haveLower = false;
    } else if (CMapWordIs(word, "usecmap")) {
      // A parent of an embedded CMap is not followed.
    } else if (status == kChar || status == kRange) {
      // Both begin words reset numberCount, and so does a full group, so the index stays below 3.
      numbers[numberCount++] = CMapNumberOfWord(word);
      const int32_t need = status == kChar ? 2 : 3;
      if (numberCount < need) continue;
      numberCount = 0;
      // A char group is code and CID, a range group first, last and CID: <20> <7e> 1 maps 0x20 to
      // 1 and 0x7E to 95.
      const uint32_t first = numbers[0];
      const uint32_t last = status == kChar ? numbers[0] : numbers[1];
      const uint32_t cid = status == kChar ? numbers[1] : numbers[2];
      if (last < first) continue;
      if (last < kDirectMapEntries) {
        for (uint32_t code = first; code <= last; ++code)
          m_pDirectMap[code] = static_cast<uint16_t>(cid + (code - first));
      } else if (last - first <= 0xFFFF) {
        const ExtraEntry entry = {first, static_cast<uint16_t>(cid), static_cast<uint16_t>(last - first)};
        extra.AppendBlock(&entry, sizeof(entry));
      }
    } else if (status == kOrdering) {
      // The value is a string or a name: its bytes without the enclosing characters.
      CQV_ByteStringView value = word;
      if (value.GetLength() >= 2 && value[0] == '(')
        value = CQV_ByteStringView(value.GetPtr() + 1, value.GetLength() - 2);
      else if (value.GetLength() >= 1 && value[0] == '/')
        value = CQV_ByteStringView(value.GetPtr() + 1, value.GetLength() - 1);
      m_Charset = CharsetFromCollectionName(value);
      status = kNone;
    } else if (status == kWMode) {
      m_Vertical = CMapNumberOfWord(word) != 0 ? 1 : 0;
      status = kNone;
    } else if (status == kRegistry || status == kSupplement) {
      status = kNone;
    } else if (status == kCodespace) {
      if (CMapWordIs(word, "endcodespacerange")) {
        status = kNone;
        if (rangeCount >= 2) {
          CoreMemFree(m_pRanges);
          m_pRanges = static_cast<CodespaceRange*>(CoreMemAllocArray(
              static_cast<uint64_t>(rangeCount), sizeof(CodespaceRange), kCoreMemQuietFailure));
          if (m_pRanges) {
            CoreMemCopy(m_pRanges, ranges.GetBuffer(),
                        static_cast<size_t>(rangeCount) * sizeof(CodespaceRange));
            m_RangeCount = rangeCount;
            m_CodeScheme = kCodeSchemeRanges;
          }
        } else if (rangeCount == 1) {
          // One range fixes the code width, so no matching is needed: <0000> <FFFF> has length 2
          // and selects two-byte codes.
          const CodespaceRange* only = reinterpret_cast<const CodespaceRange*>(ranges.GetBuffer());
          m_CodeScheme = only->length == 2 ? kCodeSchemeTwoBytes : kCodeSchemeOneByte;
        }
        continue;
      }
      if (word.GetLength() == 0 || word[0] != '<') continue;
      // The hexadecimal digits up to ">", two to a byte; missing digits count as 0.
      int32_t digits = 0;
      while (1 + digits < word.GetLength() && word[1 + digits] != '>') ++digits;
      uint8_t bytes[4] = {};
      // <8140> has 4 digits and gives the bytes 81 40. Only four bytes are stored, but byteCount
      // keeps the full length, so that longer codes are rejected below.
      const int32_t byteCount = digits / 2;
      for (int32_t i = 0; i < byteCount && i < 4; ++i) {
        const int32_t high = HexDigitOrNone(word[1 + 2 * i]);
        const int32_t low = HexDigitOrNone(word[2 + 2 * i]);
        bytes[i] = static_cast<uint8_t>(((high < 0 ? 0 : high) << 4) | (low < 0 ? 0 : low));
      }
      if (!haveLower) {
        pending = {};
        pending.length = byteCount;
        CoreMemCopy(pending.lower, bytes, 4);
        haveLower = true;
      } else {
        CoreMemCopy(pending.upper, bytes, 4);
        haveLower = false;
        // rangeCount grows only with a successful append, so it matches the buffer when the ranges
        // are copied out.
        if (pending.length >= 1 && pending.length <= 4 && ranges.AppendBlock(&pending, sizeof(pending)))
          ++rangeCount;
      }
    }
  }

  // Codes above 0x10000 are kept only for CMaps with codespace ranges.
  const uint32_t extraCount = static_cast<uint32_t>(extra.GetSize()) / sizeof(ExtraEntry);
  if (m_CodeScheme == kCodeSchemeRanges && extraCount > 0) {
    m_pExtraMap =
        static_cast<uint8_t*>(CoreMemAlloc(4 + extraCount * sizeof(ExtraEntry), kCoreMemQuietFailure));
    if (m_pExtraMap) {
      m_pExtraMap[0] = static_cast<uint8_t>(extraCount);
      m_pExtraMap[1] = static_cast<uint8_t>(extraCount >> 8);
      m_pExtraMap[2] = static_cast<uint8_t>(extraCount >> 16);
      m_pExtraMap[3] = static_cast<uint8_t>(extraCount >> 24);
      ExtraEntry* entries = reinterpret_cast<ExtraEntry*>(m_pExtraMap + 4);
      CoreMemCopy(entries, extra.GetBuffer(), extraCount * sizeof(ExtraEntry));
      // CIDFromCode searches by halving and needs ascending first codes. The stable sort keeps the
      // order of equal first codes, so the last one defined is the one found.
      std::stable_sort(entries, entries + extraCount,
                       [](const ExtraEntry& a, const ExtraEntry& b) { return a.firstCode < b.firstCode; });
    }
  }
  return true;
}

uint16_t RIRE_CMapTable::CIDFromCode(uint32_t code) const {
  if (m_Coding == kCMapCodingCID) return static_cast<uint16_t>(code);
  // Without a direct map, as when a predefined CMap had no record, the code serves as the CID.
  if (!m_pDirectMap) return static_cast<uint16_t>(code);
  if (code < kDirectMapEntries) {
    // 0 counts as unmapped, so even a code set to CID 0 is passed to the parent.
    if (m_pDirectMap[code]) return m_pDirectMap[code];
    return m_pParent ? m_pParent->CIDFromCode(code) : 0;
  }
  const uint32_t count = ExtraCount(m_pExtraMap);
  if (count > 0) {
    const ExtraEntry* entries = ExtraEntries(m_pExtraMap);
    // The last entry whose first code is not above the code.
    uint32_t low = 0, high = count;
    // Counts the entries that start at or below the code. With first codes 0x10000, 0x20000 and
    // 0x30000, code 0x20005 ends with low at 2, so entry 1 is tried; if its first CID is 500 and
    // its span at least 5, the result is 505.
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      if (entries[middle].firstCode <= code)
        low = middle + 1;
      else
        high = middle;
    }
    if (low > 0) {
      const ExtraEntry& entry = entries[low - 1];
      if (code - entry.firstCode <= entry.span)
        return static_cast<uint16_t>(entry.firstCID + (code - entry.firstCode));
    }
  }
  return m_pParent ? m_pParent->CIDFromCode(code) : 0;
}

// Returns 2 for a complete code, 1 when more bytes are needed and 0 when no range fits. Ranges
// shorter than count are passed over; of the others, the last one that accepts the leading byte
// decides.
int32_t RIRE_CMapTable::MatchRanges(const uint8_t* codeBytes, int32_t count) const {
  for (int32_t r = m_RangeCount - 1; r >= 0; --r) {
    const CodespaceRange& range = m_pRanges[r];
    if (range.length < count) continue;
    int32_t matched = 0;
    while (matched < count && codeBytes[matched] >= range.lower[matched] &&
           codeBytes[matched] <= range.upper[matched])
      ++matched;
    if (matched == range.length) return 2;
    // A code whose first byte fits but a later one does not is still taken whole: for <8140>
    // <9FFC>, the bytes 81 20 give 2 and are read as one two-byte code, while 81 alone gives 1.
    if (matched > 0) return count == range.length ? 2 : 1;
  }
  return 0;
}

// Advances offset past the bytes it reads. Inside the string at least one byte is consumed, which
// is what ends the loop in CountCodes; an offset outside it gives 0 and does not move.
uint32_t RIRE_CMapTable::NextCode(const uint8_t* string, int32_t size, int32_t& offset) const {
  if (offset < 0 || offset >= size) return 0;
  switch (m_CodeScheme) {
    case kCodeSchemeOneByte:
      return string[offset++];
    case kCodeSchemeTwoBytes: {
      const uint32_t high = string[offset++];
      // A lone last byte becomes the high byte: 41 gives 0x4100.
      if (offset >= size) return high << 8;
      return (high << 8) | string[offset++];
    }
    case kCodeSchemeLeadBytes: {
      const uint8_t first = string[offset++];
      // A lead byte at the very end of the string has no partner and is returned alone.
      if (!m_pLeadBytes || !m_pLeadBytes[first] || offset >= size) return first;
      return (static_cast<uint32_t>(first) << 8) | string[offset++];
    }
    default: {
      uint8_t bytes[4] = {};
      uint32_t code = 0;
      for (int32_t count = 1; count <= 4 && offset < size; ++count) {
        bytes[count - 1] = string[offset++];
        code = (code << 8) | bytes[count - 1];
        const int32_t match = MatchRanges(bytes, count);
        if (match == 2) return code;
        if (match == 0) return 0;
      }
      return 0;
    }
  }
}

// Must count as NextCode reads, including incomplete codes at the end: 5 bytes are 3 two-byte
// codes, and a trailing lead byte counts as one.
int32_t RIRE_CMapTable::CountCodes(const uint8_t* string, int32_t size) const {
  if (size <= 0) return 0;
  switch (m_CodeScheme) {
    case kCodeSchemeOneByte:
      return size;
    case kCodeSchemeTwoBytes:
      return (size + 1) / 2;
    case kCodeSchemeLeadBytes: {
      int32_t count = 0;
      for (int32_t i = 0; i < size; ++i, ++count)
        if (m_pLeadBytes && m_pLeadBytes[string[i]]) ++i;
      return count;
    }
    default: {
      int32_t count = 0, offset = 0;
      while (offset < size) {
        NextCode(string, size, offset);
        ++count;
      }
      return count;
    }
  }
}

int32_t RIRE_CMapTable::CodeSize(uint32_t code) const {
  if (m_CodeScheme == kCodeSchemeOneByte) return 1;
  if (m_CodeScheme == kCodeSchemeTwoBytes) return 2;
  if (code < 0x100) return 1;
  if (code < 0x10000) return 2;
  return code < 0x1000000 ? 3 : 4;
}

// Writes the code high byte first and returns the number of bytes, at most 4; buffer must have
// room for them.
int32_t RIRE_CMapTable::AppendCode(uint8_t* buffer, uint32_t code) const {
  if (m_CodeScheme == kCodeSchemeOneByte) {
    buffer[0] = static_cast<uint8_t>(code);
    return 1;
  }
  if (m_CodeScheme == kCodeSchemeTwoBytes) {
    buffer[0] = static_cast<uint8_t>(code >> 8);
    buffer[1] = static_cast<uint8_t>(code);
    return 2;
  }
  if (code >= 0x10000) {
    const int32_t n = code < 0x1000000 ? 3 : 4;
    for (int32_t i = 0; i < n; ++i) buffer[i] = static_cast<uint8_t>(code >> (8 * (n - 1 - i)));
    return n;
  }
  if (code >= 0x100) {
    buffer[0] = static_cast<uint8_t>(code >> 8);
    buffer[1] = static_cast<uint8_t>(code);
    return 2;
  }
  // A code below 0x100 may still belong to a longer codespace range, where its leading zero bytes
  // are part of the code; without a fitting range it is written as one byte.
  int32_t n = 1;
  if (m_CodeScheme == kCodeSchemeRanges) {
    const uint8_t full[4] = {0, 0, 0, static_cast<uint8_t>(code)};
    // The longest form wins. With the ranges <00> <80> and <0000> <00FF>, code 0x20 finds no range
    // of length 4 or 3; at length 2 the tail 00 20 fits, so two bytes are written although the
    // one-byte range fits as well.
    for (int32_t length = 4; length >= 1; --length) {
      const uint8_t* tail = full + 4 - length;
      bool complete = false;
      for (int32_t r = 0; r < m_RangeCount && !complete; ++r) {
        const CodespaceRange& range = m_pRanges[r];
        if (range.length != length) continue;
        complete = true;
        for (int32_t i = 0; i < length; ++i)
          if (tail[i] < range.lower[i] || tail[i] > range.upper[i]) complete = false;
      }
      if (complete) {
        n = length;
        break;
      }
    }
  }
  for (int32_t i = 0; i < n - 1; ++i) buffer[i] = 0;
  buffer[n - 1] = static_cast<uint8_t>(code);
  return n;
}

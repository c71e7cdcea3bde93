/*
 * Turns a font's ToUnicode CMap into a map from character codes to text. LoadData scans the words
 * of the decoded stream and passes codes with their texts to StoreText, which gathers entries in a
 * Pending list; Finish then sorts them into m_CodeMap. A stored value is either one UTF-16 unit
 * or, with the top bit set, a position in m_TextBuffer where a length unit precedes the text.
 * Lookup reads both forms and turns to a collection's CID table for codes the map lacks.
 */
#include "core/pdf/font/unicode_map.h"

#include <algorithm>

#include "core/pdf/document/stream_loader.h"
#include "core/pdf/document/word_scanner.h"
#include "core/pdf/font/cmap_registry.h"
#include "core/pdf/font/cmap_words.h"

namespace {

constexpr uint32_t kReferenceBit = 0x80000000u;
// Texts longer than this are not text a code stands for; a longer destination is cut.
constexpr int32_t kMaxTextUnits = 512;

bool IsHexString(const CQV_ByteStringView& word) {
  return word.GetLength() >= 3 && word[0] == '<' && word[word.GetLength() - 1] == '>';
}

// The units of a word: its hexadecimal digits in groups of four; a shorter tail is dropped.
int32_t TextOfWord(const CQV_ByteStringView& word, WCHAR* units) {
  // <D83DDE00> gives the two units D83D and DE00, while <41> gives none. The closing bracket is no
  // digit and ends the loop.
  if (word.GetLength() == 0 || word[0] != '<') return 0;
  int32_t count = 0, digits = 0;
  uint32_t unit = 0;
  for (int32_t i = 1; i < word.GetLength() && count < kMaxTextUnits; ++i) {
    const int32_t digit = HexDigitOrNone(word[i]);
    if (digit < 0) break;
    unit = unit * 16 + static_cast<uint32_t>(digit);
    if (++digits == 4) {
      units[count++] = static_cast<WCHAR>(unit);
      unit = 0;
      digits = 0;
    }
  }
  return count;
}

// Adds 1 to the last unit with carry to the left; a carry out of the first unit puts 0x0001 in
// front.
void IncrementText(WCHAR* units, int32_t& length) {
  // {0x0041, 0xFFFF} becomes {0x0042, 0x0000}.
  for (int32_t i = length - 1; i >= 0; --i) {
    if (units[i] != 0xFFFF) {
      ++units[i];
      return;
    }
    units[i] = 0;
  }
  if (length >= kMaxTextUnits) return;
  for (int32_t i = length; i > 0; --i) units[i] = units[i - 1];
  units[0] = 1;
  ++length;
}

struct Entry {
  uint32_t code;
  // Order of listing, needed because std::sort does not promise to keep entries with equal codes
  // in their order.
  uint32_t sequence;
  uint32_t value;
};

}  // namespace

// Entries are gathered unsorted and sorted once at the end, so a map listed out of order does not
// cost a shift of the whole array for every code.
struct RIRE_UnicodeMap::Pending {
  CQV_BinaryBuffer entries;
  uint32_t count = 0;
};

// Returns false when the entry limit is reached or memory runs out. Empty text is dropped but
// counts as success, unless asReference is set, which files the text in the buffer whatever its
// length.
bool RIRE_UnicodeMap::StoreText(Pending& pending, uint32_t code, const WCHAR* text, int32_t length,
                                bool asReference) {
  if (pending.count >= kMaxEntries) return false;
  uint32_t value = 0;
  if (length == 1 && !asReference) {
    value = text[0];
  } else {
    if (length == 0 && !asReference) return true;
    // Positions count 16-bit units. In an empty buffer the text 0066 0069 is stored as 0002 0066
    // 0069 with value 0x80000000; the next text gets position 3 and value 0x80000003.
    const uint32_t position = static_cast<uint32_t>(m_TextBuffer.GetSize()) / 2;
    if (position >= kReferenceBit) return false;
    const WCHAR lengthUnit = static_cast<WCHAR>(length);
    if (!m_TextBuffer.AppendBlock(&lengthUnit, 2) ||
        !m_TextBuffer.AppendBlock(text, length * static_cast<int32_t>(sizeof(WCHAR))))
      return false;
    value = kReferenceBit | position;
  }
  const Entry entry = {code, pending.count, value};
  if (!pending.entries.AppendBlock(&entry, sizeof(entry))) return false;
  ++pending.count;
  return true;
}

void RIRE_UnicodeMap::Finish(Pending& pending) {
  Entry* entries = reinterpret_cast<Entry*>(pending.entries.GetBuffer());
  const uint32_t count = pending.count;
  if (count == 0) return;
  std::sort(entries, entries + count, [](const Entry& a, const Entry& b) {
    return a.code != b.code ? a.code < b.code : a.sequence < b.sequence;
  });
  m_CodeMap.Reserve(static_cast<int32_t>(count), 1024);
  // A code listed again takes the later value.
  for (uint32_t i = 0; i < count; ++i) {
    if (i + 1 < count && entries[i + 1].code == entries[i].code) continue;
    m_CodeMap.Set(entries[i].code, entries[i].value);
  }
}

void RIRE_UnicodeMap::Load(const RIRE_Object* stream, bool multiByte, RIRE_CMapRegistry* registry) {
  RIRE_StreamLoader loader;
  if (!loader.Load(stream) || loader.GetSize() > UINT32_MAX) return;
  LoadData(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), multiByte, registry);
}

void RIRE_UnicodeMap::LoadData(const uint8_t* data, uint32_t size, bool multiByte,
                               RIRE_CMapRegistry* registry) {
  RIRE_WordScanner scanner(data, data ? size : 0);
  Pending pending;
  pending.entries.EstimateSize(
      static_cast<int32_t>(std::min<uint32_t>(size / 8, kMaxEntries) * sizeof(Entry)), 1024 * sizeof(Entry));
  WCHAR* text =
      static_cast<WCHAR*>(CoreMemAllocArray(kMaxTextUnits + 1, sizeof(WCHAR), kCoreMemQuietFailure));
  if (!text) return;
  int32_t collection = 0;
  bool failed = false;

  while (!failed) {
    const CQV_ByteStringView word = scanner.ReadWord();
    if (word.GetLength() == 0) break;
    if (CMapWordIs(word, "beginbfchar")) {
      for (;;) {
        const CQV_ByteStringView source = scanner.ReadWord();
        if (source.GetLength() == 0 || CMapWordIs(source, "endbfchar")) break;
        const CQV_ByteStringView destination = scanner.ReadWord();
        if (!IsHexString(source) || !IsHexString(destination)) {
          failed = true;
          break;
        }
        // A one-byte font accepts codes of up to two digits: <41> is four characters long, <0041>
        // six. The destination has been read already, so skipping keeps the scanner in step with
        // the pairs.
        if (!multiByte && source.GetLength() >= 5) continue;
        const int32_t length = TextOfWord(destination, text);
        StoreText(pending, CMapNumberOfWord(source), text, length, false);
      }
    } else if (CMapWordIs(word, "beginbfrange")) {
      for (;;) {
        const CQV_ByteStringView lowWord = scanner.ReadWord();
        if (lowWord.GetLength() == 0 || CMapWordIs(lowWord, "endbfrange")) break;
        const CQV_ByteStringView highWord = scanner.ReadWord();
        if (!IsHexString(lowWord) || !IsHexString(highWord)) {
          failed = true;
          break;
        }
        const CQV_ByteStringView destination = scanner.ReadWord();
        const bool isArray = CMapWordIs(destination, "[");
        const uint32_t low = CMapNumberOfWord(lowWord);
        const uint32_t high = CMapNumberOfWord(highWord);
        if (!multiByte && (lowWord.GetLength() >= 5 || highWord.GetLength() >= 5)) {
          if (!isArray) continue;
          // The array has to be read to its end here, or its items would be taken for the bounds
          // of the next range.
          for (;;) {
            const CQV_ByteStringView item = scanner.ReadWord();
            if (item.GetLength() == 0 || CMapWordIs(item, "]")) break;
            if (!IsHexString(item)) {
              failed = true;
              break;
            }
          }
          if (failed) break;
          continue;
        }
        if (!isArray) {
          // Leaves the section at once; the outer loop passes over the words that remain until it
          // meets one it knows.
          if (high == 0xFFFFFFFFu) break;
          if (!IsHexString(destination)) {
            failed = true;
            break;
          }
          if (high < low) continue;
          // Comparing the difference avoids the overflow that high - low + 1 could have. A longer
          // range is cut to its first kMaxRangeCodes codes.
          const uint32_t last = high - low >= kMaxRangeCodes ? low + (kMaxRangeCodes - 1) : high;
          int32_t length = TextOfWord(destination, text);
          if (length == 1) {
            // <01> <03> <0041> maps codes 1, 2 and 3 to 0x41, 0x42 and 0x43.
            const uint32_t first = CMapNumberOfWord(destination);
            for (uint32_t code = low, step = 0; code <= last; ++code, ++step) {
              WCHAR unit = static_cast<WCHAR>(first + step);
              if (!StoreText(pending, code, &unit, 1, false)) break;
              if (code == last) break;
            }
          } else {
            for (uint32_t code = low;; ++code) {
              // The text is counted up in place, so each code builds on the one before; the first
              // takes the destination as written.
              if (code != low) IncrementText(text, length);
              if (!StoreText(pending, code, text, length, true)) break;
              if (code == last) break;
            }
          }
          continue;
        }
        // An array of destinations, one per code; a word holding "]" ends it early.
        uint32_t code = low;
        bool ended = false;
        for (;;) {
          // A range with high below low stores nothing and leaves its items to the loop after this
          // one.
          if (code > high || (code - low) >= kMaxRangeCodes) break;
          const CQV_ByteStringView item = scanner.ReadWord();
          if (item.GetLength() == 0) {
            ended = true;
            break;
          }
          bool closes = false;
          for (int32_t i = 0; i < item.GetLength(); ++i) closes = closes || item[i] == ']';
          if (closes) {
            ended = true;
            break;
          }
          if (!IsHexString(item)) {
            failed = true;
            break;
          }
          StoreText(pending, code, text, TextOfWord(item, text), false);
          // Tested before the increment, which would wrap to 0 for a high of 0xFFFFFFFF.
          if (code == high) break;
          ++code;
        }
        if (failed) break;
        // Items beyond the range are read and discarded up to the bracket, so that the next word
        // read is a new range's low code.
        while (!ended) {
          const CQV_ByteStringView item = scanner.ReadWord();
          if (item.GetLength() == 0 || CMapWordIs(item, "]")) break;
          if (!IsHexString(item)) {
            failed = true;
            break;
          }
        }
        if (failed) break;
      }
    } else if (CMapWordIs(word, "/Adobe-GB1-UCS2")) {
      // These names pick the collection whose table serves the codes the stream does not list;
      // with several, the last one counts.
      collection = kCharsetGB1;
    } else if (CMapWordIs(word, "/Adobe-CNS1-UCS2")) {
      collection = kCharsetCNS1;
    } else if (CMapWordIs(word, "/Adobe-Japan1-UCS2")) {
      collection = kCharsetJapan1;
    } else if (CMapWordIs(word, "/Adobe-Korea1-UCS2")) {
      collection = kCharsetKorea1;
    }
  }
  CoreMemFree(text);
  // The pending entries have not reached m_CodeMap at this point, so the gathered text is what has
  // to be undone.
  if (failed) {
    // A structural fault drops the whole map: the font falls back to its own tables.
    m_TextBuffer.Clear();
    return;
  }
  Finish(pending);
  if (collection) {
    RIRE_CMapRegistry* source = registry ? registry : RIRE_CMapRegistry::Get();
    m_pBaseTable = source ? source->GetCIDUnicodeTable(collection, false) : nullptr;
  }
}

CQV_WideString RIRE_UnicodeMap::Lookup(uint32_t code) const {
  if (m_Identity) return CQV_WideString(static_cast<WCHAR>(code));
  uint32_t value = 0;
  if (m_CodeMap.Find(code, value)) {
    if (!(value & kReferenceBit)) return CQV_WideString(static_cast<WCHAR>(value));
    const uint32_t position = value & ~kReferenceBit;
    const uint32_t units = static_cast<uint32_t>(m_TextBuffer.GetSize()) / 2;
    // Once position is known to be below units, units - position - 1 cannot wrap; a length running
    // past the end yields empty text.
    if (position >= units) return CQV_WideString();
    const WCHAR* buffer = reinterpret_cast<const WCHAR*>(m_TextBuffer.GetBuffer());
    const uint32_t length = buffer[position];
    if (length > units - position - 1) return CQV_WideString();
    return CQV_WideString(buffer + position + 1, static_cast<int32_t>(length));
  }
  if (m_pBaseTable)
    return CQV_WideString(static_cast<WCHAR>(m_pBaseTable->UnicodeFromCID(static_cast<uint16_t>(code))));
  return CQV_WideString();
}

// Walks the map and returns the first code whose value is exactly this unit. Texts in the buffer
// cannot match, since their values have the top bit set; the identity flag and the base table are
// not consulted. A result of 0 means no match, but can also be code 0 itself.
uint32_t RIRE_UnicodeMap::ReverseLookup(WCHAR unicode) const {
  int32_t position = m_CodeMap.FirstPosition();
  while (position) {
    uint32_t code = 0, value = 0;
    m_CodeMap.NextEntry(position, code, value);
    if (value == unicode) return code;
  }
  return 0;
}

/*
 * Converts text between UTF-16 and byte encodings through two public converters, which pick UTF-8,
 * UTF-16 or a table loop by page number. Their counts are in/out: input length and output room go
 * in, consumed and produced amounts come out, so a caller that measures first must reload them
 * before the filling call. On top of them sit static objects of function pointers, one for each
 * table page, whose string functions measure, allocate and fill; the default object goes to the
 * platform instead.
 */
#include "core/runtime/code_page.h"

#include <climits>

#include "platform/win32/code_page_api.h"
#include "platform/win32/code_page_tables.h"

namespace {

// The tables are the platform's, so this converter and MultiByteToWideChar give the same
// characters.
void TableToUnicode(const KtwCodePageTable& table, const uint8_t* bytes, int32_t byteCount, WCHAR* units,
                    int32_t room, int32_t* consumed, int32_t* produced) {
  // Index i advances by one or two bytes and out by one unit, so out never exceeds i and needs no
  // overflow check.
  int32_t i = 0, out = 0;
  while (i < byteCount) {
    if (units != nullptr && out >= room) break;
    uint16_t unit;
    int32_t length = 1;
    if (!CodePageIsLeadByte(table, bytes[i])) {
      unit = CodePageByteToUnit(table, bytes[i]);
    } else {
      // A lead byte whose trail byte is missing produces nothing and is not consumed, so a
      // caller converting a stream in chunks can hand it in again with the rest.
      if (i + 1 >= byteCount) break;
      // A zero is never a trail byte: as on Windows the lead byte stands alone for the default
      // unit and the zero is a character of its own.
      if (bytes[i + 1] != 0) {
        unit = CodePagePairToUnit(table, bytes[i], bytes[i + 1]);
        length = 2;
      } else {
        // Only a marker: the shared check below turns it into the page's default unit, and length
        // stays 1 so that the zero byte is read on the next round.
        unit = kCodePageUnmapped;
      }
    }
    if (unit == kCodePageUnmapped) unit = table.header.defaultUnit;
    if (units != nullptr) units[out] = unit;
    ++out;
    i += length;
  }
  *consumed = i;
  *produced = out;
}

// Converts unit by unit, stopping before the first one whose bytes do not fit, so a two-byte code
// is never split. Each surrogate is looked up by itself, as the table maps single units.
void TableFromUnicode(const KtwCodePageTable& table, const WCHAR* units, int32_t unitCount, uint8_t* bytes,
                      int32_t room, int32_t* consumed, int32_t* produced) {
  int32_t i = 0, out = 0;
  for (; i < unitCount; ++i) {
    uint16_t code = CodePageUnitToCode(table, units[i]);
    if (code == kCodePageUnmapped) code = table.header.defaultByteChar;
    // The code's size gives its byte count: 0x41 is written as one byte, 0x8140 as 0x81 then 0x40.
    int32_t length = code > 0xFF ? 2 : 1;
    // The byte count must stay a 32-bit number, also when only measuring.
    if (length > INT32_MAX - out) break;
    if (bytes != nullptr) {
      // Subtracting from room avoids the overflow that out + length could meet near INT32_MAX.
      if (length > room - out) break;
      if (length == 2) {
        bytes[out] = static_cast<uint8_t>(code >> 8);
        bytes[out + 1] = static_cast<uint8_t>(code);
      } else {
        bytes[out] = static_cast<uint8_t>(code);
      }
    }
    out += length;
  }
  *consumed = i;
  *produced = out;
}

// Shared precondition of the converters. A null input passes when its count is zero or negative;
// with a positive count both counts are cleared, so a caller that ignores the result sees nothing
// converted. When either count pointer is null, neither is written.
bool CheckCounts(const void* input, int32_t* inCount, int32_t* outCount) {
  if (inCount == nullptr || outCount == nullptr) return false;
  if (input == nullptr && *inCount > 0) {
    *inCount = 0;
    *outCount = 0;
    return false;
  }
  return true;
}

// Wide to bytes and back through a table page, measuring first and then filling a string of
// exactly the measured size.
template <uint32_t Page>
CQV_WideString TableBytesToWide(const CQV_ByteString& bytes) {
  int32_t byteCount = bytes.GetLength();
  int32_t unitCount = 0;
  // A null output makes this call measure only. Empty input also leaves here, with a unit count of
  // 0.
  if (CodePageToUnicode(Page, bytes.GetPtr(), &byteCount, nullptr, &unitCount) != 1 || unitCount <= 0)
    return CQV_WideString();
  CQV_WideString result;
  WCHAR* buffer = result.GetBuffer(unitCount);
  if (buffer == nullptr) return CQV_WideString();
  int32_t room = unitCount;
  // The measuring call overwrote byteCount with what it consumed, which is less than the length
  // when the text ends in a lone lead byte.
  byteCount = bytes.GetLength();
  if (CodePageToUnicode(Page, bytes.GetPtr(), &byteCount, buffer, &room) != 1) {
    result.ReleaseBuffer(0);
    return CQV_WideString();
  }
  // Sets the length to the units really written.
  result.ReleaseBuffer(room);
  return result;
}

// The mirror of TableBytesToWide, with the same two passes and the same reload of the input count
// before the second. Every failure gives an empty string.
template <uint32_t Page>
CQV_ByteString TableWideToBytes(const CQV_WideString& text) {
  int32_t unitCount = text.GetLength();
  int32_t byteCount = 0;
  if (UnicodeToCodePage(Page, text.c_str(), &unitCount, nullptr, &byteCount) != 1 || byteCount <= 0)
    return CQV_ByteString();
  CQV_ByteString result;
  char* buffer = result.GetBuffer(byteCount);
  if (buffer == nullptr) return CQV_ByteString();
  int32_t room = byteCount;
  unitCount = text.GetLength();
  if (UnicodeToCodePage(Page, text.c_str(), &unitCount, reinterpret_cast<uint8_t*>(buffer), &room) != 1) {
    result.ReleaseBuffer(0);
    return CQV_ByteString();
  }
  result.ReleaseBuffer(room);
  return result;
}

// The page is a template argument because a plain function pointer carries no state: each page
// gets its own function returning its own number.
template <uint32_t Page>
uint32_t TablePageNumber() {
  return Page;
}

// Passing the explicit length keeps embedded zeros in the text and a terminator out of the
// returned count. The platform call rejects a length of 0, hence the early return for empty text.
CQV_WideString SystemBytesToWide(const CQV_ByteString& bytes) {
  if (bytes.IsEmpty()) return CQV_WideString();
  int needed = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), bytes.GetLength(), nullptr, 0);
  if (needed <= 0) return CQV_WideString();
  CQV_WideString result;
  WCHAR* buffer = result.GetBuffer(needed);
  if (buffer == nullptr) return CQV_WideString();
  int written = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), bytes.GetLength(), buffer, needed);
  result.ReleaseBuffer(written > 0 ? written : 0);
  return result;
}

// The two trailing nulls leave the replacement for unmappable characters to the system default and
// ask for no report that it was used.
CQV_ByteString SystemWideToBytes(const CQV_WideString& text) {
  if (text.IsEmpty()) return CQV_ByteString();
  int needed = WideCharToMultiByte(CP_ACP, 0, text.c_str(), text.GetLength(), nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return CQV_ByteString();
  CQV_ByteString result;
  char* buffer = result.GetBuffer(needed);
  if (buffer == nullptr) return CQV_ByteString();
  int written =
      WideCharToMultiByte(CP_ACP, 0, text.c_str(), text.GetLength(), buffer, needed, nullptr, nullptr);
  result.ReleaseBuffer(written > 0 ? written : 0);
  return result;
}

// The initializers follow the member order of CQV_CodePage: to Unicode, from Unicode, page number.
#define QV_TABLE_CODE_PAGE(page) \
  { TableBytesToWide<page>, TableWideToBytes<page>, TablePageNumber<page> }

CQV_CodePage g_DefaultCodePage = {SystemBytesToWide, SystemWideToBytes, nullptr};

// In the order of kCodePageTables.
CQV_CodePage g_TableCodePages[kCodePageTableCount] = {
    QV_TABLE_CODE_PAGE(874),  QV_TABLE_CODE_PAGE(932),  QV_TABLE_CODE_PAGE(936),  QV_TABLE_CODE_PAGE(949),
    QV_TABLE_CODE_PAGE(950),  QV_TABLE_CODE_PAGE(1250), QV_TABLE_CODE_PAGE(1251), QV_TABLE_CODE_PAGE(1252),
    QV_TABLE_CODE_PAGE(1253), QV_TABLE_CODE_PAGE(1254), QV_TABLE_CODE_PAGE(1255), QV_TABLE_CODE_PAGE(1256),
    QV_TABLE_CODE_PAGE(1257), QV_TABLE_CODE_PAGE(1258),
};

#undef QV_TABLE_CODE_PAGE

// Writes c in exactly length bytes; the caller picks the length from the value and checks the
// room. The lead byte takes the top bits and each later byte six more: U+20AC with length 3
// becomes E2 82 AC.
void WriteUTF8(uint8_t* out, uint32_t c, int32_t length) {
  switch (length) {
    case 1:
      out[0] = static_cast<uint8_t>(c);
      break;
    case 2:
      out[0] = static_cast<uint8_t>(0xC0 | c >> 6);
      out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      break;
    case 3:
      out[0] = static_cast<uint8_t>(0xE0 | c >> 12);
      out[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      break;
    default:
      out[0] = static_cast<uint8_t>(0xF0 | c >> 18);
      out[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
      out[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
      out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      break;
  }
}

}  // namespace

// The index found in kCodePageTables is used directly in g_TableCodePages, so both arrays must
// keep the same order. The result points to a shared static object that the caller must not free.
CQV_CodePage* GetCodePageObject(uint32_t number) {
  if (number == 0) return &g_DefaultCodePage;
  for (int i = 0; i < kCodePageTableCount; ++i)
    if (kCodePageTables[i].header.number == number) return &g_TableCodePages[i];
  return nullptr;
}

// A small state machine: pending counts the continuation bytes still due and codePoint gathers
// their bits. Since consumed moves only when a character is complete, a sequence cut off at the
// end of the input, or one without room, stays unconsumed and can be passed in again.
int32_t UTF8ToUTF16(const uint8_t* bytes, int32_t* byteCount, WCHAR* units, int32_t* unitCount) {
  if (!CheckCounts(bytes, byteCount, unitCount)) return -1;
  int32_t length = *byteCount;
  int32_t room = *unitCount;
  int32_t consumed = 0, produced = 0;
  uint32_t pending = 0, codePoint = 0;
  for (int32_t i = 0; i < length; ++i) {
    uint8_t byte = bytes[i];
    if (byte < 0x80) {
      // An ASCII byte abandons an unfinished sequence: E2 82 41 yields just 'A', with all three
      // bytes consumed.
      pending = 0;
      if (units != nullptr) {
        if (produced >= room) break;
        units[produced] = byte;
      }
      ++produced;
      consumed = i + 1;
      continue;
    }
    if (byte < 0xC0) {
      if (pending == 0) break;
      --pending;
      // The lead byte put its bits in their final place, so each continuation byte fills the next
      // lower six. For E2 82 AC: 0x2000, then 0x2080, then 0x20AC.
      codePoint |= static_cast<uint32_t>(byte & 0x3F) << (6 * pending);
      if (pending != 0) continue;
      if (codePoint < 0x10000) {
        if (units != nullptr) {
          if (produced >= room) break;
          units[produced] = static_cast<WCHAR>(codePoint);
        }
        ++produced;
      } else if (codePoint <= 0x10FFFF) {
        if (units != nullptr) {
          // Both halves of a pair must fit, so a pair is never split between two calls.
          if (room - produced < 2) break;
          // U+1F600 less 0x10000 is 0xF600, whose top bits give D83D and low ten bits DE00. The
          // low half needs no subtraction because 0x10000 has those bits clear.
          units[produced] = static_cast<WCHAR>(0xD800 | (codePoint - 0x10000) >> 10);
          units[produced + 1] = static_cast<WCHAR>(0xDC00 | (codePoint & 0x3FF));
        }
        produced += 2;
      }
      // A value above 0x10FFFF also arrives here: it has produced no unit, but its bytes count as
      // consumed and decoding goes on.
      consumed = i + 1;
      continue;
    }
    // A lead byte starts afresh even when an earlier sequence is unfinished, whose bits are then
    // overwritten.
    if (byte < 0xE0) {
      pending = 1;
      codePoint = static_cast<uint32_t>(byte & 0x1F) << 6;
    } else if (byte < 0xF0) {
      pending = 2;
      codePoint = static_cast<uint32_t>(byte & 0x0F) << 12;
    } else if (byte < 0xF8) {
      pending = 3;
      codePoint = static_cast<uint32_t>(byte & 0x07) << 18;
    } else if (byte < 0xFC) {
      // Five- and six-byte forms are still followed, so their continuation bytes are not taken for
      // stray ones that would end the conversion.
      pending = 4;
      codePoint = static_cast<uint32_t>(byte & 0x03) << 24;
    } else if (byte < 0xFE) {
      pending = 5;
      codePoint = static_cast<uint32_t>(byte & 0x01) << 30;
    } else {
      break;
    }
  }
  *byteCount = consumed;
  *unitCount = produced;
  return 1;
}

// Takes one or two units per round and advances both counters only after the whole sequence fits,
// so the returned counts always fall on a character boundary.
int32_t UTF16ToUTF8(const WCHAR* units, int32_t* unitCount, uint8_t* bytes, int32_t* byteCount) {
  if (!CheckCounts(units, unitCount, byteCount)) return -1;
  int32_t length = *unitCount;
  int32_t room = *byteCount;
  int32_t i = 0, produced = 0;
  while (i < length) {
    uint32_t c = units[i];
    int32_t taken = 1;
    int32_t size;
    // A pair is one character of four bytes; writing each surrogate alone would give CESU-8,
    // which UTF-8 readers reject.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0xF600, and adding 0x10000 makes U+1F600.
      c = (((c & 0x3FF) << 10) | (units[i + 1] & 0x3FFu)) + 0x10000;
      taken = 2;
      size = 4;
    } else {
      size = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    }
    // Applies when measuring too, since units can grow to three bytes each; the conversion then
    // ends with part of the input unconsumed.
    if (size > INT32_MAX - produced) break;
    if (bytes != nullptr) {
      if (size > room - produced) break;
      WriteUTF8(bytes + produced, c, size);
    }
    produced += size;
    i += taken;
  }
  *unitCount = i;
  *byteCount = produced;
  return 1;
}

int32_t CodePageToUnicode(uint32_t codePage, const uint8_t* bytes, int32_t* byteCount, WCHAR* units,
                          int32_t* unitCount) {
  if (!CheckCounts(bytes, byteCount, unitCount)) return -1;
  // Empty or negative input succeeds before the page is looked at, so even an unknown page number
  // returns 1 here.
  if (*byteCount < 1) {
    *byteCount = 0;
    *unitCount = 0;
    return 1;
  }
  if (codePage == kCodePageUTF8) return UTF8ToUTF16(bytes, byteCount, units, unitCount);
  if (codePage == kCodePageUTF16LE || codePage == kCodePageUTF16BE) {
    // An odd last byte is left unconsumed: 5 bytes give 2 units and a consumed count of 4.
    int32_t count = *byteCount / 2;
    // Too little room shortens the conversion instead of failing it; negative room counts as none.
    if (units != nullptr && *unitCount < count) count = *unitCount < 0 ? 0 : *unitCount;
    if (units != nullptr) {
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* pair = bytes + 2 * i;
        units[i] = codePage == kCodePageUTF16LE ? static_cast<WCHAR>(pair[0] | pair[1] << 8)
                                                : static_cast<WCHAR>(pair[0] << 8 | pair[1]);
      }
    }
    *byteCount = 2 * count;
    *unitCount = count;
    return 1;
  }
  const KtwCodePageTable* table = FindCodePageTable(codePage);
  if (table == nullptr) {
    *byteCount = 0;
    *unitCount = 0;
    return -1;
  }
  // The counts go in by value as well as by address, so the loop works from the original numbers
  // while the results replace them.
  TableToUnicode(*table, bytes, *byteCount, units, *unitCount, byteCount, unitCount);
  return 1;
}

int32_t UnicodeToCodePage(uint32_t codePage, const WCHAR* units, int32_t* unitCount, uint8_t* bytes,
                          int32_t* byteCount) {
  if (!CheckCounts(units, unitCount, byteCount)) return -1;
  if (*unitCount < 1) {
    *unitCount = 0;
    *byteCount = 0;
    return 1;
  }
  if (codePage == kCodePageUTF8) return UTF16ToUTF8(units, unitCount, bytes, byteCount);
  if (codePage == kCodePageUTF16LE || codePage == kCodePageUTF16BE) {
    int32_t count = *unitCount;
    // Keeps 2 * count within 32 bits, in the measuring call as well.
    if (count > INT32_MAX / 2) count = INT32_MAX / 2;
    // Room is halved to whole units: 5 bytes hold 2 units and the fifth byte stays untouched.
    if (bytes != nullptr && *byteCount / 2 < count) count = *byteCount < 0 ? 0 : *byteCount / 2;
    if (bytes != nullptr) {
      for (int32_t i = 0; i < count; ++i) {
        uint8_t low = static_cast<uint8_t>(units[i]), high = static_cast<uint8_t>(units[i] >> 8);
        bytes[2 * i] = codePage == kCodePageUTF16LE ? low : high;
        bytes[2 * i + 1] = codePage == kCodePageUTF16LE ? high : low;
      }
    }
    *unitCount = count;
    *byteCount = 2 * count;
    return 1;
  }
  // Table pages come last, as the UTF pages are computed without a table.
  const KtwCodePageTable* table = FindCodePageTable(codePage);
  if (table == nullptr) {
    *unitCount = 0;
    *byteCount = 0;
    return -1;
  }
  TableFromUnicode(*table, units, *unitCount, bytes, *byteCount, unitCount, byteCount);
  return 1;
}

// Works in place, turning 0x4100 into 0x0041. Any negative count means zero-terminated; the test
// reads each unit before it is swapped, and the zero itself is not touched.
void SwapUnitBytes(WCHAR* units, int32_t count) {
  if (units == nullptr) return;
  for (int32_t i = 0; count < 0 ? units[i] != 0 : i < count; ++i)
    units[i] = static_cast<WCHAR>(units[i] << 8 | units[i] >> 8);
}

// With a negative count the loop stops at the source's zero without writing one to destination, so
// a caller that needs a terminator must add it.
void SwapUnitBytes(const WCHAR* source, WCHAR* destination, int32_t count) {
  if (source == nullptr || destination == nullptr) return;
  for (int32_t i = 0; count < 0 ? source[i] != 0 : i < count; ++i)
    destination[i] = static_cast<WCHAR>(source[i] << 8 | source[i] >> 8);
}

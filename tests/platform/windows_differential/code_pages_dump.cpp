// Code-page conversions: every single byte and every lead x trail pair of the fourteen ANSI
// pages, every BMP unit back, and the edge cases of MultiByteToWideChar/WideCharToMultiByte
// (flags 0). On Linux the engine runtime's CodePageToUnicode/UnicodeToCodePage must give the
// same characters; where they do not, the line carries both answers and cannot match Windows.
#ifdef _WIN32
#include <windows.h>
using Unit = WCHAR;
#else
#include "core/runtime/code_page.h"
#include "platform/win32/code_page_api.h"
#include "platform/win32/code_page_tables.h"
#include "platform/win32/handle.h"
using Unit = WCHAR;
#endif

#include <cstring>
#include <string>

#include "tests/platform/windows_differential/dump_output.h"

namespace {

// Records the result of each conversion as a labelled line, so that dumps from two systems can be
// compared. main fills one DumpOutput, first with the single calls and case tables of DumpCalls,
// then with DumpPage for each page listed here, and saves it. DumpPage goes through Decode and
// Encode, which get the platform's answer from ToWide and ToBytes and, outside Windows, hold the
// runtime's answer against it. The case tables skip that comparison.
const unsigned kPages[] = {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// Chooses the pages for which DumpPage also runs two-byte input; on the other ten a character is a
// single byte.
bool DoubleBytePage(unsigned page) {
  return page == 932 || page == 936 || page == 949 || page == 950;
}

// MultiByteToWideChar into a large buffer: "units" or "fail <error>".
std::string ToWide(unsigned page, const char* bytes, int length) {
  // Ample room: the longest input in this dump is six bytes, so a failure here is never a full
  // buffer.
  Unit out[64];
  int n = MultiByteToWideChar(page, 0, bytes, length, out, 64);
  if (n <= 0) return Text("fail %u", static_cast<unsigned>(GetLastError()));
  return HexUnits(out, n);
}

std::string ToBytes(unsigned page, const Unit* units, int length, const char* defaultChar = nullptr) {
  char out[64];
  // 7 is neither TRUE nor FALSE, so a flag the call did not touch shows as used=7.
  BOOL used = 7;
  int n =
      WideCharToMultiByte(page, 0, units, length, out, 64, defaultChar, page == CP_UTF8 ? nullptr : &used);
  if (n <= 0) return Text("fail %u", static_cast<unsigned>(GetLastError()));
  // UTF-8 is called without the flag, as the API asks for that page, so its lines carry no "used"
  // part.
  if (page == CP_UTF8) return HexBytes(out, n);
  return HexBytes(out, n) + Text(" used=%d", used);
}

#ifndef _WIN32
// The runtime converts streams: a lead byte at the end stays unconsumed for the next chunk, so
// its answer is held against the platform's for the bytes it consumed.
std::string RuntimeToWide(unsigned page, const char* bytes, int length, int* consumed) {
  Unit out[64];
  // Both counts go in and out: bytes offered and room for units before the call, bytes consumed
  // and units written after it. *consumed is set only on success, so a caller should start it at
  // 0.
  int32_t byteCount = length, unitCount = 64;
  if (CodePageToUnicode(page, reinterpret_cast<const uint8_t*>(bytes), &byteCount, out, &unitCount) != 1)
    return "fail";
  *consumed = byteCount;
  return HexUnits(out, unitCount);
}

std::string RuntimeToBytes(unsigned page, const Unit* units, int length) {
  uint8_t out[64];
  int32_t unitCount = length, byteCount = 64;
  if (UnicodeToCodePage(page, units, &unitCount, out, &byteCount) != 1) return "fail";
  return HexBytes(out, byteCount);
}
#endif

// One character both ways: the platform's answer, checked against the runtime's on Linux.
std::string Decode(unsigned page, const char* bytes, int length) {
  std::string answer = ToWide(page, bytes, length);
#ifndef _WIN32
  int consumed = 0;
  std::string runtime = RuntimeToWide(page, bytes, length, &consumed);
  // The platform is asked again for just the bytes the runtime consumed, so both answers cover the
  // same input; with none consumed, the runtime must have produced nothing.
  std::string platform = consumed == length ? answer : consumed > 0 ? ToWide(page, bytes, consumed) : "";
  // An unconsumed rest is accepted only if it is one lead byte. For the single byte 82 on page
  // 932, consumed is 0, which is length - 1, and 82 is a lead byte, so the platform's answer
  // stands alone. The first condition also keeps bytes[consumed] inside the input. The page must
  // have a table, since the result of the lookup is dereferenced.
  bool leadLeft = consumed == length - 1 &&
                  CodePageIsLeadByte(*FindCodePageTable(page), static_cast<uint8_t>(bytes[consumed]));
  if (runtime != platform || (consumed != length && !leadLeft))
    answer = "platform=" + answer + ";runtime=" + runtime + Text(" consumed %d", consumed);
#endif
  return answer;
}

std::string Encode(unsigned page, Unit unit) {
  std::string answer = ToBytes(page, &unit, 1);
#ifndef _WIN32
  // The runtime reports no "used" flag, so that part is cut off before comparing. Text without it
  // stays whole, because find then gives npos.
  std::string bytes = answer.substr(0, answer.find(" used="));
  std::string runtime = RuntimeToBytes(page, &unit, 1);
  if (runtime != bytes) answer = "platform=" + answer + ";runtime=" + runtime;
#endif
  return answer;
}

void DumpPage(DumpOutput& out, unsigned page) {
  for (int b = 0; b < 256; ++b) {
    char bytes[1] = {static_cast<char>(b)};
    out.Line(Text("mb.%u.%02X", page, b).c_str(), Decode(page, bytes, 1));
  }
  if (DoubleBytePage(page)) {
    // One range serves all four pages, 126 leads by 256 trails or 32256 lines each. It also takes
    // in bytes that are no lead on a given page, and then the pair is converted as separate
    // characters.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0; trail < 256; ++trail) {
        char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        out.Line(Text("mb.%u.%02X%02X", page, lead, trail).c_str(), Decode(page, bytes, 2));
      }
    }
  }
  // The counter is an int because a 16-bit one would wrap at FFFF and never end the loop.
  // Surrogates are encoded singly here; pairs appear only in the case table.
  for (int unit = 0; unit < 0x10000; ++unit) {
    out.Line(Text("wc.%u.%04X", page, unit).c_str(), Encode(page, static_cast<Unit>(unit)));
  }
}

struct ByteCase {
  const char* name;
  unsigned page;
  const char* bytes;
  // Given explicitly because the bytes may hold a NUL: "lead-then-nul" is 82 00 41, and measuring
  // it as text would stop after one byte.
  int length;
};

// Sequences where the way a converter walks the bytes shows: lone and broken lead bytes, and
// UTF-8 that is not well formed.
const ByteCase kByteCases[] = {
    {"lone-lead-at-end", 932, "A\x82", 2},
    {"lead-then-nul", 932, "\x82\0A", 3},
    {"lead-then-space", 932, "\x82 A", 3},
    {"lead-then-control", 936, "\x81\x01X", 3},
    {"lead-then-lead", 949, "\x81\x81\x41", 3},
    {"trail-below-range", 950, "\xA1\x30Z", 3},
    {"lead-0x80-950", 950, "\x80\x41", 2},
    {"lead-0xA0-950", 950, "\xA0\x41", 2},
    {"mixed-932", 932, "a\x82\xA0\xB1\x88\x9F", 6},
    {"mixed-936", 936, "a\xA1\x40\xB0\xA1\xFF", 6},
    {"utf8-stray-continuation", CP_UTF8,
     "A\x80"
     "B",
     3},
    {"utf8-truncated-3", CP_UTF8,
     "\xE3\x81"
     "A",
     3},
    {"utf8-overlong", CP_UTF8, "\xC0\xAF\xE0\x80\xAF", 5},
    {"utf8-surrogate", CP_UTF8, "\xED\xA0\x80", 3},
    {"utf8-above-10FFFF", CP_UTF8, "\xF4\x90\x80\x80", 4},
    {"utf8-pair", CP_UTF8, "\xF0\x9F\x98\x80", 4},
    {"utf8-FE-FF", CP_UTF8,
     "\xFE\xFF"
     "a",
     3},
};

struct UnitCase {
  const char* name;
  unsigned page;
  // Only the first length units count; the rest of the four are zero.
  Unit units[4];
  int length;
  // Null asks for the page's own default character. The text may be two bytes, or a lead byte
  // alone, to show how the call treats it.
  const char* defaultChar;
};

// "utf8-pair" here is the way back of the byte case of that name: D83D DE00 is U+1F600, or F0 9F
// 98 80 in UTF-8.
const UnitCase kUnitCases[] = {
    {"best-fit-1252", 1252, {0x0100, 0x0141, 0x2215}, 3, nullptr},
    {"unmapped-1252", 1252, {0x4E00, 0x41}, 2, nullptr},
    {"own-default-1252", 1252, {0x4E00, 0x41}, 2, "*"},
    {"own-default-used-only-when-needed", 1252, {0x41, 0x42}, 2, "*"},
    {"fullwidth-question-1252", 1252, {0xFF1F}, 1, nullptr},
    {"own-default-932-double", 932, {0x4E02, 0x41}, 2, "\x81\x45"},
    {"own-default-932-lead-alone", 932, {0x4E02}, 1, "\x81"},
    {"best-fit-936", 936, {0x00A2, 0x00A3}, 2, nullptr},
    {"lone-surrogate-1252", 1252, {0xD800, 0x41}, 2, nullptr},
    {"pair-932", 932, {0xD83D, 0xDE00}, 2, nullptr},
    {"utf8-lone-high", CP_UTF8, {0xD800, 0x41}, 2, nullptr},
    {"utf8-lone-low", CP_UTF8, {0xDC00}, 1, nullptr},
    {"utf8-pair", CP_UTF8, {0xD83D, 0xDE00}, 2, nullptr},
    {"utf8-reversed-pair", CP_UTF8, {0xDE00, 0xD83D}, 2, nullptr},
};

void DumpCalls(DumpOutput& out) {
  out.Line("acp", Text("%u", GetACP()));
  // Measuring, terminators and a buffer that is too small.
  const char* text = "ab\xE9";
  // With no buffer the call only counts: three bytes give 3 units, and length -1 below takes in
  // the terminator and gives 4.
  out.Line("mb.measure", Text("%d", MultiByteToWideChar(1252, 0, text, 3, nullptr, 0)));
  out.Line("mb.measure-terminated", Text("%d", MultiByteToWideChar(1252, 0, text, -1, nullptr, 0)));
  Unit small[2];
  // Cleared before each call whose error is printed, so an old code cannot pass for this call's.
  SetLastError(0);
  int n = MultiByteToWideChar(1252, 0, text, 3, small, 2);
  out.Line("mb.too-small", Text("%d %u", n, static_cast<unsigned>(GetLastError())));
  SetLastError(0);
  // Windows treats a length of 0 as a bad parameter, not as an empty text with an empty result.
  n = MultiByteToWideChar(1252, 0, text, 0, small, 2);
  out.Line("mb.empty", Text("%d %u", n, static_cast<unsigned>(GetLastError())));
  SetLastError(0);
  n = MultiByteToWideChar(12345, 0, text, 3, small, 2);
  out.Line("mb.unknown-page", Text("%d %u", n, static_cast<unsigned>(GetLastError())));
  out.Line("mb.acp", ToWide(CP_ACP, "\x80\x81", 2));
  // Page 1252 needs one byte for each of the three, with 4E00 falling to the default character;
  // page 932 has 4E00 as two bytes, so the measured lengths differ.
  const Unit wide[] = {0x61, 0x20AC, 0x4E00, 0};
  out.Line("wc.measure", Text("%d", WideCharToMultiByte(1252, 0, wide, 3, nullptr, 0, nullptr, nullptr)));
  out.Line("wc.measure-terminated",
           Text("%d", WideCharToMultiByte(1252, 0, wide, -1, nullptr, 0, nullptr, nullptr)));
  out.Line("wc.measure-932", Text("%d", WideCharToMultiByte(932, 0, wide, 3, nullptr, 0, nullptr, nullptr)));
  char narrow[2];
  SetLastError(0);
  n = WideCharToMultiByte(1252, 0, wide, 3, narrow, 2, nullptr, nullptr);
  out.Line("wc.too-small", Text("%d %u", n, static_cast<unsigned>(GetLastError())));
  BOOL used = 0;
  SetLastError(0);
  // The used flag is passed with UTF-8 on purpose, and the buffer is too small as well: the text
  // needs 1 + 3 + 3 = 7 bytes and has 2. The printed error shows which of the two the call
  // reports.
  n = WideCharToMultiByte(CP_UTF8, 0, wide, 3, narrow, 2, nullptr, &used);
  out.Line("wc.utf8-used-flag", Text("%d %u", n, static_cast<unsigned>(GetLastError())));
  out.Line("wc.acp", ToBytes(CP_ACP, wide, 3));
  for (const ByteCase& c : kByteCases)
    out.Line(Text("mb.case.%s", c.name).c_str(), ToWide(c.page, c.bytes, c.length));
  for (const UnitCase& c : kUnitCases)
    out.Line(Text("wc.case.%s", c.name).c_str(), ToBytes(c.page, c.units, c.length, c.defaultChar));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  DumpOutput out;
  DumpCalls(out);
  for (unsigned page : kPages) DumpPage(out, page);
  // Exit code 1 means the dump was not saved, while 2 is kept for wrong arguments. Differences
  // between the answers do not change the code; they show only in the lines.
  return out.Save(argv[1]) ? 0 : 1;
}

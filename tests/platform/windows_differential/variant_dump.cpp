// VariantChangeType over every pair of the kinds the stand-in converts (EMPTY, NULL, the
// integers, R4, R8, CY, DATE, BOOL, BSTR, ERROR, DISPATCH, UNKNOWN), with values at the edges of
// each kind and the number and date texts Windows reads, in locale 1033.
#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <oleauto.h>
using Unit = WCHAR;
#else
#include "platform/com/variant.h"
using Unit = OLECHAR;
#endif

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/platform/windows_differential/dump_output.h"

namespace {

// Converts a fixed set of VARIANT values to the kinds in kTargets and writes each outcome as one
// keyed line to a file, so that dumps from two platforms can be compared. main first fills
// g_sources, then DumpMatrix crosses that list with the targets, and DumpFlagsAndShapes adds
// hand-built cases for flags, references and odd kinds. Both print through Show, which turns a
// result code and a VARIANT into text. The strings held by g_sources must outlive both dumps, so
// main clears them only afterwards.
std::basic_string<Unit> Widen(const char* text) {
  std::basic_string<Unit> out;
  // The step through unsigned char keeps a byte above 0x7F in the range 0x80..0xFF; where char is
  // signed, a direct cast would sign-extend it to 0xFFxx.
  for (const char* p = text; *p; ++p) out += static_cast<Unit>(static_cast<unsigned char>(*p));
  return out;
}

// No destructor releases a BSTR held in value; the loop at the end of main does that for the copy
// kept in g_sources.
struct Source {
  std::string label;
  VARIANT value;
  bool asDate = true;  // also dumped with the DATE target
};

std::vector<Source> g_sources;

// Stores the payload through the widest integer member whatever the kind is. The union members
// share storage, so on a little-endian machine a narrow member reads the low bytes of bits;
// callers mask negative values to the width of their kind.
void Add(const std::string& label, VARTYPE vt, long long bits) {
  Source s;
  s.label = label;
  VariantInit(&s.value);
  s.value.vt = vt;
  s.value.llVal = bits;
  g_sources.push_back(s);
}

void AddReal(const std::string& label, VARTYPE vt, double value) {
  Source s;
  s.label = label;
  VariantInit(&s.value);
  s.value.vt = vt;
  // VT_R4 needs its own member: a double written to dblVal would leave fltVal reading half of its
  // bits. VT_R8 and VT_DATE both use dblVal.
  if (vt == VT_R4)
    s.value.fltVal = static_cast<float>(value);
  else
    s.value.dblVal = value;
  g_sources.push_back(s);
}

// The label spells blanks visibly, so " 12 " becomes "BSTR:_12_" and stays distinct from "12" in
// the dump. With asDate false, DumpMatrix leaves out the DATE target for this text.
void AddText(const char* text, bool asDate) {
  Source s;
  s.label = "BSTR:";
  for (const char* p = text; *p; ++p)
    s.label += *p == ' ' ? std::string("_") : *p == '\t' ? std::string("\\t") : std::string(1, *p);
  VariantInit(&s.value);
  s.value.vt = VT_BSTR;
  // SysAllocString makes its own copy, so the widened temporary may end with this statement.
  s.value.bstrVal = SysAllocString(Widen(text).c_str());
  s.asDate = asDate;
  g_sources.push_back(s);
}

void BuildSources() {
  Add("EMPTY", VT_EMPTY, 0);
  Add("NULL", VT_NULL, 0);
  // Masking leaves the bytes above the kind zero: -128 is stored as 0x80, which cVal reads back as
  // -128.
  for (long long v : {-128LL, -1LL, 0LL, 5LL, 127LL}) Add(Text("I1:%lld", v), VT_I1, v & 0xFF);
  for (long long v : {0LL, 200LL, 255LL}) Add(Text("UI1:%lld", v), VT_UI1, v);
  for (long long v : {-32768LL, -1LL, 0LL, 1LL, 32767LL}) Add(Text("I2:%lld", v), VT_I2, v & 0xFFFF);
  for (long long v : {0LL, 40000LL, 65535LL}) Add(Text("UI2:%lld", v), VT_UI2, v);
  for (long long v : {-2147483647LL - 1, -1LL, 0LL, 1LL, 70000LL, 2147483647LL})
    Add(Text("I4:%lld", v), VT_I4, v & 0xFFFFFFFFLL);
  for (long long v : {0LL, 3000000000LL, 4294967295LL}) Add(Text("UI4:%lld", v), VT_UI4, v);
  Add("INT:-1", VT_INT, 0xFFFFFFFFLL);
  Add("UINT:4000000000", VT_UINT, 4000000000LL);
  // The minimum comes from numeric_limits because its digits without the sign do not fit in a long
  // long literal.
  for (long long v :
       {std::numeric_limits<long long>::min(), -1LL, 0LL, 1LL << 40, std::numeric_limits<long long>::max()})
    Add(Text("I8:%lld", v), VT_I8, v);
  Add("UI8:1099511627776", VT_UI8, 1LL << 40);
  // All 64 bits set, which reads as 18446744073709551615 when unsigned.
  Add("UI8:max", VT_UI8, -1LL);
  for (double v : {0.0, -1.5, 2.5, 0.1, 1e10, -3.4e38, 65535.5}) AddReal(Text("R4:%.9g", v), VT_R4, v);
  // Halves such as 0.5, 1.5 and 2.5 show how ties are rounded. Others sit at range ends: 32767.5
  // is just above the largest I2, 9.2233720368547758e18 is 2^63, one past the largest I8, and
  // 922337203685477.5807 is the CY maximum.
  for (double v : {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.1, 1e20, -1e300, 32767.5, 123456.789, 4294967295.5,
                   9.2233720368547758e18, 922337203685477.5807})
    AddReal(Text("R8:%.17g", v), VT_R8, v);
  AddReal("R8:nan", VT_R8, std::numeric_limits<double>::quiet_NaN());
  AddReal("R8:inf", VT_R8, std::numeric_limits<double>::infinity());
  // CY holds an integer count of ten-thousandths, so 15000 is 1.5, 1 is 0.0001 and 327675000 is
  // 32767.5.
  for (long long v : {0LL, 15000LL, -25000LL, 1234567LL, 1LL, 327675000LL,
                      std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()})
    Add(Text("CY:%lld", v), VT_CY, v);
  // A DATE counts days from 30 December 1899, with the time of day in the fraction: 36526.5 is
  // noon on 1 January 2000. For negative dates the fraction still runs forward, so -1.25 is 06:00
  // on 29 December 1899. -657434 and 2958465 are the first and last days of the range, and 1e7 is
  // beyond it.
  for (double v :
       {0.0, 1.0, 36526.0, 36526.5, -1.25, 0.75, 2958465.9999884259, -657434.0, 1e7, 45000.123456789})
    AddReal(Text("DATE:%.17g", v), VT_DATE, v);
  // 0xFFFF is VARIANT_TRUE as 16 bits; 5 and 1 are nonzero values that are not the standard true.
  for (long long v : {0LL, 0xFFFFLL, 5LL, 1LL}) Add(Text("BOOL:%lld", v), VT_BOOL, v);
  Add("ERROR:PARAMNOTFOUND", VT_ERROR, static_cast<long long>(0x80020004u));
  // Number texts are not read as dates here: Windows takes runs of numbers as dates or times by
  // rules that take what is missing from today's date, while the stand-in reads only the date
  // and time forms of its DateFromText.
  for (const char* t : {" 12 ",       "-7",         "+5",
                        "1.5",        "2.5",        "1e3",
                        "1E-2",       ".5",         "5.",
                        "-0",         "&H1F",       "&HFFFF",
                        "&hffffffff", "&O17",       "&H",
                        "$1,234.50",  "1,234",      "1,2,3",
                        "(12)",       "12-",        "1 2",
                        "0x10",       "1.2.3",      "1e400",
                        "65535",      "-32768",     "99999999999999999999",
                        "0.1",        "123456.789", "922337203685477.5807",
                        "$-5",        "-$5",        "5%",
                        "\t7\t"})
    AddText(t, false);
  for (const char* t : {"",
                        "abc",
                        "-",
                        "  ",
                        "True",
                        "false",
                        "#TRUE#",
                        "#False#",
                        "yes",
                        "1/2/2000",
                        "12:30:00",
                        "12:30",
                        "1/2/2000 3:04:05 PM",
                        "2000-01-02",
                        "Jan 2, 2000",
                        "3 PM",
                        "12/31/9999",
                        "1/1/100",
                        "2/30/2000",
                        "13/1/2000",
                        "25:00",
                        "1/2/2000 10:15 AM",
                        "2 January 2001",
                        "12/31/99",
                        "2/29/2001",
                        "7:05:09 am"})
    AddText(t, true);
}

struct Target {
  const char* name;
  VARTYPE vt;
};

const Target kTargets[] = {
    {"EMPTY", VT_EMPTY},     {"NULL", VT_NULL}, {"I1", VT_I1},       {"UI1", VT_UI1},
    {"I2", VT_I2},           {"UI2", VT_UI2},   {"I4", VT_I4},       {"UI4", VT_UI4},
    {"INT", VT_INT},         {"UINT", VT_UINT}, {"I8", VT_I8},       {"UI8", VT_UI8},
    {"R4", VT_R4},           {"R8", VT_R8},     {"CY", VT_CY},       {"DATE", VT_DATE},
    {"BOOL", VT_BOOL},       {"BSTR", VT_BSTR}, {"ERROR", VT_ERROR}, {"DISPATCH", VT_DISPATCH},
    {"UNKNOWN", VT_UNKNOWN},
};

std::string Show(HRESULT hr, const VARIANT& v) {
  // On failure only the code and the kind left in the VARIANT are printed, never the payload. Any
  // code other than S_OK takes this path, including success codes such as S_FALSE.
  if (hr != S_OK) return Text("hr=%08X vt=%u", static_cast<unsigned>(hr), static_cast<unsigned>(v.vt));
  std::string value;
  switch (v.vt) {
    case VT_I1:
      value = Text("%d", v.cVal);
      break;
    case VT_UI1:
      value = Text("%u", v.bVal);
      break;
    case VT_I2:
      value = Text("%d", v.iVal);
      break;
    case VT_UI2:
      value = Text("%u", v.uiVal);
      break;
    case VT_I4:
    case VT_INT:
      value = Text("%d", static_cast<int>(v.lVal));
      break;
    case VT_UI4:
    case VT_UINT:
      value = Text("%u", static_cast<unsigned>(v.ulVal));
      break;
    case VT_I8:
    // CY prints its raw scaled integer, so 1.5 appears as 15000 and no decimal formatting can hide
    // a difference.
    case VT_CY:
      value = Text("%lld", static_cast<long long>(v.llVal));
      break;
    case VT_UI8:
      value = Text("%llu", static_cast<unsigned long long>(v.ullVal));
      break;
    case VT_R4: {
      // The exact bits are printed, so negative zero and last-digit differences remain visible;
      // 1.5 gives 3FC00000.
      uint32_t bits;
      std::memcpy(&bits, &v.fltVal, 4);
      value = Text("%08X", bits);
      break;
    }
    case VT_R8:
    case VT_DATE:
      value = DoubleBits(v.dblVal);
      break;
    case VT_BOOL:
      value = Text("%d", v.boolVal);
      break;
    case VT_ERROR:
      value = Text("%08X", static_cast<unsigned>(v.scode));
      break;
    case VT_BSTR: {
      value = "\"";
      // The stored length sets the end, not a terminator, so embedded null characters are printed
      // too.
      for (UINT i = 0; i < SysStringLen(v.bstrVal); ++i) {
        unsigned c = v.bstrVal[i];
        value += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : Text("\\u%04X", c);
      }
      value += "\"";
      break;
    }
    // Kinds without a payload and the interface kinds end here; a pointer value would differ from
    // run to run.
    default:
      value = "-";
      break;
  }
  return Text("vt=%u ", static_cast<unsigned>(v.vt)) + value;
}

void DumpMatrix(DumpOutput& out) {
  for (const Source& s : g_sources) {
    for (const Target& t : kTargets) {
      if (t.vt == VT_DATE && !s.asDate) continue;
      VARIANT result;
      // Each pair starts from an empty result, so no outcome depends on the conversion before it.
      VariantInit(&result);
      HRESULT hr = VariantChangeTypeEx(&result, const_cast<VARIANT*>(&s.value), 1033, 0, t.vt);
      out.Line(("vct." + s.label + ">" + t.name).c_str(), Show(hr, result));
      VariantClear(&result);
    }
  }
}

void DumpFlagsAndShapes(DumpOutput& out) {
  // A non-null text selects bstrVal and leaves bits unused; otherwise bits is the payload.
  struct FlagCase {
    const char* name;
    VARTYPE from;
    long long bits;
    const char* text;
    USHORT flags;
    VARTYPE to;
  };
  const FlagCase cases[] = {
      {"bool-alpha", VT_BOOL, 0xFFFF, nullptr, VARIANT_ALPHABOOL, VT_BSTR},
      {"bool-alpha-false", VT_BOOL, 0, nullptr, VARIANT_ALPHABOOL, VT_BSTR},
      {"bool-local", VT_BOOL, 0xFFFF, nullptr, VARIANT_LOCALBOOL, VT_BSTR},
      {"bool5-alpha", VT_BOOL, 5, nullptr, VARIANT_ALPHABOOL, VT_BSTR},
      {"text-true-alpha", VT_BSTR, 0, "True", VARIANT_ALPHABOOL, VT_BOOL},
      {"text-true-local", VT_BSTR, 0, "true", VARIANT_LOCALBOOL, VT_BOOL},
      {"text-number-nouser", VT_BSTR, 0, "1,234.5", VARIANT_NOUSEROVERRIDE, VT_R8},
  };
  for (const FlagCase& c : cases) {
    VARIANT source;
    VariantInit(&source);
    source.vt = c.from;
    if (c.text)
      source.bstrVal = SysAllocString(Widen(c.text).c_str());
    else
      source.llVal = c.bits;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = VariantChangeTypeEx(&result, &source, 1033, c.flags, c.to);
    out.Line((std::string("flags.") + c.name).c_str(), Show(hr, result));
    VariantClear(&result);
    VariantClear(&source);
  }
  // By reference, in place, and kinds that are no target.
  LONG referred = 70000;
  VARIANT byRef;
  VariantInit(&byRef);
  // The VARIANT only points at the local referred, which must outlive both conversions. Its 70000
  // is too large for I2 but fits R8 exactly.
  byRef.vt = VT_I4 | VT_BYREF;
  byRef.plVal = &referred;
  VARIANT result;
  VariantInit(&result);
  // Show takes the VARIANT by reference and reads it only after the conversion has returned, so
  // the order in which the two arguments are evaluated does not matter.
  out.Line("shape.byref-to-I2", Show(VariantChangeType(&result, &byRef, 0, VT_I2), result));
  out.Line("shape.byref-to-R8", Show(VariantChangeType(&result, &byRef, 0, VT_R8), result));
  VariantClear(&result);
  VARIANT inPlace;
  VariantInit(&inPlace);
  inPlace.vt = VT_BSTR;
  inPlace.bstrVal = SysAllocString(Widen("42").c_str());
  // Source and destination are the same VARIANT, so the conversion has to read the text before its
  // I4 result replaces the string pointer.
  out.Line("shape.in-place", Show(VariantChangeType(&inPlace, &inPlace, 0, VT_I4), inPlace));
  VariantClear(&inPlace);
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = 1;
  // The result is not reset between the following calls, so a failure line shows whatever kind the
  // earlier calls left in it.
  out.Line("shape.to-byref", Show(VariantChangeType(&result, &number, 0, VT_I4 | VT_BYREF), result));
  out.Line("shape.to-variant", Show(VariantChangeType(&result, &number, 0, VT_VARIANT), result));
  out.Line("shape.to-bad", Show(VariantChangeType(&result, &number, 0, 0x7FF), result));
  out.Line("shape.to-array", Show(VariantChangeType(&result, &number, 0, VT_ARRAY | VT_I4), result));
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7FF;
  out.Line("shape.from-bad", Show(VariantChangeType(&result, &bad, 0, VT_I4), result));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  BuildSources();
  DumpOutput out;
  DumpMatrix(out);
  DumpFlagsAndShapes(out);
  for (Source& s : g_sources) VariantClear(&s.value);
  // Exit code 1 means the dump could not be saved, while 2 above means wrong arguments;
  // differences in conversion results do not affect the code.
  return out.Save(argv[1]) ? 0 : 1;
}

/*
 * Pins down how VARIANT and SAFEARRAY values are owned, copied, converted and indexed. Small
 * helpers build the source values, and the conversion tests are tables whose loops call
 * VariantChangeType and compare the result code and the raw bits or text. Case names matter,
 * because WineDiffers uses them to leave out cases under Wine. Copies own their own strings,
 * references and arrays, so each owner is cleared separately.
 */
#include "platform/com/variant.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/safe_array.h"
#ifdef _WIN32
#include "platform/win32/library_loader.h"
#endif

namespace {

// The returned variant owns a newly allocated string, and the caller has to release it with
// VariantClear.
VARIANT Text(const char16_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

// Cases where Wine's oleaut32 is known to answer unlike Windows (the Windows differential's
// known_differences.txt says how): under Wine the Windows build leaves them out.
bool WineDiffers(const char* name) {
#ifdef _WIN32
  // Wine's ntdll exports wine_get_version and the one in Windows does not. The static keeps the
  // answer, so the lookup runs once.
  static const bool underWine = GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "wine_get_version") != nullptr;
  static const char* const kDiffering[] = {"negative to unsigned", "same width sign change",
                                           "BOOL is normalised", "array size overflow"};
  if (!underWine) return false;
  // Compares whole names, so renaming a case in one of the tables means renaming it in this list
  // too.
  for (const char* differing : kDiffering)
    if (std::string(name) == differing) return true;
#else
  (void)name;
#endif
  return false;
}

// Stores raw bits across all eight bytes, without converting or checking them against vt. A narrow
// type reads the low bytes, so VARIANT_TRUE & 0xFFFF gives a BOOL with nothing set above its 16
// bits. An unknown vt can be built as well, which the test of VariantClear relies on.
VARIANT Make(VARTYPE vt, LONGLONG bits) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.llVal = bits;
  return v;
}

// VT_DATE holds the same kind of double, so the date cases build their value here and then change
// just vt.
VARIANT Real(double d) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = d;
  return v;
}

// Counts its references so tests see AddRef/Release balance.
struct CountedObject : IUnknown {
  // The first reference belongs to the test itself. Release merely counts and does not delete,
  // because the object lives on the stack.
  ULONG refs = 1;
  STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
    // The comma clears the output pointer first and then returns the error, as COM asks of a
    // failed QueryInterface.
    if (!IsEqualIID(riid, IID_IUnknown)) return *ppv = nullptr, E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
  STDMETHOD_(ULONG, Release)() override { return --refs; }
};

TEST(VariantTest, CopyDuplicatesOwnedValuesAndClearFreesThem) {
  VARIANT source = Text(u"abc");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
  // Different pointers show that the string was duplicated. With a shared one, the two
  // VariantClear calls would free it twice.
  EXPECT_NE(copy.bstrVal, source.bstrVal);
  EXPECT_EQ(std::u16string(copy.bstrVal), u"abc");
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  VariantClear(&source);

  CountedObject object;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &object;
  // Setting punkVal by hand takes no reference, so the one that VariantClear will release is added
  // here.
  object.AddRef();
  VARIANT second;
  VariantInit(&second);
  VariantCopy(&second, &unknown);
  // One reference each for the test, unknown and second. The two clears below bring it back to 1.
  EXPECT_EQ(object.refs, 3u);
  VariantClear(&second);
  VariantClear(&unknown);
  EXPECT_EQ(object.refs, 1u);

  // A type that VariantClear does not know must be reported as an error.
  VARIANT bad = Make(0x7FF, 0);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

struct ToTextCase {
  VARIANT value;
  USHORT flags;
  const char16_t* expected;
};

TEST(VariantTest, ChangeTypeToText) {
  // VARIANT_TRUE is -1, so without VARIANT_ALPHABOOL a true BOOL turns into "-1" and not "True".
  // None of these sources owns memory, which is why the loop clears just the output.
  ToTextCase cases[] = {
      {Make(VT_I4, -42), 0, u"-42"},
      {Make(VT_UI1, 200), 0, u"200"},
      {Real(1.5), 0, u"1.5"},
      {Real(0.1), 0, u"0.1"},
      {Real(1e20), 0, u"1E+20"},
      {Make(VT_BOOL, VARIANT_TRUE), 0, u"-1"},
      {Make(VT_BOOL, VARIANT_TRUE & 0xFFFF), VARIANT_ALPHABOOL, u"True"},
      {Make(VT_BOOL, 0), VARIANT_ALPHABOOL, u"False"},
      {Make(VT_EMPTY, 0), 0, u""},
  };
  for (ToTextCase& c : cases) {
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &c.value, c.flags, VT_BSTR), S_OK)
        << std::string(c.expected, c.expected + 1);
    EXPECT_EQ(std::u16string(out.bstrVal), c.expected);
    VariantClear(&out);
  }
}

// For a case that should fail, expected is not looked at. The output must then still be VT_EMPTY.
struct ToNumberCase {
  const char* name;
  VARIANT value;
  VARTYPE target;
  HRESULT hr;
  LONGLONG expected;  // the low bytes of the result
};

TEST(VariantTest, ChangeTypeBetweenNumbersTextAndBool) {
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The last text is 2^53 + 1, which
  // a double cannot hold, so a conversion by way of double would end in 992 and not 993.
  ToNumberCase cases[] = {
      {"text to I4", Text(u" 123 "), VT_I4, S_OK, 123},
      {"negative text to I2", Text(u"-7"), VT_I2, S_OK, -7 & 0xFFFF},
      {"half rounds to even (down)", Real(2.5), VT_I4, S_OK, 2},
      {"half rounds to even (up)", Real(3.5), VT_I4, S_OK, 4},
      {"fraction text rounds", Text(u"1.5"), VT_I4, S_OK, 2},
      {"I4 overflow", Real(3e9), VT_I4, DISP_E_OVERFLOW, 0},
      {"UI1 overflow", Make(VT_I4, 256), VT_UI1, DISP_E_OVERFLOW, 0},
      {"negative to unsigned", Make(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, 0},
      {"not a number", Text(u"12a"), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"empty text", Text(u""), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"null to I4", Make(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, 0},
      {"empty to I4", Make(VT_EMPTY, 0), VT_I4, S_OK, 0},
      {"text True to bool", Text(u"True"), VT_BOOL, S_OK, VARIANT_TRUE & 0xFFFF},
      {"text 0 to bool", Text(u"0"), VT_BOOL, S_OK, 0},
      {"I4 to bool", Make(VT_I4, 5), VT_BOOL, S_OK, VARIANT_TRUE & 0xFFFF},
      {"bool to I4", Make(VT_BOOL, VARIANT_TRUE & 0xFFFF), VT_I4, S_OK, 0xFFFFFFFF},
      {"text to I8 keeps every digit", Text(u"9007199254740993"), VT_I8, S_OK, 9007199254740993LL},
  };
  for (ToNumberCase& c : cases) {
    // Skipping also bypasses the VariantClear of c.value, so a case of this table that WineDiffers
    // names must not own a string.
    if (WineDiffers(c.name)) continue;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, &c.value, 0, c.target), c.hr) << c.name;
    if (c.hr == S_OK) {
      EXPECT_EQ(out.vt, c.target) << c.name;
      // Compares just the bytes that belong to the target type, since those above it are not part
      // of the result. -7 as I2 is checked as 0xFFF9. UI1 and UI4 occur here only in failing
      // cases, so a successful one would need its own mask.
      LONGLONG mask = c.target == VT_I2 || c.target == VT_BOOL ? 0xFFFFLL
                      : c.target == VT_I4                      ? 0xFFFFFFFFLL
                                                               : -1LL;
      EXPECT_EQ(out.llVal & mask, c.expected) << c.name;
    } else {
      EXPECT_EQ(out.vt, VT_EMPTY) << c.name;
    }
    VariantClear(&out);
    VariantClear(&c.value);
  }
}

TEST(VariantTest, ChangeTypeInPlaceAndThroughReference) {
  VARIANT v = Text(u"42");
  // Source and destination are the same variant, so the text must be read before it is freed and
  // replaced by the number.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_R8), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 42.0);

  LONG value = 17;
  VARIANT ref;
  VariantInit(&ref);
  // With VT_BYREF the variant holds a pointer to the LONG, and the conversion has to read 17
  // through it.
  ref.vt = VT_I4 | VT_BYREF;
  ref.plVal = &value;
  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"17");
  VariantClear(&out);
  EXPECT_EQ(VariantClear(&ref), S_OK);  // a reference owns nothing
  EXPECT_EQ(value, 17);
}

TEST(SafeArrayTest, TwoDimensionsUseLeftmostIndexFastest) {
  // A bound is the element count followed by the lowest index. The calls below number dimensions
  // from 1, so asking for dimension 3 is an error.
  SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 1}};  // rows 1..2, columns 1..3
  SAFEARRAY* psa = SafeArrayCreate(VT_VARIANT, 2, bounds);
  ASSERT_NE(psa, nullptr);
  LONG lo = 0, hi = 0;
  EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
  EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
  EXPECT_EQ(lo, 1);
  EXPECT_EQ(hi, 2);
  EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
  EXPECT_EQ(hi, 3);
  EXPECT_EQ(SafeArrayGetUBound(psa, 3, &hi), DISP_E_BADINDEX);

  VARIANT cell = Text(u"r2c3");
  LONG at[2] = {2, 3};
  // The array stores a copy, so clearing cell afterwards leaves the element intact.
  ASSERT_EQ(SafeArrayPutElement(psa, at, &cell), S_OK);
  VariantClear(&cell);
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
  // SafeArrayAccessData locks the array, and it can't be destroyed until SafeArrayUnaccessData
  // unlocks it.
  EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
  VARIANT* cells = static_cast<VARIANT*>(data);
  // The first index moves fastest and each column has two rows, so row 2, column 3 is at 1 + 2 * 2
  // = 5, the last of six cells.
  EXPECT_EQ(std::u16string(cells[(2 - 1) + (3 - 1) * 2].bstrVal), u"r2c3");
  SafeArrayUnaccessData(psa);

  VARIANT out;
  VariantInit(&out);
  ASSERT_EQ(SafeArrayGetElement(psa, at, &out), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"r2c3");
  VariantClear(&out);
  LONG outside[2] = {3, 1};
  EXPECT_EQ(SafeArrayGetElement(psa, outside, &out), DISP_E_BADINDEX);

  // From here holder owns psa. Clearing it destroys the array, so there is no separate
  // SafeArrayDestroy.
  VARIANT holder;
  VariantInit(&holder);
  holder.vt = VT_ARRAY | VT_VARIANT;
  holder.parray = psa;
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &holder), S_OK);
  // The copy has an array of its own, and its cells hold their own strings, so copy and holder can
  // be cleared one after the other.
  EXPECT_NE(copy.parray, psa);
  ASSERT_EQ(SafeArrayGetElement(copy.parray, at, &out), S_OK);
  EXPECT_EQ(std::u16string(out.bstrVal), u"r2c3");
  VariantClear(&out);
  EXPECT_EQ(VariantClear(&copy), S_OK);
  EXPECT_EQ(VariantClear(&holder), S_OK);
}

TEST(SafeArrayTest, VectorOfTextsAndRejectedSizes) {
  SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
  ASSERT_NE(psa, nullptr);
  BSTR text = SysAllocString(u"x");
  LONG i = 1;
  // For BSTR elements the string itself is passed in, not its address, while SafeArrayGetElement
  // takes the address of a BSTR. Both calls copy, so text and got are freed here.
  ASSERT_EQ(SafeArrayPutElement(psa, &i, text), S_OK);
  SysFreeString(text);
  BSTR got = nullptr;
  ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
  EXPECT_EQ(std::u16string(got), u"x");
  SysFreeString(got);
  VARTYPE vt = VT_EMPTY;
  SafeArrayGetVartype(psa, &vt);
  EXPECT_EQ(vt, VT_BSTR);
  EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

  // The element count, (2^32 - 1) squared, just fits in 64 bits, but multiplying it by the size of
  // a VARIANT does not. An unchecked product would wrap to a smaller size, so creation must return
  // null.
  SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
  if (!WineDiffers("array size overflow")) {
    EXPECT_EQ(SafeArrayCreate(VT_VARIANT, 2, huge), nullptr);
  }
  EXPECT_EQ(SafeArrayCreateVector(static_cast<VARTYPE>(36), 0, 1), nullptr);
}

}  // namespace

// Currency, dates and the number texts of Windows (the Windows differential holds the whole
// matrix against Wine).
TEST(VariantTest, ChangeTypeWithCurrencyDatesAndWindowsNumberText) {
  // Currency is a 64-bit integer in units of 1/10000.
  VARIANT currency = Make(VT_CY, 25000);  // 2.5
  // Dates count days, with the time of day as a fraction: 36526 is January 1, 2000, and .5 is
  // noon.
  VARIANT date = Real(36526.5);
  date.vt = VT_DATE;
  // A case converts *value when that is set and its own text otherwise. The shared currency and
  // date stay with the test, so the loop clears text and leaves value alone.
  struct Case {
    const char* name;
    VARIANT* value;
    VARIANT text;
    VARTYPE target;
    HRESULT hr;
    LONGLONG expected;
  };
  // Worked values: "$1,234.50" is 1234.5 * 10000 = 12345000, and both "(12)" and "12-" mean -12,
  // or 0xFFFFFFF4 in 32 bits. Hex text fills the target's bits, so "&HFFFF" fits an I2 as -1,
  // whereas the I2 holding -1 is too small for UI2. The money and date texts assume US
  // conventions.
  Case cases[] = {
      {"CY to I4 rounds half to even", &currency, {}, VT_I4, S_OK, 2},
      {"DATE to I4", &date, {}, VT_I4, S_OK, 36526},
      {"hex text", nullptr, Text(u"&H1F"), VT_I4, S_OK, 31},
      {"hex text wraps into I2", nullptr, Text(u"&HFFFF"), VT_I2, S_OK, 0xFFFF},
      {"octal text", nullptr, Text(u"&O17"), VT_I4, S_OK, 15},
      {"currency text", nullptr, Text(u"$1,234.50"), VT_CY, S_OK, 12345000},
      {"parentheses", nullptr, Text(u"(12)"), VT_I4, S_OK, 0xFFFFFFF4},
      {"trailing minus", nullptr, Text(u"12-"), VT_I4, S_OK, 0xFFFFFFF4},
      {"same width sign change", nullptr, Make(VT_I2, 0xFFFF), VT_UI2, DISP_E_OVERFLOW, 0},
      {"BOOL is normalised", nullptr, Make(VT_BOOL, 5), VT_I4, S_OK, 0xFFFFFFFF},
      {"text date", nullptr, Text(u"1/2/2000"), VT_DATE, S_OK, 0},
      {"impossible day", nullptr, Text(u"2/30/2000"), VT_DATE, DISP_E_TYPEMISMATCH, 0},
      {"I4 to DATE beyond 9999", nullptr, Make(VT_I4, 3000000), VT_DATE, DISP_E_OVERFLOW, 0},
      {"to EMPTY", nullptr, Make(VT_I4, 7), VT_EMPTY, S_OK, 0},
      {"NULL to EMPTY", nullptr, Make(VT_NULL, 0), VT_EMPTY, DISP_E_TYPEMISMATCH, 0},
  };
  for (Case& c : cases) {
    if (WineDiffers(c.name)) {
      // This table does contain strings, so a skipped case is cleared before moving on.
      if (!c.value) VariantClear(&c.text);
      continue;
    }
    VARIANT* source = c.value ? c.value : &c.text;
    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(VariantChangeType(&out, source, 0, c.target), c.hr) << c.name;
    if (c.hr == S_OK && c.target == VT_DATE) {
      // Just one case converts to a date successfully, and it is compared here with January 2,
      // 2000, not with its expected field. Another such case would need its own value.
      EXPECT_EQ(out.date, 36527.0) << c.name;
    } else if (c.hr == S_OK && c.target != VT_EMPTY) {
      LONGLONG mask = c.target == VT_I2 ? 0xFFFFLL : c.target == VT_I4 ? 0xFFFFFFFFLL : -1LL;
      EXPECT_EQ(out.llVal & mask, c.expected) << c.name;
    }
    VariantClear(&out);
    if (!c.value) VariantClear(&c.text);
  }
  struct TextCase {
    VARIANT value;
    const char16_t* expected;
  };
  VARIANT noon = Real(36526.5);
  noon.vt = VT_DATE;
  // Day 0 has no date part to show, so its text is the time alone.
  VARIANT midnight = Real(0);
  midnight.vt = VT_DATE;
  TextCase texts[] = {
      {Make(VT_CY, 1234567), u"123.4567"},
      {Make(VT_CY, -25000), u"-2.5"},
      {noon, u"1/1/2000 12:00:00 PM"},
      {midnight, u"12:00:00 AM"},
      {Real(-0.0), u"0"},
  };
  for (TextCase& c : texts) {
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &c.value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(out.bstrVal), c.expected);
    VariantClear(&out);
  }
}

TEST(SafeArrayTest, DescriptorFeaturesAreWindowsOnes) {
  SAFEARRAY* vector = SafeArrayCreateVector(VT_I4, 0, 0);
  ASSERT_NE(vector, nullptr);
  // The flags are compared as a whole, so an extra one fails the test too.
  EXPECT_EQ(vector->fFeatures, FADF_CREATEVECTOR | FADF_HAVEVARTYPE);
  EXPECT_NE(vector->pvData, nullptr);  // no elements, but data all the same
  SafeArrayDestroy(vector);
  SAFEARRAYBOUND bound = {2, 0};
  SAFEARRAY* objects = SafeArrayCreate(VT_DISPATCH, 1, &bound);
  ASSERT_NE(objects, nullptr);
  // An array of interface pointers records an IID in place of a VARTYPE, so SafeArrayGetVartype
  // has to work out VT_DISPATCH from the other flag.
  EXPECT_EQ(objects->fFeatures, FADF_HAVEIID | FADF_DISPATCH);
  VARTYPE vt = VT_EMPTY;
  EXPECT_EQ(SafeArrayGetVartype(objects, &vt), S_OK);
  EXPECT_EQ(vt, VT_DISPATCH);
  SafeArrayDestroy(objects);
}

/*
 * Manages the lifetime of VARIANT values and converts them between kinds. A conversion first takes
 * an owned copy with references resolved, then reads it into an intermediate Number, or handles
 * text, dates and objects on their own paths, and finally writes the target kind after a range
 * check. The destination is replaced only after the new value is complete, so a failed conversion
 * leaves it as it was. Ownership follows the type field: strings, arrays and interface pointers
 * are owned unless VT_BYREF is set, so storage must be initialised before it is cleared or copied
 * into.
 */
#include "platform/com/variant.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/safe_array.h"

namespace {

// VT_VARIANT is listed because arrays of it and references to it are valid; IsValidVariantType
// refuses it standing alone.
bool IsValidBaseType(VARTYPE base) {
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_VARIANT:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// Decides whether a type field may be acted on. Unknown flag bits fail, as do a bare VT_VARIANT
// and references to VT_EMPTY or VT_NULL, which have no value to point at.
bool IsValidVariantType(VARTYPE vt) {
  if (vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  if (!IsValidBaseType(base)) return false;
  if ((vt & (VT_ARRAY | VT_BYREF)) == 0 && base == VT_VARIANT) return false;
  if ((vt & VT_BYREF) && (base == VT_EMPTY || base == VT_NULL)) return false;
  return true;
}

// A value on its way between kinds: exact for integers and currency, double for the rest.
struct Number {
  // Says which of the fields below holds the value; the others keep their defaults and mean
  // nothing.
  enum Kind { kSigned, kUnsigned, kReal, kCurrency } kind = kSigned;
  int64_t s = 0;  // kSigned, and kCurrency in units of 1/10000
  uint64_t u = 0;
  double d = 0;
  bool hexOrOctal = false;  // text in &H or &O form, whose bits may wrap into a signed kind
};

constexpr int64_t kCurrencyScale = 10000;
// The range of DATE: 1/1/100 to 12/31/9999 23:59:59.
constexpr double kDateLowest = -657434.0;
// Exclusive bound: 12/31/9999 is day 2958465, and every time within that day lies below this
// number.
constexpr double kDateBeyond = 2958466.0;

bool IsBlank(OLECHAR c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Copies the text without outer blanks into out. It fails on a zero or non-ASCII unit inside;
// empty, blank and null texts succeed with an empty result, so callers test for that themselves.
bool TrimmedAscii(BSTR text, std::string* out) {
  UINT n = SysStringLen(text);
  UINT begin = 0, end = n;
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  out->clear();
  for (UINT i = begin; i < end; ++i) {
    if (text[i] == 0 || text[i] > 0x7F) return false;
    out->push_back(static_cast<char>(text[i]));
  }
  return true;
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Number text as Windows reads it in locale 1033 (VarParseNumFromStr): blanks around, a sign
// before or after ("12-"), parentheses for a negative value ("(12)"), one currency sign "$"
// before or after the sign, thousands separators anywhere among the integer digits ("1,234"), a
// decimal point, an exponent, and &H / &O for hexadecimal and octal.
HRESULT NumberFromText(BSTR text, Number* out) {
  std::string t;
  if (!TrimmedAscii(text, &t) || t.empty()) return DISP_E_TYPEMISMATCH;
  // At least one digit must follow the prefix. A bare "&H" falls through to the decimal reader,
  // which refuses it.
  if (t.size() > 2 && t[0] == '&' && (t[1] == 'H' || t[1] == 'h' || t[1] == 'O' || t[1] == 'o')) {
    unsigned base = t[1] == 'H' || t[1] == 'h' ? 16 : 8;
    uint64_t value = 0;
    for (size_t i = 2; i < t.size(); ++i) {
      char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
      unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                       : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                              : 99;
      if (digit >= base) return DISP_E_TYPEMISMATCH;
      // Tested before the multiplication, as an unsigned product would wrap silently.
      if (value > (UINT64_MAX - digit) / base) return DISP_E_OVERFLOW;
      value = value * base + digit;
    }
    out->kind = Number::kUnsigned;
    out->u = value;
    out->hexOrOctal = true;
    return S_OK;
  }
  size_t i = 0, n = t.size();
  bool negative = false, signSeen = false, currencySeen = false, parentheses = false;
  // Takes sign, currency sign and opening parenthesis in varying order, each at most once, with
  // blanks after each. "$-5" and "-$5" both pass, while a sign and a parenthesis exclude each
  // other.
  auto takeLeading = [&] {
    for (bool again = true; again && i < n;) {
      again = false;
      if (!signSeen && !parentheses && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        signSeen = again = true;
        ++i;
      } else if (!currencySeen && t[i] == '$') {
        currencySeen = again = true;
        ++i;
      } else if (!signSeen && !parentheses && t[i] == '(') {
        parentheses = again = true;
        ++i;
      }
      while (again && i < n && IsBlank(static_cast<OLECHAR>(t[i]))) ++i;
    }
  };
  takeLeading();
  std::string digits;  // the mantissa for strtod, without separators
  size_t wholeDigits = 0, fractionDigits = 0;
  while (i < n && ((t[i] >= '0' && t[i] <= '9') || (t[i] == ',' && wholeDigits > 0))) {
    // Separators are dropped wherever they stand after the first digit, so "1,234" and "12,34"
    // both become "1234".
    if (t[i] != ',') digits += t[i], ++wholeDigits;
    ++i;
  }
  // A decimal point or an exponent makes the value real even when it is whole: "12." goes through
  // strtod.
  bool integral = true;
  if (i < n && t[i] == '.') {
    integral = false;
    digits += '.';
    ++i;
    while (i < n && t[i] >= '0' && t[i] <= '9') digits += t[i++], ++fractionDigits;
  }
  // One digit on either side of the point is enough, so ".5" is a number and "." is not.
  if (wholeDigits + fractionDigits == 0) return DISP_E_TYPEMISMATCH;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    integral = false;
    digits += 'e';
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) digits += t[i++];
    size_t exponentDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') digits += t[i++], ++exponentDigits;
    if (exponentDigits == 0) return DISP_E_TYPEMISMATCH;
  }
  // What may follow: the currency sign, a trailing sign, the closing parenthesis.
  for (bool again = true; again && i < n;) {
    again = false;
    if (!currencySeen && t[i] == '$') {
      currencySeen = again = true;
      ++i;
    } else if (!signSeen && !parentheses && (t[i] == '+' || t[i] == '-')) {
      negative = t[i] == '-';
      signSeen = again = true;
      ++i;
    } else if (parentheses && t[i] == ')') {
      // Clearing the flag records that the parenthesis was closed; if it is still set after the
      // loop, the text is refused. Setting signSeen below also rules out a further sign, as in
      // "(12)-".
      parentheses = false;
      negative = again = true;
      signSeen = true;
      ++i;
    }
    while (again && i < n && IsBlank(static_cast<OLECHAR>(t[i]))) ++i;
  }
  if (i != n || parentheses) return DISP_E_TYPEMISMATCH;
  if (integral) {
    // strtoull sets errno on overflow but does not reset it, so an old error would be taken for a
    // new one. Digits beyond 64 bits fall through and are read as a real.
    errno = 0;
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    if (errno == 0) {
      if (!negative) {
        out->kind = Number::kUnsigned;
        out->u = v;
        return S_OK;
      }
      // A negative value may reach 2^63, one more than INT64_MAX. The negation is done unsigned,
      // which gives INT64_MIN for 2^63 without signed overflow; larger magnitudes become reals.
      if (v <= static_cast<unsigned long long>(INT64_MAX) + 1) {
        out->kind = Number::kSigned;
        out->s = v == 0 ? 0 : static_cast<int64_t>(0 - v);
        // "-0" is the real -0 where a real is asked for.
        if (v == 0) {
          out->kind = Number::kReal;
          out->d = -0.0;
        }
        return S_OK;
      }
    }
  }
  out->kind = Number::kReal;
  out->d = std::strtod(digits.c_str(), nullptr);
  if (negative) out->d = -out->d;
  if (std::isinf(out->d)) return DISP_E_OVERFLOW;
  return S_OK;
}

HRESULT ValueProperty(IDispatch* dispatch, VARIANT* value) {
  if (!dispatch) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VariantInit(value);
  HRESULT hr =
      dispatch->Invoke(DISPID_VALUE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
  // The object's own error code is not passed on: a value that cannot be fetched counts as a value
  // of the wrong type.
  if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
  return S_OK;
}

// Reads any numeric, text or object value into out, keeping integers and currency exact. The out
// argument must be freshly constructed, since hexOrOctal is set for such text but never reset.
// References, arrays, VT_NULL and VT_ERROR end in the default branch as a type mismatch.
HRESULT ReadNumber(const VARIANT& v, USHORT flags, Number* out) {
  switch (v.vt) {
    case VT_EMPTY:
      out->kind = Number::kSigned, out->s = 0;
      return S_OK;
    case VT_I1:
      out->kind = Number::kSigned, out->s = v.cVal;
      return S_OK;
    case VT_I2:
      out->kind = Number::kSigned, out->s = v.iVal;
      return S_OK;
    case VT_BOOL:
      // Any value but VARIANT_FALSE is true, and true is -1.
      out->kind = Number::kSigned, out->s = v.boolVal ? -1 : 0;
      return S_OK;
    case VT_I4:
    case VT_INT:
      out->kind = Number::kSigned, out->s = v.lVal;
      return S_OK;
    case VT_I8:
      out->kind = Number::kSigned, out->s = v.llVal;
      return S_OK;
    case VT_UI1:
      out->kind = Number::kUnsigned, out->u = v.bVal;
      return S_OK;
    case VT_UI2:
      out->kind = Number::kUnsigned, out->u = v.uiVal;
      return S_OK;
    case VT_UI4:
    case VT_UINT:
      out->kind = Number::kUnsigned, out->u = v.ulVal;
      return S_OK;
    case VT_UI8:
      out->kind = Number::kUnsigned, out->u = v.ullVal;
      return S_OK;
    case VT_R4:
      out->kind = Number::kReal, out->d = v.fltVal;
      return S_OK;
    case VT_R8:
    case VT_DATE:
      out->kind = Number::kReal, out->d = v.dblVal;
      return S_OK;
    case VT_CY:
      out->kind = Number::kCurrency, out->s = v.cyVal.int64;
      return S_OK;
    case VT_BSTR:
      return NumberFromText(v.bstrVal, out);
    case VT_DISPATCH: {
      if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
      VARIANT value;
      HRESULT hr = ValueProperty(v.pdispVal, &value);
      // An object whose default value is again an object is refused, which limits the recursion to
      // one step.
      if (SUCCEEDED(hr)) hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : ReadNumber(value, flags, out);
      VariantClear(&value);
      return hr;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Currency to a whole number, halves to even.
int64_t CurrencyToWhole(int64_t cy) {
  // Division truncates toward zero and the remainder keeps the sign. 25000 (2.5) gives 2 and
  // remainder 5000, and stays 2 as 2 is even; 35000 becomes 4 and -35000 becomes -4.
  int64_t q = cy / kCurrencyScale, r = cy % kCurrencyScale;
  int64_t half = kCurrencyScale / 2;
  if (r > half || (r == half && (q & 1))) ++q;
  if (r < -half || (r == -half && (q & 1))) --q;
  return q;
}

// Rounds to an integer in [lo, hi] with the banker's rule. Text in &H/&O form that is too large
// for the signed kind but fits its width wraps ("&HFFFF" is -1 as I2).
HRESULT ToInteger(const Number& n, int64_t lo, uint64_t hi, int64_t* s, uint64_t* u, bool* isSigned) {
  // The result is in s when isSigned is true, which happens for negative values only, and
  // otherwise in u. The caller must look at the flag before reading either.
  if (n.kind == Number::kReal) {
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    double r = std::nearbyint(n.d);  // the default rounding mode is to nearest, ties to even
    // A value such as -0.4 rounds to -0, which is not below 0, so it takes the other branch and
    // yields 0 for unsigned kinds too.
    if (r < 0) {
      if (r < static_cast<double>(lo) || r < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *s = static_cast<int64_t>(r);
      *isSigned = true;
    } else {
      // Casting a double outside the range of uint64_t is undefined, so the limit of 2^64 is
      // tested before the cast.
      if (r >= 18446744073709551616.0 || r > static_cast<double>(hi)) return DISP_E_OVERFLOW;
      *u = static_cast<uint64_t>(r);
      // Needed for 64-bit targets: INT64_MAX as a double rounds up to 2^63, so 2^63 passes the
      // comparison above and is caught only here, as an integer.
      if (*u > hi) return DISP_E_OVERFLOW;
      *isSigned = false;
    }
    return S_OK;
  }
  Number whole = n;
  if (n.kind == Number::kCurrency) {
    whole.kind = Number::kSigned;
    whole.s = CurrencyToWhole(n.s);
  }
  if (whole.kind == Number::kSigned && whole.s < 0) {
    if (whole.s < lo) return DISP_E_OVERFLOW;
    *s = whole.s;
    *isSigned = true;
    return S_OK;
  }
  uint64_t value = whole.kind == Number::kSigned ? static_cast<uint64_t>(whole.s) : whole.u;
  if (value > hi) {
    // The width of a signed kind is twice its maximum plus one.
    uint64_t widthMask = lo < 0 ? hi * 2 + 1 : hi;
    // For I2, hi is 32767 and the mask 65535. "&HFFFF" is let through and Convert keeps its low 16
    // bits, the pattern of -1; "&H10000" and the decimal text "65535" overflow.
    if (!whole.hexOrOctal || lo >= 0 || value > widthMask) return DISP_E_OVERFLOW;
    *u = value;  // the low bytes give the wrapped value
    *isSigned = false;
    return S_OK;
  }
  *u = value;
  *isSigned = false;
  return S_OK;
}

// &H/&O text counts as a 32-bit signed value for the kinds that are no integers.
HRESULT HexOrOctalAsLong(const Number& n, Number* out) {
  *out = n;
  if (!n.hexOrOctal) return S_OK;
  // "&H7FFFFFFF" is thus the largest such text accepted; "&H80000000" fails and does not turn
  // negative.
  if (n.u > 0x7FFFFFFF) return DISP_E_OVERFLOW;
  return S_OK;
}

// Integers beyond 2^53 may be rounded here, as a double has no room for all their digits.
double ToDouble(const Number& n) {
  switch (n.kind) {
    case Number::kReal:
      return n.d;
    case Number::kSigned:
      return static_cast<double>(n.s);
    case Number::kCurrency:
      return static_cast<double>(n.s) / kCurrencyScale;
    default:
      return static_cast<double>(n.u);
  }
}

HRESULT ToCurrency(const Number& n, int64_t* out) {
  // The largest whole amount that can be scaled, 922337203685477. Testing against it first keeps
  // the multiplications by 10000 within 64 bits.
  constexpr int64_t kWholeLimit = INT64_MAX / kCurrencyScale;
  switch (n.kind) {
    case Number::kCurrency:
      *out = n.s;
      return S_OK;
    case Number::kSigned:
      if (n.s > kWholeLimit || n.s < -kWholeLimit) return DISP_E_OVERFLOW;
      *out = n.s * kCurrencyScale;
      return S_OK;
    case Number::kUnsigned:
      if (n.hexOrOctal || n.u > static_cast<uint64_t>(kWholeLimit)) return DISP_E_OVERFLOW;
      *out = static_cast<int64_t>(n.u) * kCurrencyScale;
      return S_OK;
    default: {
      if (!std::isfinite(n.d)) return DISP_E_OVERFLOW;
      // Rounds to four decimals: 1.23456 scales to about 12345.6 and is stored as 12346. The
      // limits below are written as 2^63 because INT64_MAX has no exact double.
      double scaled = std::nearbyint(n.d * kCurrencyScale);
      if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0) return DISP_E_OVERFLOW;
      *out = static_cast<int64_t>(scaled);
      return S_OK;
    }
  }
}

HRESULT TextFromAscii(const char* ascii, BSTR* out) {
  size_t n = std::strlen(ascii);
  // Allocated without source text, so the loop below has to fill every unit; only the terminator
  // is supplied by the allocation.
  BSTR s = SysAllocStringLen(nullptr, static_cast<UINT>(n));
  if (!s) return E_OUTOFMEMORY;
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<OLECHAR>(static_cast<unsigned char>(ascii[i]));
  *out = s;
  return S_OK;
}

// ---- dates (locale 1033) ----

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table directly; callers check that first.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 12/30/1899, by the proleptic Gregorian calendar.
int64_t DayNumber(int year, int month, int day) {
  // Years are counted from March, which puts the leap day at the very end, so January and February
  // belong to the year before.
  int64_t y = year - (month <= 2 ? 1 : 0);
  // Subtracting 399 makes the division round down for negative years, where plain division would
  // round toward zero.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // The term (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31
  // for April, 61 for May and 306 for January.
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01, era 4 and day 135080 within it give
  // 584388 + 135080 = 719468, and the result is 25569.
  return era * 146097 + doe - 719468 + 25569;  // 1970-01-01 is day 25569
}

// The inverse of DayNumber, through the same March-based years and 400-year eras.
void CivilDate(int64_t dayNumber, int* year, int* month, int* day) {
  int64_t z = dayNumber - 25569 + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing. Day 25569 has doe 135080, so (135080 - 92 + 3 - 0) /
  // 365 is 369, counted from 1600: the March-based year 1969.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March and 10 is January. The month has to be stored before the year, as January and
  // February belong to the next calendar year.
  int64_t mp = (5 * doy + 2) / 153;
  *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = static_cast<int>(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// "M/D/YYYY h:mm:ss AM": the date is left out at day 0, the time at midnight (both at 0 give
// the time alone). The time is the distance from midnight, also for days before day 0.
HRESULT DateToText(double date, BSTR* out) {
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // too.
  if (!(date >= kDateLowest && date < kDateBeyond)) return E_INVALIDARG;
  double whole = std::trunc(date);
  int64_t day = static_cast<int64_t>(whole);
  // The fraction counts forward from midnight even for negative dates: -1.25 is day -1 at 21600
  // seconds, "12/29/1899 6:00:00 AM".
  int64_t seconds = static_cast<int64_t>(std::nearbyint(std::fabs(date - whole) * 86400.0));
  // Rounding can reach a full day. For 1.999999 the 86399.91 seconds become 86400, which carries
  // to day 2 at midnight; negative dates carry away from zero.
  if (seconds >= 86400) {
    seconds -= 86400;
    day += date < 0 ? -1 : 1;
  }
  char text[64];
  int length = 0;
  if (day != 0) {
    int year, month, dayOfMonth;
    CivilDate(day, &year, &month, &dayOfMonth);
    length = std::snprintf(text, sizeof(text), "%d/%d/%d", month, dayOfMonth, year);
  }
  // Day 0 at midnight still needs some text, so a date of 0 gives "12:00:00 AM".
  if (seconds != 0 || day == 0) {
    int hour = static_cast<int>(seconds / 3600);
    int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text + length, sizeof(text) - length, "%s%d:%02d:%02d %s", length ? " " : "", hour12,
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
                  hour < 12 ? "AM" : "PM");
  }
  return TextFromAscii(text, out);
}

// The date and time forms read as dates: M/D/Y, Y-M-D, Y/M/D, "Mon D, Y", "D Mon Y" (a month
// name of three letters or more), a time h:mm[:ss] or h with AM/PM, and a date followed by a
// time. Years of two digits are 1930-2029. Other texts, numbers included, are no dates here.
HRESULT DateFromText(BSTR text, double* out) {
  std::string t;
  if (!TrimmedAscii(text, &t) || t.empty()) return DISP_E_TYPEMISMATCH;
  static const char* const kMonths[] = {"january",   "february", "march",    "april",
                                        "may",       "june",     "july",     "august",
                                        "september", "october",  "november", "december"};
  // Tokens: numbers with the separator after them, and words.
  struct Token {
    bool number;
    int value;
    // Kept beside the value because the length decides the meaning: "05" is a short year while
    // "2005" is complete, and a first number of three or more digits is a year.
    int digits;
    std::string word;
    // The separator, a blank if only blanks followed, or 0 at the end of the text.
    char after;
  };
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < t.size()) {
    Token token{false, 0, 0, std::string(), 0};
    if (t[i] >= '0' && t[i] <= '9') {
      token.number = true;
      while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        // Accumulates at most six digits, so the int cannot overflow; the count goes on, and
        // longer numbers are refused below.
        if (token.digits < 6) token.value = token.value * 10 + (t[i] - '0');
        ++token.digits;
        ++i;
      }
    } else if (std::isalpha(static_cast<unsigned char>(t[i]))) {
      while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])))
        token.word += static_cast<char>(std::tolower(static_cast<unsigned char>(t[i++])));
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    // A separator must directly follow its token. In "Jan 5, 2000" the comma wins over the blank
    // after it, while "1 /2/2000" fails because no token can start with a slash.
    if (i < t.size() && (t[i] == '/' || t[i] == '-' || t[i] == ':' || t[i] == ',')) token.after = t[i++];
    while (i < t.size() && t[i] == ' ') {
      if (!token.after) token.after = ' ';
      ++i;
    }
    if (token.digits > 6) return DISP_E_TYPEMISMATCH;
    tokens.push_back(token);
  }
  size_t k = 0;
  bool haveDate = false;
  int year = 0, month = 0, day = 0;
  // Matches a word as the beginning of a month name, so "jan", "sept" and "march" all work. Three
  // letters are required because "ma" or "ju" would fit more than one month.
  auto monthOf = [&](const std::string& word) {
    if (word.size() < 3) return 0;
    for (int m = 0; m < 12; ++m)
      if (std::strncmp(kMonths[m], word.c_str(), word.size()) == 0) return m + 1;
    return 0;
  };
  auto fullYear = [](const Token& token) {
    return token.digits <= 2 ? (token.value < 30 ? 2000 : 1900) + token.value : token.value;
  };
  // Both separators must be the same, so "1/2-2000" is not taken as a date.
  if (tokens.size() >= 3 && tokens[0].number && tokens[1].number && tokens[2].number &&
      (tokens[0].after == '/' || tokens[0].after == '-') && tokens[1].after == tokens[0].after) {
    if (tokens[0].digits >= 3) {
      year = tokens[0].value, month = tokens[1].value, day = tokens[2].value;
    } else {
      month = tokens[0].value, day = tokens[1].value, year = fullYear(tokens[2]);
      // A first number that cannot be a month is the day ("13/1/2000" is January 13).
      if (month > 12 && day <= 12) std::swap(month, day);
    }
    haveDate = true;
    k = 3;
  } else if (tokens.size() >= 3 && !tokens[0].number && monthOf(tokens[0].word) && tokens[1].number &&
             tokens[2].number) {
    month = monthOf(tokens[0].word), day = tokens[1].value, year = fullYear(tokens[2]);
    haveDate = true;
    k = 3;
  } else if (tokens.size() >= 3 && tokens[0].number && !tokens[1].number && monthOf(tokens[1].word) &&
             tokens[2].number) {
    day = tokens[0].value, month = monthOf(tokens[1].word), year = fullYear(tokens[2]);
    haveDate = true;
    k = 3;
  }
  if (haveDate) {
    // After the date there may be only a blank or the end of the text; "1/2/2000:5" is refused
    // here.
    if (tokens[k - 1].after && tokens[k - 1].after != ' ') return DISP_E_TYPEMISMATCH;
    // The month is checked before DaysInMonth is reached, since that function indexes a table with
    // it.
    if (month < 1 || month > 12 || day < 1 || year < 100 || year > 9999 || day > DaysInMonth(year, month))
      return DISP_E_TYPEMISMATCH;
  }
  int hour = 0, minute = 0, second = 0;
  bool haveTime = false;
  if (k < tokens.size()) {
    int field[3] = {0, 0, 0};
    int fields = 0;
    while (k < tokens.size() && tokens[k].number && fields < 3) {
      field[fields++] = tokens[k].value;
      // Read before k moves on. Only a colon continues the time, so a number after a blank is left
      // over and refused below.
      char after = tokens[k].after;
      ++k;
      if (after != ':') break;
    }
    if (fields == 0) return DISP_E_TYPEMISMATCH;
    hour = field[0];
    if (k < tokens.size() && !tokens[k].number && (tokens[k].word == "am" || tokens[k].word == "pm")) {
      if (hour < 1 || hour > 12) return DISP_E_TYPEMISMATCH;
      // 12 AM becomes hour 0 and 12 PM stays 12, because 12 is first reduced to 0; 1 PM becomes
      // 13.
      hour = hour % 12 + (tokens[k].word == "pm" ? 12 : 0);
      ++k;
    } else if (fields == 1) {
      return DISP_E_TYPEMISMATCH;  // a lone number is no time
    }
    if (k != tokens.size() || hour > 23 || field[1] > 59 || field[2] > 59) return DISP_E_TYPEMISMATCH;
    minute = field[1];
    second = field[2];
    haveTime = true;
  }
  if (!haveDate && !haveTime) return DISP_E_TYPEMISMATCH;
  // Added field by field onto the day, which rounds as Windows does.
  double days = haveDate ? static_cast<double>(DayNumber(year, month, day)) : 0.0;
  // Before day 0 the time is subtracted, mirroring DateToText: 12/29/1899 6:00 AM is day -1 and
  // becomes -1.25.
  double sign = days < 0 ? -1.0 : 1.0;
  *out = days + sign * hour / 24.0 + sign * minute / 1440.0 + sign * second / 86400.0;
  return S_OK;
}

HRESULT ToDate(const VARIANT& src, USHORT flags, double* out) {
  // Text is read as a date only, with no attempt to read it as a number of days, so the string
  // "36526" is a type mismatch.
  if (src.vt == VT_BSTR) return DateFromText(src.bstrVal, out);
  Number n;
  HRESULT hr = ReadNumber(src, flags, &n);
  if (FAILED(hr)) return hr;
  double d = ToDouble(n);
  // A number must name a day in the range (NaN passes, as on Windows).
  if (d < kDateLowest || d >= kDateBeyond) return DISP_E_OVERFLOW;
  *out = d;
  return S_OK;
}

HRESULT ToBool(const VARIANT& v, USHORT flags, VARIANT_BOOL* out) {
  if (v.vt == VT_BSTR) {
    std::string ascii;
    // The words are tried before numbers. "true" and "false" match in any case, the # forms only
    // in capitals; other text goes on to the number reader, which decides whether it is valid.
    if (TrimmedAscii(v.bstrVal, &ascii)) {
      if (EqualsNoCase(ascii, "true") || ascii == "#TRUE#") return *out = VARIANT_TRUE, S_OK;
      if (EqualsNoCase(ascii, "false") || ascii == "#FALSE#") return *out = VARIANT_FALSE, S_OK;
    }
  }
  Number n;
  HRESULT hr = ReadNumber(v, flags, &n);
  if (FAILED(hr)) return hr;
  Number value;
  hr = HexOrOctalAsLong(n, &value);
  if (FAILED(hr)) return hr;
  bool nonzero = value.kind == Number::kReal       ? value.d != 0
                 : value.kind == Number::kUnsigned ? value.u != 0
                                                   : value.s != 0;
  *out = nonzero ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// Reals with 15 significant digits (7 for R4), as "%G" writes them; -0 is "0".
HRESULT RealToText(double value, int digits, BSTR* out) {
  char buffer[64];
  // The comparison is true for -0 as well, which is then printed as plain 0. With 15 digits, 1e15
  // comes out as "1E+15".
  std::snprintf(buffer, sizeof(buffer), "%.*G", digits, value == 0 ? 0.0 : value);
  return TextFromAscii(buffer, out);
}

HRESULT CurrencyToText(int64_t cy, BSTR* out) {
  char buffer[64];
  // Negating as unsigned also works for the lowest 64-bit value, which has no positive signed
  // counterpart.
  uint64_t magnitude = cy < 0 ? 0 - static_cast<uint64_t>(cy) : static_cast<uint64_t>(cy);
  int length = std::snprintf(buffer, sizeof(buffer), "%s%llu", cy < 0 ? "-" : "",
                             static_cast<unsigned long long>(magnitude / kCurrencyScale));
  unsigned fraction = static_cast<unsigned>(magnitude % kCurrencyScale);
  // For -12500 the text so far is "-1" and the fraction 2500 adds ".2500", trimmed to "-1.25". The
  // trimming stops in time because a nonzero fraction contains a nonzero digit.
  if (fraction) {
    std::snprintf(buffer + length, sizeof(buffer) - length, ".%04u", fraction);
    size_t end = std::strlen(buffer);
    while (buffer[end - 1] == '0') buffer[--end] = 0;
  }
  return TextFromAscii(buffer, out);
}

HRESULT ToText(const VARIANT& v, USHORT flags, BSTR* out) {
  char buffer[64];
  switch (v.vt) {
    case VT_EMPTY:
      *out = SysAllocStringLen(nullptr, 0);
      return *out ? S_OK : E_OUTOFMEMORY;
    case VT_BSTR:
      *out = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(v.bstrVal), SysStringByteLen(v.bstrVal));
      // A null result for a null source string is not an allocation failure.
      return *out || !v.bstrVal ? S_OK : E_OUTOFMEMORY;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))
        return TextFromAscii(v.boolVal ? "True" : "False", out);
      return TextFromAscii(v.boolVal ? "-1" : "0", out);
    case VT_R4:
      return RealToText(v.fltVal, 7, out);
    case VT_R8:
      return RealToText(v.dblVal, 15, out);
    case VT_CY:
      return CurrencyToText(v.cyVal.int64, out);
    case VT_DATE:
      return DateToText(v.date, out);
    case VT_DISPATCH: {
      if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
      VARIANT value;
      HRESULT hr = ValueProperty(v.pdispVal, &value);
      if (SUCCEEDED(hr)) hr = value.vt == VT_DISPATCH ? DISP_E_TYPEMISMATCH : ToText(value, flags, out);
      VariantClear(&value);
      return hr;
    }
    default: {
      // Only integer kinds get a number here, as reals, dates and currency have their own cases
      // above; other kinds fail in ReadNumber.
      Number n;
      HRESULT hr = ReadNumber(v, flags, &n);
      if (FAILED(hr)) return hr;
      if (n.kind == Number::kSigned)
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(n.s));
      else
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(n.u));
      return TextFromAscii(buffer, out);
    }
  }
}

// Expects a source with its reference already resolved. The result's type stays VT_EMPTY until the
// value is complete, so after a failure the caller has nothing to clear.
HRESULT Convert(const VARIANT& src, USHORT flags, VARTYPE vt, VARIANT* result) {
  VariantInit(result);
  if ((src.vt & VT_ARRAY) || (vt & (VT_ARRAY | VT_BYREF)) || vt == VT_VARIANT) return DISP_E_TYPEMISMATCH;
  // Any value but NULL and an error can become EMPTY, and any but an error NULL.
  if (vt == VT_EMPTY || vt == VT_NULL) {
    if (src.vt == VT_ERROR || (vt == VT_EMPTY && src.vt == VT_NULL)) return DISP_E_TYPEMISMATCH;
    result->vt = vt;
    return S_OK;
  }
  if (src.vt == VT_NULL || src.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  // The range applies to the integer kinds; for the others it stays 0 and is not used.
  int64_t lo = 0;
  uint64_t hi = 0;
  switch (vt) {
    case VT_I1:
      lo = INT8_MIN, hi = INT8_MAX;
      break;
    case VT_UI1:
      lo = 0, hi = UINT8_MAX;
      break;
    case VT_I2:
      lo = INT16_MIN, hi = INT16_MAX;
      break;
    case VT_UI2:
      lo = 0, hi = UINT16_MAX;
      break;
    case VT_I4:
    case VT_INT:
      lo = INT32_MIN, hi = INT32_MAX;
      break;
    case VT_UI4:
    case VT_UINT:
      lo = 0, hi = UINT32_MAX;
      break;
    case VT_I8:
      lo = INT64_MIN, hi = INT64_MAX;
      break;
    case VT_UI8:
      lo = 0, hi = UINT64_MAX;
      break;
    default:
      break;
  }
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_INT:
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: {
      Number n;
      hr = ReadNumber(src, flags, &n);
      if (FAILED(hr)) return hr;
      int64_t s = 0;
      uint64_t u = 0;
      bool isSigned = false;
      hr = ToInteger(n, lo, hi, &s, &u, &isSigned);
      if (FAILED(hr)) return hr;
      // Storing the low bytes of the 64-bit value gives every narrower kind its own value.
      result->ullVal = isSigned ? static_cast<uint64_t>(s) : u;
      // The masks clear the bytes above the target's width: -1 as I2 leaves 0xFFFF in the union
      // and zeros above it.
      if (vt == VT_I1 || vt == VT_UI1)
        result->ullVal &= 0xFF;
      else if (vt == VT_I2 || vt == VT_UI2)
        result->ullVal &= 0xFFFF;
      else if (vt == VT_I4 || vt == VT_INT || vt == VT_UI4 || vt == VT_UINT)
        result->ullVal &= 0xFFFFFFFFu;
      break;
    }
    case VT_R4:
    case VT_R8: {
      Number read, n;
      hr = ReadNumber(src, flags, &read);
      if (SUCCEEDED(hr)) hr = HexOrOctalAsLong(read, &n);
      if (FAILED(hr)) return hr;
      double d = ToDouble(n);
      if (vt == VT_R4) {
        // Infinity is refused along with values too large for a float, while NaN is let through.
        if (!std::isnan(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
        result->fltVal = static_cast<float>(d);
      } else {
        result->dblVal = d;
      }
      break;
    }
    case VT_CY: {
      Number n;
      hr = ReadNumber(src, flags, &n);
      if (SUCCEEDED(hr)) hr = ToCurrency(n, &result->cyVal.int64);
      if (FAILED(hr)) return hr;
      break;
    }
    case VT_DATE:
      hr = ToDate(src, flags, &result->date);
      if (FAILED(hr)) return hr;
      break;
    case VT_BOOL:
      hr = ToBool(src, flags, &result->boolVal);
      if (FAILED(hr)) return hr;
      break;
    case VT_BSTR:
      hr = ToText(src, flags, &result->bstrVal);
      if (FAILED(hr)) return hr;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
      if (src.vt != VT_DISPATCH && src.vt != VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
      IUnknown* object = src.punkVal;
      if (!object) {
        result->punkVal = nullptr;
        break;
      }
      // QueryInterface returns a counted pointer, so the result has its own reference and the
      // source can be cleared independently.
      hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                  reinterpret_cast<void**>(&result->punkVal));
      if (FAILED(hr)) return hr;
      break;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
  result->vt = vt;
  return S_OK;
}

}  // namespace

// Overwrites without releasing anything, so it is meant for storage that holds no value yet or
// whose value has been moved elsewhere.
void VariantInit(VARIANTARG* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof(*pvarg));
  pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  if (!IsValidVariantType(pvarg->vt)) return DISP_E_BADVARTYPE;
  // A reference owns nothing, so what it points to is left alone and only the variant itself is
  // reset.
  if (!(pvarg->vt & VT_BYREF)) {
    if (pvarg->vt & VT_ARRAY) {
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      // A locked array ends the call here with the variant unchanged, so it still owns the array.
      if (FAILED(hr)) return hr;
    } else if (pvarg->vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  // The source is checked before the destination is cleared, so a bad source type costs the
  // destination nothing. An allocation that fails later does leave the destination empty.
  if (!IsValidVariantType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  // At first this shares the source's pointers. Each owned one is replaced or counted below, and
  // an early return must not clear it, because those pointers still belong to the source.
  // References stay shared.
  VARIANT copy = *pvargSrc;
  if (!(copy.vt & VT_BYREF)) {
    if (copy.vt & VT_ARRAY) {
      hr = SafeArrayCopy(pvargSrc->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (copy.vt == VT_BSTR && pvargSrc->bstrVal) {
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((copy.vt == VT_DISPATCH || copy.vt == VT_UNKNOWN) && copy.punkVal) {
      copy.punkVal->AddRef();
    }
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
  if (!pvarDest || !pvargSrc) return E_INVALIDARG;
  if (!(pvargSrc->vt & VT_BYREF)) return VariantCopy(pvarDest, pvargSrc);
  if (!IsValidVariantType(pvargSrc->vt) || !pvargSrc->byref) return E_INVALIDARG;
  VARTYPE target = pvargSrc->vt & ~VT_BYREF;
  VARIANT value;
  VariantInit(&value);
  if (target == VT_VARIANT) {
    const VARIANT* inner = pvargSrc->pvarVal;
    // Only one level of indirection is followed; a referenced variant that is itself a reference
    // is refused.
    if (inner->vt & VT_BYREF) return E_INVALIDARG;
    value = *inner;
  } else {
    value.vt = target;
    // Reads exactly as many bytes as the target kind has, since more would run past the caller's
    // variable. The rest of the union keeps the zeros from VariantInit.
    std::memcpy(&value.llVal, pvargSrc->byref,
                target & VT_ARRAY                                          ? sizeof(SAFEARRAY*)
                : target == VT_I1 || target == VT_UI1                      ? 1
                : target == VT_I2 || target == VT_UI2 || target == VT_BOOL ? 2
                : target == VT_I8 || target == VT_UI8 || target == VT_R8 || target == VT_CY ||
                        target == VT_DATE || target == VT_BSTR || target == VT_DISPATCH ||
                        target == VT_UNKNOWN
                    ? 8
                    : 4);
  }
  // `value` borrows what the source refers to; VariantCopy makes the owned copy.
  VARIANT copy;
  VariantInit(&copy);
  HRESULT hr = VariantCopy(&copy, &value);
  if (FAILED(hr)) return hr;
  if (pvarDest == pvargSrc) {
    *pvarDest = copy;  // the source was a reference and owns nothing
    return S_OK;
  }
  // The old value goes only after the copy has succeeded. If it holds a locked array, the copy is
  // dropped and the destination keeps its value.
  hr = VariantClear(pvarDest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *pvarDest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID, USHORT wFlags,
                            VARTYPE vt) {
  if (!pvargDest || !pvarSrc) return E_INVALIDARG;
  if (!IsValidVariantType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  // An unknown kind is a bad type; a reference, an array of another kind or VT_VARIANT is a
  // kind no value converts to.
  if ((vt & ~(VT_TYPEMASK | VT_ARRAY | VT_BYREF)) || !IsValidBaseType(vt & VT_TYPEMASK))
    return DISP_E_BADVARTYPE;
  // Working on an owned copy allows the destination and the source to be the same variant, as
  // nothing refers to the source after this step.
  VARIANT source;
  VariantInit(&source);
  HRESULT hr = VariantCopyInd(&source, pvarSrc);
  if (FAILED(hr)) return hr;
  VARIANT result;
  if (source.vt == vt) {
    result = source;
    // Ownership has passed to the result, so the source is reset without a release; clearing it
    // would free what the result now holds.
    VariantInit(&source);
  } else {
    hr = Convert(source, wFlags, vt, &result);
    VariantClear(&source);
    if (FAILED(hr)) return hr;
  }
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) {
  // The locale argument is 0, which changes nothing because VariantChangeTypeEx ignores that
  // parameter.
  return VariantChangeTypeEx(pvargDest, pvarSrc, 0, wFlags, vt);
}

#include "core/runtime/byte_string.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/string_record_edits.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/format.h"

alignas(8) const uint8_t kQVEmptyStringText[8] = {0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int64_t kFormatLimit = 128 * 1024;

int32_t MeasureText(const char* text) {
  if (!text) return 0;
  size_t length = std::strlen(text);
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

template <typename CharT>
int64_t MeasureUnits(const CharT* text) {
  int64_t length = 0;
  while (text[length]) ++length;
  return length;
}

// Walks a format as FormatV's estimate does; CharT is the format's unit type and the plain "s"
// takes a wide string when the format is wide.
template <typename CharT>
int64_t Estimate(const CharT* format, va_list args) {
  constexpr bool kWideFormat = sizeof(CharT) == 2;
  int64_t total = 0;
  if (!format) return 0;
  int64_t formatLength = MeasureUnits(format);
  for (const CharT* p = format; *p; ++p) {
    if (*p != '%' || *++p == '%') {
      total += formatLength - (p - format);
      continue;
    }
    int64_t itemLength = 0;
    int64_t width = 0;
    bool widthGiven = false;
    for (; *p; ++p) {
      if (*p == '#') {
        total += 2;
      } else if (*p == '*') {
        width = va_arg(args, int);
        widthGiven = true;
      } else if (*p != '-' && *p != '+' && *p != '0' && *p != ' ') {
        break;
      }
    }
    if (!widthGiven) {
      bool negative = *p == '-';
      if (negative) ++p;
      while (*p >= '0' && *p <= '9') {
        width = width * 10 + (*p - '0');
        if (width > kFormatLimit) break;
        ++p;
      }
      if (negative) width = -width;
    }
    if (width < 0 || width > kFormatLimit) return kFormatBadWidth;
    int64_t precision = 0;
    bool hasPrecision = false;
    if (*p == '.') {
      hasPrecision = true;
      ++p;
      if (*p == '*') {
        precision = static_cast<uint32_t>(va_arg(args, int));
        ++p;
      } else {
        while (*p >= '0' && *p <= '9') {
          precision = precision * 10 + (*p - '0');
          if (precision > kFormatLimit) break;
          ++p;
        }
      }
      if (precision > kFormatLimit) return kFormatBadPrecision;
    }
    // The sizes the formatter accepts, so every argument is taken with its real size and the
    // walk never falls out of step with the argument list.
    bool wide64 = false;
    bool forceNarrow = false;
    bool forceWide = false;
    if (*p == 'I' && p[1] == '6' && p[2] == '4') {
      wide64 = true;
      p += 3;
    } else if (*p == 'I' && p[1] == '3' && p[2] == '2') {
      p += 3;
    } else if (*p == 'I' || *p == 'j' || *p == 'z' || *p == 't') {
      wide64 = true;
      ++p;
    } else if (*p == 'h') {
      forceNarrow = true;
      if (*++p == 'h') ++p;
    } else if (*p == 'l') {
      forceWide = true;
      if (*++p == 'l') {
        wide64 = true;
        ++p;
      }
    } else if (*p == 'w') {
      forceWide = true;
      ++p;
    } else if (*p == 'F' || *p == 'L' || *p == 'N') {
      ++p;
    }
    CharT conversion = *p;
    if (!conversion) break;
    switch (conversion) {
      case 'c':
      case 'C':
        (void)va_arg(args, int);
        itemLength = 2;
        if (hasPrecision && precision < itemLength) itemLength = precision;
        if (itemLength < width) itemLength = width;
        break;
      case 's':
      case 'S': {
        bool wide = forceWide || (!forceNarrow && ((conversion == 'S') != kWideFormat));
        if (wide) {
          const WCHAR* text = va_arg(args, const WCHAR*);
          itemLength = text ? MeasureUnits(text) : 6;
        } else {
          const char* text = va_arg(args, const char*);
          itemLength = text ? MeasureUnits(text) : 6;
        }
        if (itemLength < 1) itemLength = 1;
        if (hasPrecision && precision < itemLength) itemLength = precision;
        if (itemLength < width) itemLength = width;
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'p':
        if (conversion == 'p') {
          (void)va_arg(args, void*);
        } else if (wide64) {
          (void)va_arg(args, long long);
        } else {
          (void)va_arg(args, int);
        }
        itemLength = width + precision > 32 ? width + precision : 32;
        break;
      case 'a':
      case 'A':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
        (void)va_arg(args, double);
        itemLength = width + precision > 128 ? width + precision : 128;
        break;
      case 'f': {
        double value = va_arg(args, double);
        if (width + precision > 100) {
          itemLength = width + precision + 128;
        } else {
          char printed[256] = {};
          FormatCounted(printed, sizeof(printed), "%*.*f", static_cast<int>(width),
                        static_cast<int>(precision + 6), value);
          itemLength = static_cast<int64_t>(std::strlen(printed));
        }
        break;
      }
      case 'n':
        (void)va_arg(args, void*);
        break;
      default:
        break;
    }
    total += itemLength;
  }
  return total;
}

}  // namespace

int64_t EstimateFormatLength(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int64_t result = Estimate(format, copy);
  va_end(copy);
  return result;
}

int64_t EstimateFormatLength(const WCHAR* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int64_t result = Estimate(format, copy);
  va_end(copy);
  return result;
}

// --- CQV_StringRecord ---

CQV_StringRecord* CQV_StringRecord::Create(int32_t n) {
  return CQV_ByteRecordEdits::Create(n);
}

CQV_StringRecord* CQV_StringRecord::CreateWide(int32_t n) {
  return CQV_WideRecordEdits::Create(n);
}

void CQV_StringRecord::Release(CQV_StringRecord* record) {
  if (!record) return;
  if (--record->refCount < 1) CoreMemFree(record);
}

// --- views and owned texts ---

CQV_ByteStringView::CQV_ByteStringView(const char* text) {
  if (text) {
    m_Ptr = reinterpret_cast<const uint8_t*>(text);
    m_Length = MeasureText(text);
  }
}

CQV_ByteStringView::CQV_ByteStringView(const CQV_ByteString& string)
    : m_Ptr(string.GetPtr()), m_Length(string.GetLength()) {}

void CQV_OwnedByteText::Empty(IQV_MemoryAllocator* allocator) {
  CoreMemFreeWith(m_pText, allocator);
  m_pText = nullptr;
  m_Length = 0;
}

void CQV_OwnedByteText::Set(const CQV_ByteStringView& view, IQV_MemoryAllocator* allocator) {
  Empty(allocator);
  if (!view.m_Ptr || view.m_Length <= 0) return;
  uint64_t size = static_cast<uint64_t>(view.m_Length) + 1;
  void* block = allocator ? allocator->Alloc(allocator, size) : CoreMemAllocArray(size, 1, 0);
  if (!block) return;
  m_pText = static_cast<uint8_t*>(block);
  CoreMemCopy(m_pText, view.m_Ptr, view.m_Length);
  m_pText[view.m_Length] = 0;
  m_Length = view.m_Length;
}

// --- number texts ---

int32_t IntegerToText(char* buffer, int32_t value, uint32_t flags) {
  const char* digitSet = (flags & kIntegerTextCapitals) ? "0123456789ABCDEF" : "0123456789abcdef";
  uint32_t base = (flags & kIntegerTextHex) ? 16 : 10;
  uint32_t magnitude = static_cast<uint32_t>(value);
  int32_t written = 0;
  if ((flags & kIntegerTextSigned) && value < 0) {
    buffer[written++] = '-';
    magnitude = 0u - magnitude;
  }
  if (magnitude == 0) {
    buffer[written++] = '0';
    return written;
  }
  char digits[12];
  int count = 0;
  for (; magnitude != 0; magnitude /= base) digits[count++] = digitSet[magnitude % base];
  while (count > 0) buffer[written++] = digits[--count];
  return written;
}

namespace {

// Half away from zero, saturating at the largest 32-bit value (for non-negative input).
int32_t RoundToInt(float value) {
  float rounded = std::roundf(value);
  if (!(rounded < 2147483648.0f)) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

}  // namespace

int32_t FloatToText(float value, char* buffer) {
  buffer[0] = '0';
  buffer[1] = 0;
  // A NaN has no digits to write; it reads as 0 rather than as a saturated number.
  if (value == 0 || value != value) return 1;
  bool negative = value < 0;
  float magnitude = negative ? -value : value;
  int32_t scaled = RoundToInt(magnitude);
  int32_t scale = 1;
  int32_t extra = 0;
  while (scaled < 100000) {
    if (scale == 1000000) break;
    scale *= 10;
    scaled = RoundToInt(static_cast<float>(scale) * magnitude);
    if (magnitude > 10) {
      ++extra;
      if (extra > 2) break;
    }
  }
  if (scaled == 0) return 1;
  int32_t written = 0;
  if (negative) buffer[written++] = '-';
  written += IntegerToText(buffer + written, scaled / scale, 0);
  int32_t remainder = scaled % scale;
  if (remainder != 0) {
    buffer[written++] = '.';
    int32_t divisor = scale / 10;
    do {
      buffer[written++] = static_cast<char>('0' + remainder / divisor);
      remainder %= divisor;
      divisor /= 10;
    } while (remainder != 0);
  }
  return written;
}

int32_t FloatToRoundTripText(float value, char* buffer) {
  // Zero (of either sign), NaN and the infinities have no shortest decimal worth writing.
  if (value == 0 || !std::isfinite(value)) return FloatToText(value, buffer);
  // A whole value an integer can hold is written as that integer, exactly: the shortest digits
  // of a large float (123456790 for 123456792) would read back as another integer.
  if (std::fabs(value) < 2147483648.0f && value == std::trunc(value))
    return IntegerToText(buffer, static_cast<int32_t>(value), kIntegerTextSigned);
  const std::to_chars_result written =
      std::to_chars(buffer, buffer + kFloatRoundTripTextSize - 3, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return FloatToText(value, buffer);
  int32_t length = static_cast<int32_t>(written.ptr - buffer);
  if (!std::memchr(buffer, '.', static_cast<size_t>(length))) {
    buffer[length++] = '.';
    buffer[length++] = '0';
  }
  return length;
}

// --- CQV_ByteString ---

CQV_ByteString::CQV_ByteString(const char* text, int32_t length) {
  if (length < 0) length = MeasureText(text);
  if (length > 0 && text) m_pData = CQV_ByteRecordEdits::Copy(text, length);
}

CQV_ByteString::CQV_ByteString(const uint8_t* bytes, int32_t length) {
  if (length >= 1 && bytes) m_pData = CQV_ByteRecordEdits::Copy(reinterpret_cast<const char*>(bytes), length);
}

CQV_ByteString::CQV_ByteString(const CQV_ByteStringView& view) : CQV_ByteString(view.m_Ptr, view.m_Length) {}

CQV_ByteString::CQV_ByteString(const CQV_ByteStringView& first, const CQV_ByteStringView& second) {
  m_pData = CQV_ByteRecordEdits::Join(first.m_Length > 0 ? first.m_Length : 0, first.GetChars(),
                                      second.m_Length > 0 ? second.m_Length : 0, second.GetChars());
}

CQV_ByteString::CQV_ByteString(const WCHAR* text, int32_t length) {
  *this = FromUnicode(CQV_WideString(text, length));
}

CQV_ByteString::CQV_ByteString(const CQV_ByteString& other) : m_pData(other.m_pData) {
  if (m_pData) ++m_pData->refCount;
}

CQV_ByteString::~CQV_ByteString() {
  CQV_StringRecord::Release(m_pData);
}

CQV_ByteString& CQV_ByteString::operator=(const char* text) {
  int32_t length = MeasureText(text);
  if (length == 0) {
    Empty();
  } else {
    CQV_ByteRecordEdits::AssignCopy(m_pData, length, text);
  }
  return *this;
}

CQV_ByteString& CQV_ByteString::operator=(const CQV_ByteStringView& view) {
  if (view.m_Length <= 0 || !view.m_Ptr) {
    Empty();
  } else {
    CQV_ByteRecordEdits::AssignCopy(m_pData, view.m_Length, view.GetChars());
  }
  return *this;
}

CQV_ByteString& CQV_ByteString::operator=(const CQV_ByteString& other) {
  CQV_ByteRecordEdits::Share(m_pData, other.m_pData);
  return *this;
}

CQV_ByteString& CQV_ByteString::operator=(CQV_ByteString&& other) noexcept {
  CQV_ByteRecordEdits::Take(m_pData, other.m_pData);
  return *this;
}

CQV_ByteString& CQV_ByteString::operator=(const CQV_BinaryBuffer& buffer) {
  CQV_ByteStringView bytes = buffer.GetByteView();
  Load(bytes.GetPtr(), bytes.GetLength());
  return *this;
}

void CQV_ByteString::Load(const uint8_t* bytes, int32_t length) {
  // The bytes may lie inside this string's own record: copy before releasing it.
  CQV_StringRecord* record = nullptr;
  if (length > 0 && bytes) record = CQV_ByteRecordEdits::Copy(reinterpret_cast<const char*>(bytes), length);
  CQV_StringRecord::Release(m_pData);
  m_pData = record;
}

void CQV_ByteString::Empty() {
  CQV_ByteRecordEdits::Empty(m_pData);
}

CQV_ByteString& CQV_ByteString::operator+=(const char* text) {
  CQV_ByteRecordEdits::ConcatInPlace(m_pData, MeasureText(text), text);
  return *this;
}

CQV_ByteString& CQV_ByteString::operator+=(char byte) {
  CQV_ByteRecordEdits::ConcatInPlace(m_pData, 1, &byte);
  return *this;
}

CQV_ByteString& CQV_ByteString::operator+=(const CQV_ByteString& other) {
  if (!other.m_pData) return *this;
  if (!m_pData) return *this = other;
  // Appending a string to itself: keep the text alive through a second reference.
  CQV_ByteString keep(other);
  CQV_ByteRecordEdits::ConcatInPlace(m_pData, keep.GetLength(), keep.c_str());
  return *this;
}

CQV_ByteString& CQV_ByteString::operator+=(const CQV_ByteStringView& view) {
  CQV_ByteRecordEdits::ConcatInPlace(m_pData, view.m_Length, view.GetChars());
  return *this;
}

bool CQV_ByteString::Equal(const CQV_ByteStringView& view) const {
  int32_t length = GetLength();
  if (length == 0) return view.m_Length == 0;
  return view.m_Length == length && std::memcmp(c_str(), view.m_Ptr, length) == 0;
}

bool CQV_ByteString::Equal(const CQV_ByteString& other) const {
  if (m_pData == other.m_pData) return true;
  return Equal(other.AsView());
}

bool CQV_ByteString::EqualNoCase(const CQV_ByteStringView& view) const {
  int32_t length = GetLength();
  if (length == 0) return view.m_Length == 0;
  if (view.m_Length != length) return false;
  const uint8_t* mine = GetPtr();
  for (int32_t i = 0; i < length; ++i) {
    uint8_t a = mine[i];
    uint8_t b = view.m_Ptr[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<uint8_t>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<uint8_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

int32_t CQV_ByteString::Compare(const CQV_ByteStringView& view) const {
  int32_t length = GetLength();
  int32_t other = view.m_Length > 0 ? view.m_Length : 0;
  if (length == 0) return other == 0 ? 0 : -1;
  int32_t shorter = length < other ? length : other;
  const uint8_t* mine = GetPtr();
  for (int32_t i = 0; i < shorter; ++i) {
    if (mine[i] != view.m_Ptr[i]) return mine[i] < view.m_Ptr[i] ? -1 : 1;
  }
  if (length == other) return 0;
  return length < other ? -1 : 1;
}

int32_t CQV_ByteString::Find(char byte, int32_t start) const {
  int32_t length = GetLength();
  if (length == 0 || start < 0 || start >= length) return -1;
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (text[i] == byte) return i;
    if (text[i] == 0) return -1;
  }
  return -1;
}

int32_t CQV_ByteString::Find(const CQV_ByteStringView& view, int32_t start) const {
  int32_t length = GetLength();
  if (length == 0 || start < 0 || start > length || view.m_Length <= 0) return -1;
  if (view.m_Length > length - start) return -1;
  const uint8_t* text = GetPtr();
  for (int32_t i = start; i <= length - view.m_Length; ++i) {
    if (text[i] == view.m_Ptr[0] && std::memcmp(text + i, view.m_Ptr, view.m_Length) == 0) return i;
  }
  return -1;
}

int32_t CQV_ByteString::ReverseFind(char byte) const {
  const char* text = c_str();
  for (int32_t i = GetLength() - 1; i >= 0; --i) {
    if (text[i] == byte) return i;
  }
  return -1;
}

uint32_t CQV_ByteString::GetID(int32_t start) const {
  int32_t length = GetLength();
  if (length == 0 || start < 0 || start >= length) return 0;
  const uint8_t* text = GetPtr() + start;
  int32_t available = length - start < 4 ? length - start : 4;
  uint32_t id = 0;
  for (int32_t i = 0; i < available; ++i) id |= static_cast<uint32_t>(text[i]) << (24 - 8 * i);
  return id;
}

int32_t CQV_ByteString::Insert(int32_t index, char byte) {
  return CQV_ByteRecordEdits::Insert(m_pData, index, byte);
}

int32_t CQV_ByteString::Remove(char byte) {
  if (ReverseFind(byte) < 0) return 0;
  CQV_ByteRecordEdits::CopyBeforeWrite(m_pData);
  if (!m_pData) return 0;
  char* text = m_pData->Text();
  int32_t kept = 0;
  for (int32_t i = 0; i < m_pData->length; ++i) {
    if (text[i] != byte) text[kept++] = text[i];
  }
  int32_t removed = m_pData->length - kept;
  if (kept == 0) {
    Empty();
  } else {
    m_pData->length = kept;
    text[kept] = 0;
  }
  return removed;
}

int32_t CQV_ByteString::Replace(const CQV_ByteStringView& oldText, const CQV_ByteStringView& newText) {
  int32_t length = GetLength();
  if (length == 0 || oldText.m_Length <= 0) return 0;
  int32_t newLength = newText.m_Length > 0 ? newText.m_Length : 0;
  int32_t count = 0;
  for (int32_t at = Find(oldText, 0); at >= 0; at = Find(oldText, at + oldText.m_Length)) ++count;
  if (count == 0) return 0;
  int64_t resultLength = length + static_cast<int64_t>(newLength - oldText.m_Length) * count;
  if (resultLength > INT32_MAX) return 0;
  if (resultLength == 0) {
    Empty();
    return count;
  }
  CQV_StringRecord* record = CQV_StringRecord::Create(static_cast<int32_t>(resultLength));
  if (!record) return 0;
  const char* source = c_str();
  char* out = record->Text();
  int32_t from = 0;
  for (int32_t at = Find(oldText, 0); at >= 0; at = Find(oldText, at + oldText.m_Length)) {
    CoreMemCopy(out, source + from, at - from);
    out += at - from;
    if (newLength > 0) CoreMemCopy(out, newText.m_Ptr, newLength);
    out += newLength;
    from = at + oldText.m_Length;
  }
  CoreMemCopy(out, source + from, length - from);
  CQV_StringRecord::Release(m_pData);
  m_pData = record;
  return count;
}

void CQV_ByteString::SetAt(int32_t index, char byte) {
  CQV_ByteRecordEdits::SetAt(m_pData, index, byte);
}

void CQV_ByteString::MakeLower() {
  CQV_ByteRecordEdits::MakeLower(m_pData);
}

CQV_ByteString CQV_ByteString::Mid(int32_t first, int32_t count) const {
  return CQV_ByteRecordEdits::Mid(*this, first, count);
}

CQV_ByteString CQV_ByteString::Mid(int32_t first) const {
  if (first < 0) first = 0;
  return Mid(first, GetLength() - first);
}

CQV_ByteString CQV_ByteString::Left(int32_t count) const {
  return CQV_ByteRecordEdits::Left(*this, count);
}

CQV_ByteString CQV_ByteString::Right(int32_t count) const {
  return CQV_ByteRecordEdits::Right(*this, count);
}

char* CQV_ByteString::GetBuffer(int32_t n) {
  return CQV_ByteRecordEdits::GetBuffer(m_pData, n);
}

void CQV_ByteString::ReleaseBuffer(int32_t n) {
  CQV_ByteRecordEdits::ReleaseBuffer(m_pData, n);
}

void CQV_ByteString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CQV_ByteString::FormatV(const char* format, va_list args) {
  if (!format) {
    Empty();
    return;
  }
  int64_t estimate = EstimateFormatLength(format, args);
  if (estimate == kFormatBadWidth) {
    *this = "Bad width";
    return;
  }
  if (estimate == kFormatBadPrecision) {
    *this = "Bad precision";
    return;
  }
  if (estimate > INT32_MAX - 32) estimate = 0;
  int32_t room = static_cast<int32_t>(estimate) + 32;
  // The format and the arguments may point into this string's own text (s.Format("%s.", s)):
  // the text is built in a record of its own and replaces the old one only when complete.
  CQV_ByteString result;
  for (int pass = 0; pass < 2; ++pass) {
    char* buffer = result.GetBuffer(room);
    if (!buffer) {
      Empty();
      return;
    }
    CoreMemSet(buffer, 0, static_cast<size_t>(room) + 1);
    // Decimal points are '.' whatever the locale: the formatter uses the "C" locale for the
    // calling thread only.
    int needed = FormatCountedV(buffer, static_cast<size_t>(room), format, args);
    if (needed < 0) {
      Empty();
      return;
    }
    if (needed < room) break;
    // The estimate was short (a long %f, %e or %g text): grow to the real length rather than
    // keep a cut text.
    if (needed == INT32_MAX) break;
    room = needed + 1;
  }
  result.ReleaseBuffer(-1);
  *this = static_cast<CQV_ByteString&&>(result);
}

CQV_ByteString CQV_ByteString::FormatInteger(int32_t value, uint32_t flags) {
  char buffer[16];
  int32_t length = IntegerToText(buffer, value, flags);
  return CQV_ByteString(buffer, length);
}

CQV_ByteString CQV_ByteString::FormatFloat(float value) {
  char buffer[16];
  int32_t length = FloatToText(value, buffer);
  return CQV_ByteString(buffer, length);
}

CQV_ByteString operator+(const CQV_ByteString& string, const char* text) {
  return CQV_ByteString(string.AsView(), CQV_ByteStringView(text));
}

CQV_ByteString operator+(const char* text, const CQV_ByteString& string) {
  return CQV_ByteString(CQV_ByteStringView(text), string.AsView());
}

CQV_ByteString operator+(const CQV_ByteString& first, const CQV_ByteString& second) {
  return CQV_ByteString(first.AsView(), second.AsView());
}

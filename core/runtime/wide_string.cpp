/*
 * Builds, compares, searches, edits, formats and converts UTF-16 strings. A string is one pointer
 * to a counted record, and copying a string raises the count instead of copying units. Edits done
 * here on the units call CopyBeforeWrite first, and the others hand the pointer to
 * CQV_WideRecordEdits; code that writes units must leave the stored length and the zero terminator
 * in step. Comparing two strings goes by length, while the searches and the Compare forms that
 * take plain text stop at the first zero unit, so text with embedded zeros behaves differently in
 * the two.
 */
#include "core/runtime/wide_string.h"

#include "core/runtime/code_page.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/string_record_edits.h"
#include "core/runtime/utf8_codec.h"
#include "platform/win32/format.h"

namespace {

int32_t MeasureUnits(const WCHAR* text) {
  // Null counts as an empty text, so callers can measure an optional argument without testing it
  // first.
  if (!text) return 0;
  int64_t length = 0;
  while (text[length]) ++length;
  // The count is kept in 64 bits and capped here, so a huge text cannot turn into a negative
  // length.
  return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

// The end of the zero-terminated part of the text: searches by text stop there.
int32_t TerminatedLength(const WCHAR* text, int32_t length) {
  int32_t end = 0;
  while (end < length && text[end]) ++end;
  return end;
}

// The first occurrence of the zero-terminated needle in text[start, end), or -1.
int32_t SearchUnits(const WCHAR* text, int32_t start, int32_t end, const WCHAR* needle,
                    int32_t needleLength) {
  // The result counts from the beginning of text, not from start, so it can be used directly as
  // the next index.
  for (int32_t i = start; i + needleLength <= end; ++i) {
    int32_t k = 0;
    while (k < needleLength && text[i + k] == needle[k]) ++k;
    if (k == needleLength) return i;
  }
  return -1;
}

// Reads an optional minus and then digits up to the first other unit: "-12a" gives -12, while "+5"
// gives 0 because a plus is not accepted. The sum is unsigned so that overflow wraps in a defined
// way: "4294967297" gives 1.
int32_t ParseInteger(const WCHAR* units, int32_t length) {
  if (length <= 0) return 0;
  int32_t i = 0;
  bool negative = units[0] == '-';
  if (negative) ++i;
  uint32_t value = 0;
  for (; i < length && units[i] >= '0' && units[i] <= '9'; ++i) value = value * 10 + (units[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

// --- views and owned texts ---

CQV_WideStringView::CQV_WideStringView(const WCHAR* text) {
  // Null keeps the member defaults, the static empty text with length 0, so m_Ptr can still be
  // read.
  if (text) {
    m_Ptr = text;
    m_Length = MeasureUnits(text);
  }
}

// The view borrows the string's units; it must not outlive the string or be used after the string
// has been changed.
CQV_WideStringView::CQV_WideStringView(const CQV_WideString& string)
    : m_Ptr(string.c_str()), m_Length(string.GetLength()) {}

int32_t CQV_WideStringView::GetInteger() const {
  return ParseInteger(m_Ptr, m_Length);
}

float CQV_WideStringView::GetFloat() const {
  return CQV_WideString::GetFloat(m_Ptr, m_Length);
}

void CQV_OwnedWideText::Empty(IQV_MemoryAllocator* allocator) {
  CoreMemFreeWith(m_pText, allocator);
  m_pText = nullptr;
  m_Length = 0;
}

// The old block is freed before the view is read, so the view must not point into this text. The
// allocator has to be the one used for the earlier Set, because Empty frees through it.
void CQV_OwnedWideText::Set(const CQV_WideStringView& view, IQV_MemoryAllocator* allocator) {
  Empty(allocator);
  if (!view.m_Ptr || view.m_Length <= 0) return;
  // Widened before adding the terminator, so a length of INT32_MAX does not overflow.
  uint64_t count = static_cast<uint64_t>(view.m_Length) + 1;
  void* block = allocator ? allocator->Alloc(allocator, count * 2) : CoreMemAllocArray(count, 2, 0);
  if (!block) return;
  m_pText = static_cast<WCHAR*>(block);
  CoreMemCopy(m_pText, view.m_Ptr, static_cast<size_t>(view.m_Length) * 2);
  m_pText[view.m_Length] = 0;
  m_Length = view.m_Length;
}

// Walks back from the end and stops at the first unit that is not in the set. With a set of one
// space, "ab  " goes from length 4 to 2. A fully trimmed text keeps its block with length 0, so
// Empty is still needed to free it.
void CQV_OwnedWideText::TrimRight(const WCHAR* characters) {
  if (!characters || !characters[0] || !m_pText || m_Length <= 0) return;
  int32_t length = m_Length;
  while (length > 0) {
    const WCHAR* c = characters;
    while (*c && *c != m_pText[length - 1]) ++c;
    // The scan reached the set's terminator, so this unit is not in the set and the text ends
    // here.
    if (!*c) break;
    --length;
  }
  m_pText[length] = 0;
  m_Length = length;
}

// --- construction and assignment ---

CQV_WideString::CQV_WideString(const WCHAR* text, int32_t length) {
  if (length < 0) length = MeasureUnits(text);
  if (length > 0 && text) m_pData = CQV_WideRecordEdits::Copy(text, length);
}

CQV_WideString::CQV_WideString(WCHAR unit) {
  m_pData = CQV_WideRecordEdits::Copy(&unit, 1);
}

CQV_WideString::CQV_WideString(const CQV_WideStringView& view) {
  if (view.m_Length > 0 && view.m_Ptr) m_pData = CQV_WideRecordEdits::Copy(view.m_Ptr, view.m_Length);
}

// Negative view lengths are passed as 0, because Join gets plain lengths and not the views' own
// emptiness test.
CQV_WideString::CQV_WideString(const CQV_WideStringView& first, const CQV_WideStringView& second) {
  m_pData = CQV_WideRecordEdits::Join(first.m_Length > 0 ? first.m_Length : 0, first.m_Ptr,
                                      second.m_Length > 0 ? second.m_Length : 0, second.m_Ptr);
}

// Shares the record by raising its count; no units are copied until one of the owners is edited.
CQV_WideString::CQV_WideString(const CQV_WideString& other) : m_pData(other.m_pData) {
  if (m_pData) ++m_pData->refCount;
}

CQV_WideString::~CQV_WideString() {
  CQV_StringRecord::Release(m_pData);
}

CQV_WideString& CQV_WideString::operator=(const WCHAR* text) {
  int32_t length = MeasureUnits(text);
  if (length == 0) {
    Empty();
  } else {
    CQV_WideRecordEdits::AssignCopy(m_pData, length, text);
  }
  return *this;
}

CQV_WideString& CQV_WideString::operator=(const CQV_WideString& other) {
  CQV_WideRecordEdits::Share(m_pData, other.m_pData);
  return *this;
}

CQV_WideString& CQV_WideString::operator=(CQV_WideString&& other) noexcept {
  CQV_WideRecordEdits::Take(m_pData, other.m_pData);
  return *this;
}

void CQV_WideString::Empty() {
  CQV_WideRecordEdits::Empty(m_pData);
}

CQV_WideString& CQV_WideString::operator+=(WCHAR unit) {
  CQV_WideRecordEdits::ConcatInPlace(m_pData, 1, &unit);
  return *this;
}

CQV_WideString& CQV_WideString::operator+=(const WCHAR* text) {
  CQV_WideRecordEdits::ConcatInPlace(m_pData, MeasureUnits(text), text);
  return *this;
}

CQV_WideString& CQV_WideString::operator+=(const CQV_WideString& other) {
  // An empty left side shares the other record instead of building a new one.
  if (!other.m_pData) return *this;
  if (!m_pData) return *this = other;
  // Holds a second reference to the source while this string is edited. In s += s both sides are
  // the same record, and this reference keeps its units alive until they have been appended.
  CQV_WideString keep(other);
  CQV_WideRecordEdits::ConcatInPlace(m_pData, keep.GetLength(), keep.c_str());
  return *this;
}

// --- comparison and search ---

bool CQV_WideString::Equal(const CQV_WideStringView& view) const {
  int32_t length = GetLength();
  // Decided by length alone, so the view's pointer is not read when this string is empty.
  if (length == 0) return view.m_Length <= 0;
  return view.m_Length == length && CoreMemCompare(c_str(), view.m_Ptr, static_cast<size_t>(length) * 2) == 0;
}

bool CQV_WideString::Equal(const WCHAR* text) const {
  return Equal(CQV_WideStringView(text));
}

bool CQV_WideString::Equal(const CQV_WideString& other) const {
  // Two strings sharing a record, or both without one, are equal without looking at the units.
  if (m_pData == other.m_pData) return true;
  return Equal(other.AsView());
}

int32_t CQV_WideString::Compare(const WCHAR* text) const {
  if (IsEmpty()) return (!text || !text[0]) ? 0 : -1;
  // The static empty text stands in for null, giving the loop below a terminator to stop at.
  if (!text) text = reinterpret_cast<const WCHAR*>(kQVEmptyStringText);
  const WCHAR* mine = c_str();
  int32_t i = 0;
  while (mine[i] && mine[i] == text[i]) ++i;
  // Equal here means both stopped at their zero unit. For "ab" against "abc" the loop stops at 2,
  // where 0 is less than 'c', and the result is -1.
  if (mine[i] == text[i]) return 0;
  return mine[i] < text[i] ? -1 : 1;
}

int32_t CQV_WideString::Compare(const CQV_WideString& other) const {
  // Emptiness is judged by length, so a string that kept its record at length 0 still equals
  // an empty one.
  int32_t length = GetLength();
  int32_t otherLength = other.GetLength();
  if (length == 0) return otherLength == 0 ? 0 : -1;
  if (otherLength == 0) return 1;
  // The shared part decides first and the length only breaks a tie: "b" sorts after "ab", and "ab"
  // before "abc". Unlike the plain text form, units after an embedded zero take part.
  int32_t shorter = length < otherLength ? length : otherLength;
  const WCHAR* a = c_str();
  const WCHAR* b = other.c_str();
  for (int32_t i = 0; i < shorter; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (length == otherLength) return 0;
  return length < otherLength ? -1 : 1;
}

int32_t CQV_WideString::CompareNoCase(const WCHAR* text) const {
  if (IsEmpty()) return (!text || !text[0]) ? 0 : -1;
  if (!text) text = reinterpret_cast<const WCHAR*>(kQVEmptyStringText);
  const WCHAR* mine = c_str();
  for (int32_t i = 0;; ++i) {
    int32_t a = mine[i];
    int32_t b = text[i];
    // Only the ASCII letters are folded; accented letters differ by case.
    if (a >= 'A' && a <= 'Z') a += 32;
    if (b >= 'A' && b <= 'Z') b += 32;
    // Ends at the first difference or at a common terminator. "a" against "C" compares 97 with 99
    // and returns -2, so callers may rely on the sign but not on -1 or 1.
    if (a != b || a == 0) return a - b;
  }
}

int32_t CQV_WideString::Find(const WCHAR* text, int32_t start) const {
  int32_t length = GetLength();
  // start may equal the length, so an empty text is found at the very end; an empty string returns
  // -1 even for that.
  if (length == 0 || start < 0 || start > length) return -1;
  int32_t needleLength = MeasureUnits(text);
  if (needleLength == 0) return start;
  return SearchUnits(c_str(), start, TerminatedLength(c_str(), length), text, needleLength);
}

int32_t CQV_WideString::Find(WCHAR unit, int32_t start) const {
  int32_t length = GetLength();
  if (length == 0 || start < 0 || start >= length) return -1;
  const WCHAR* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    // The unit is tested before the terminator check, so a search for the zero unit itself finds
    // an embedded zero.
    if (text[i] == unit) return i;
    if (text[i] == 0) return -1;
  }
  return -1;
}

// --- editing ---

int32_t CQV_WideString::Replace(const WCHAR* oldText, const WCHAR* newText) {
  int32_t length = GetLength();
  int32_t oldLength = MeasureUnits(oldText);
  if (length == 0 || oldLength == 0) return 0;
  int32_t newLength = MeasureUnits(newText);
  // Matches are counted before anything is changed, so the record needs to grow at most once.
  // Units after the first zero are not searched, but they are kept and moved along with the rest.
  int32_t end = TerminatedLength(c_str(), length);
  int32_t count = 0;
  for (int32_t at = SearchUnits(c_str(), 0, end, oldText, oldLength); at >= 0;
       at = SearchUnits(c_str(), at + oldLength, end, oldText, oldLength)) {
    ++count;
  }
  if (count == 0) return 0;
  // Computed in 64 bits: replacing "-" by "--" in "a-b-c" gives 5 + 1 * 2 = 7. A result too long
  // for int32 leaves the string as it was and returns 0.
  int64_t resultLength = length + static_cast<int64_t>(newLength - oldLength) * count;
  if (resultLength > INT32_MAX) return 0;
  // The texts may lie inside this string's record: keep them alive and unchanged.
  CQV_WideString oldCopy(oldText, oldLength);
  CQV_WideString newCopy(newText, newLength);
  CQV_WideRecordEdits::CopyBeforeWrite(m_pData);
  if (!m_pData) return 0;
  if (m_pData->allocLength < resultLength &&
      !CQV_WideRecordEdits::Grow(m_pData, length, static_cast<int32_t>(resultLength)))
    return 0;
  WCHAR* text = m_pData->WideText();
  const WCHAR* oldUnits = oldCopy.c_str();
  int32_t current = length;
  int32_t searchEnd = end;
  // Each search resumes behind the inserted text, so a replacement that contains the old text is
  // not replaced again.
  for (int32_t at = SearchUnits(text, 0, searchEnd, oldUnits, oldLength); at >= 0;
       at = SearchUnits(text, at + newLength, searchEnd, oldUnits, oldLength)) {
    int32_t tail = current - (at + oldLength);
    // The tail moves together with its terminator, hence the extra unit. It must move before the
    // new text is copied in, which could otherwise overwrite units still to be moved.
    CoreMemMove(text + at + newLength, text + at + oldLength, (static_cast<size_t>(tail) + 1) * 2);
    if (newLength > 0) CoreMemCopy(text + at, newCopy.c_str(), static_cast<size_t>(newLength) * 2);
    current += newLength - oldLength;
    // The end of the searchable part shifts with the tail, so the same matches are found as in the
    // counting pass.
    searchEnd += newLength - oldLength;
  }
  m_pData->length = current;
  text[current] = 0;
  return count;
}

// Returns the length after the call, also when nothing was removed. A negative index becomes 0
// without shortening count. With length 6, index 4 and count 5, count is cut to 2 and 4 is
// returned.
int32_t CQV_WideString::Delete(int32_t index, int32_t count) {
  int32_t length = GetLength();
  if (length == 0) return 0;
  if (index < 0) index = 0;
  if (count < 1 || index >= length) return length;
  // No caller passes a range past the end; cut it there rather than read beyond the text.
  if (count > length - index) count = length - index;
  CQV_WideRecordEdits::CopyBeforeWrite(m_pData);
  if (!m_pData) return 0;
  WCHAR* text = m_pData->WideText();
  // One unit more than the tail is moved, which brings the terminator to its new place.
  CoreMemMove(text + index, text + index + count, (static_cast<size_t>(length - index - count) + 1) * 2);
  m_pData->length = length - count;
  return m_pData->length;
}

int32_t CQV_WideString::Insert(int32_t index, WCHAR unit) {
  return CQV_WideRecordEdits::Insert(m_pData, index, unit);
}

void CQV_WideString::SetAt(int32_t index, WCHAR unit) {
  CQV_WideRecordEdits::SetAt(m_pData, index, unit);
}

void CQV_WideString::MakeLower() {
  CQV_WideRecordEdits::MakeLower(m_pData);
}

void CQV_WideString::Reserve(int32_t n) {
  // The length is read before GetBuffer and handed back to ReleaseBuffer, so the reserved room is
  // not counted as text.
  int32_t length = GetLength();
  if (!GetBuffer(n)) return;
  ReleaseBuffer(length);
}

// --- extraction ---

CQV_WideString CQV_WideString::Mid(int32_t first, int32_t count) const {
  return CQV_WideRecordEdits::Mid(*this, first, count);
}

CQV_WideString CQV_WideString::Mid(int32_t first) const {
  // Clamped before the subtraction, so a negative first does not make the count larger than the
  // length.
  if (first < 0) first = 0;
  return Mid(first, GetLength() - first);
}

CQV_WideString CQV_WideString::Left(int32_t count) const {
  return CQV_WideRecordEdits::Left(*this, count);
}

CQV_WideString CQV_WideString::Right(int32_t count) const {
  return CQV_WideRecordEdits::Right(*this, count);
}

// --- buffer access ---

WCHAR* CQV_WideString::GetBuffer(int32_t n) {
  return CQV_WideRecordEdits::GetBuffer(m_pData, n);
}

void CQV_WideString::ReleaseBuffer(int32_t n) {
  CQV_WideRecordEdits::ReleaseBuffer(m_pData, n);
}

// --- formatting and numbers ---

void CQV_WideString::Format(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

// Replaces the string with the formatted text. A null format, failed formatting or lack of memory
// leaves it empty, while a bad width or precision leaves a message as its text.
void CQV_WideString::FormatV(const WCHAR* format, va_list args) {
  if (!format) {
    Empty();
    return;
  }
  int64_t estimate = EstimateFormatLength(format, args);
  if (estimate == kFormatBadWidth) {
    *this = u"Bad width";
    return;
  }
  if (estimate == kFormatBadPrecision) {
    *this = u"Bad precision";
    return;
  }
  // An estimate that does not fit becomes 0, which makes the loop below measure the exact length
  // instead.
  if (estimate > INT32_MAX - 1) estimate = 0;
  int32_t room = static_cast<int32_t>(estimate);
  // The format and the arguments may point into this string's own text: the text is built in a
  // record of its own and replaces the old one only when complete.
  CQV_WideString result;
  // The first pass tries the estimate; the second runs only when the real length turned out
  // larger.
  for (int pass = 0; pass < 2; ++pass) {
    if (room == 0) {
      // Nothing to reserve: measure first so an empty format leaves an empty string.
      int needed = FormatCountedV(static_cast<WCHAR*>(nullptr), 0, format, args);
      if (needed <= 0) {
        Empty();
        return;
      }
      room = needed;
    }
    WCHAR* buffer = result.GetBuffer(room);
    if (!buffer) {
      Empty();
      return;
    }
    // The whole buffer is zeroed, terminator included, so units left unwritten read as the end of
    // the text.
    CoreMemSet(buffer, 0, (static_cast<size_t>(room) + 1) * 2);
    int needed = FormatCountedV(buffer, static_cast<size_t>(room) + 1, format, args);
    if (needed < 0) {
      Empty();
      return;
    }
    // needed leaves out the terminator, and the buffer has one unit more than room, so an exact
    // fit is accepted.
    if (needed <= room) break;
    // The estimate was short (a long %e or %g text): grow to the real length rather than keep
    // a cut text.
    room = needed;
  }
  result.ReleaseBuffer(-1);
  *this = static_cast<CQV_WideString&&>(result);
}

int32_t CQV_WideString::GetInteger() const {
  return ParseInteger(c_str(), GetLength());
}

float CQV_WideString::GetFloat() const {
  return GetFloat(c_str(), GetLength());
}

// Expects digits with at most one point after an optional sign; exponents are not understood.
// "-12.5" gives integer 12 and fraction 5 * 0.1, which are added and then negated.
float CQV_WideString::GetFloat(const WCHAR* units, int32_t length) {
  if (!units || length <= 0) return 0;
  int32_t i = 0;
  bool negative = false;
  if (units[0] == '+' || units[0] == '-') {
    negative = units[0] == '-';
    ++i;
  }
  float integer = 0;
  for (; i < length && units[i] != '.'; ++i) integer = integer * 10 + static_cast<float>(units[i] - '0');
  float fraction = 0;
  if (i < length && units[i] == '.') {
    ++i;
    float weight = 0.1f;
    for (; i < length; ++i) {
      fraction += weight * static_cast<float>(units[i] - '0');
      weight *= 0.1f;
    }
  }
  fraction += integer;
  return negative ? -fraction : fraction;
}

// --- conversions ---

CQV_WideString CQV_WideString::UTF8Decode(const CQV_ByteString& bytes) {
  // One decoder serves the whole loop, because the bytes of a single character arrive in separate
  // calls.
  CQV_UTF8Decoder decoder;
  const uint8_t* p = bytes.GetPtr();
  for (int32_t i = 0; i < bytes.GetLength(); ++i) decoder.Input(p[i]);
  return CQV_WideString(decoder.GetResult());
}

CQV_WideString CQV_WideString::FromUTF8(const char* text, int32_t length) {
  if (!text || length == 0) return CQV_WideString();
  return UTF8Decode(CQV_ByteString(text, length));
}

CQV_ByteString CQV_WideString::UTF8Encode() const {
  if (IsEmpty()) return CQV_ByteString();
  CQV_UTF8Encoder encoder;
  const WCHAR* text = c_str();
  // Both halves of a surrogate pair go through the same encoder, one after the other.
  for (int32_t i = 0; i < GetLength(); ++i) encoder.Input(text[i]);
  return CQV_ByteString(encoder.GetResult());
}

CQV_WideString CQV_WideString::FromLocal(const CQV_ByteString& bytes, CQV_CodePage* codePage) {
  // Null selects code page object 0; if that cannot be had either, the result is an empty string
  // and not an error.
  if (!codePage) codePage = GetCodePageObject(0);
  if (!codePage) return CQV_WideString();
  return codePage->ToUnicode(bytes);
}

CQV_WideString CQV_WideString::FromLocal(const char* text, int32_t length) {
  return FromLocal(CQV_ByteString(text, length), nullptr);
}

CQV_WideString CQV_WideString::FromUTF16BE(const uint8_t* units, int32_t count) {
  if (!units || count == 0) return CQV_WideString();
  if (count < 0) {
    // A unit ends the text only when both of its bytes are zero, so 0x00 0x41 does not stop the
    // scan. With a count given by the caller, zero units are copied like others.
    count = 0;
    while (count < INT32_MAX && (units[2 * count] || units[2 * count + 1])) ++count;
    if (count == 0) return CQV_WideString();
  }
  CQV_WideString result;
  WCHAR* out = result.GetBuffer(count);
  if (!out) return result;
  // Built byte by byte, so the source needs no alignment and the host's byte order does not
  // matter: 0x04 0x10 becomes 0x0410.
  for (int32_t i = 0; i < count; ++i) out[i] = static_cast<WCHAR>((units[2 * i] << 8) | units[2 * i + 1]);
  result.ReleaseBuffer(count);
  return result;
}

CQV_ByteString CQV_ByteString::FromUnicode(const CQV_WideString& text, CQV_CodePage* codePage) {
  if (!codePage) codePage = GetCodePageObject(0);
  if (!codePage) return CQV_ByteString();
  return codePage->FromUnicode(text);
}

// The engine's 8-bit string: PDF names, keys, literal strings, local code-page paths, UTF-8 and
// binary data (zero bytes included: the length is stored, not measured). One pointer wide; copies
// share one reference-counted record and a change copies first. An empty string owns no memory.
//
// Reference counts are plain integers: a string and all its copies belong to one thread at a time.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/win32/types.h"

struct IQV_MemoryAllocator;
class CQV_BinaryBuffer;
class CQV_WideString;
struct CQV_CodePage;

// Eight zero bytes that an empty byte or wide string shows as its text.
extern const uint8_t kQVEmptyStringText[8];

// One heap block per distinct text: three counts, then allocated length + 1 bytes (or, for the
// wide string, allocated length + 1 sixteen-bit units). The unit at index length is always 0.
struct CQV_StringRecord {
  int32_t refCount;
  int32_t length;
  int32_t allocLength;

  char* Text() { return reinterpret_cast<char*>(this + 1); }
  const char* Text() const { return reinterpret_cast<const char*>(this + 1); }
  WCHAR* WideText() { return reinterpret_cast<WCHAR*>(this + 1); }
  const WCHAR* WideText() const { return reinterpret_cast<const WCHAR*>(this + 1); }

  // A record of n bytes (count 1, length n); null for n < 1 or when memory ran out.
  static CQV_StringRecord* Create(int32_t n);
  // The same with n sixteen-bit units.
  static CQV_StringRecord* CreateWide(int32_t n);
  // Drops one reference; frees the block when none is left. Null is ignored.
  static void Release(CQV_StringRecord* record);
};

class CQV_ByteString;

// A non-owning run of bytes.
struct CQV_ByteStringView {
  const uint8_t* m_Ptr = kQVEmptyStringText;
  int32_t m_Length = 0;

  CQV_ByteStringView() = default;
  CQV_ByteStringView(const char* text);  // NOLINT: measured; null gives the empty view
  CQV_ByteStringView(const char* text, int32_t length)
      : m_Ptr(reinterpret_cast<const uint8_t*>(text)), m_Length(length) {}
  CQV_ByteStringView(const uint8_t* bytes, int32_t length) : m_Ptr(bytes), m_Length(length) {}
  CQV_ByteStringView(const CQV_ByteString& string);  // NOLINT

  const uint8_t* GetPtr() const { return m_Ptr; }
  const char* GetChars() const { return reinterpret_cast<const char*>(m_Ptr); }
  int32_t GetLength() const { return m_Length; }
  bool IsEmpty() const { return m_Length <= 0; }
  uint8_t operator[](int32_t index) const { return m_Ptr[index]; }
};

// A small text owned through the allocator given at each call (null: the core allocator).
struct CQV_OwnedByteText {
  uint8_t* m_pText = nullptr;
  int32_t m_Length = 0;

  void Empty(IQV_MemoryAllocator* allocator);
  // Copies the view with a terminating zero; stays empty when memory ran out.
  void Set(const CQV_ByteStringView& view, IQV_MemoryAllocator* allocator);
};

// Flags of IntegerToText.
constexpr uint32_t kIntegerTextSigned = 1;
constexpr uint32_t kIntegerTextHex = 2;
constexpr uint32_t kIntegerTextCapitals = 4;

// Writes the 32-bit value (signed with flag 1, hexadecimal with 2, capital digits with 4) without
// a terminator; returns the bytes written (at most 11).
int32_t IntegerToText(char* buffer, int32_t value, uint32_t flags);
// Writes a shortest-style decimal text of the float with at most six decimals (three above 10)
// and returns its length; the buffer needs 13 bytes.
int32_t FloatToText(float value, char* buffer);
// Writes the shortest plain decimal text that reads back as the same float (no exponent, which
// PDF does not have) and returns its length; the buffer needs kFloatRoundTripTextSize bytes.
// For numbers read from a file and written back: FloatToText's rounding would move them. A
// whole value within the 32-bit range is written as its exact integer; beyond it the text keeps
// a ".0", so that it reads back as a real and not as an integer that readers may not hold.
constexpr int32_t kFloatRoundTripTextSize = 64;
int32_t FloatToRoundTripText(float value, char* buffer);

// The length estimate of FormatV for a byte format (s is a byte string) and for a wide format
// (s is a wide string). Returns the estimate, or kFormatBadWidth / kFormatBadPrecision.
constexpr int64_t kFormatBadWidth = -1;
constexpr int64_t kFormatBadPrecision = -2;
int64_t EstimateFormatLength(const char* format, va_list args);
int64_t EstimateFormatLength(const WCHAR* format, va_list args);

class CQV_ByteString {
 public:
  CQV_ByteString() = default;
  // length below 0 measures (null: empty); 0 is empty; else copies that many bytes.
  CQV_ByteString(const char* text, int32_t length = -1);  // NOLINT
  // length 1 or more copies; anything else is empty.
  CQV_ByteString(const uint8_t* bytes, int32_t length);
  CQV_ByteString(const CQV_ByteStringView& view);  // NOLINT
  CQV_ByteString(const CQV_ByteStringView& first, const CQV_ByteStringView& second);
  // Converts through the default code page (CQV_ByteString::FromUnicode).
  CQV_ByteString(const WCHAR* text, int32_t length = -1);  // NOLINT
  CQV_ByteString(const CQV_ByteString& other);
  CQV_ByteString(CQV_ByteString&& other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
  ~CQV_ByteString();

  CQV_ByteString& operator=(const char* text);
  CQV_ByteString& operator=(const CQV_ByteStringView& view);
  CQV_ByteString& operator=(const CQV_ByteString& other);
  CQV_ByteString& operator=(CQV_ByteString&& other) noexcept;
  CQV_ByteString& operator=(const CQV_BinaryBuffer& buffer);

  // Replaces the contents with a copy of the bytes.
  void Load(const uint8_t* bytes, int32_t length);
  void Empty();

  CQV_ByteString& operator+=(const char* text);
  CQV_ByteString& operator+=(char byte);
  CQV_ByteString& operator+=(const CQV_ByteString& other);
  CQV_ByteString& operator+=(const CQV_ByteStringView& view);

  int32_t GetLength() const { return m_pData ? m_pData->length : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  // The bytes, zero-terminated; the static empty text for an empty string.
  const char* c_str() const {
    return m_pData ? m_pData->Text() : reinterpret_cast<const char*>(kQVEmptyStringText);
  }
  const uint8_t* GetPtr() const { return reinterpret_cast<const uint8_t*>(c_str()); }
  uint8_t GetAt(int32_t index) const { return GetPtr()[index]; }
  uint8_t operator[](int32_t index) const { return GetPtr()[index]; }
  CQV_ByteStringView AsView() const { return CQV_ByteStringView(GetPtr(), GetLength()); }

  bool Equal(const CQV_ByteStringView& view) const;
  bool Equal(const CQV_ByteString& other) const;
  bool Equal(const char* text) const { return Equal(CQV_ByteStringView(text)); }
  bool EqualNoCase(const CQV_ByteStringView& view) const;
  // -1, 0 or 1; bytes unsigned over the shorter length, then the shorter is smaller.
  int32_t Compare(const CQV_ByteStringView& view) const;
  bool operator==(const CQV_ByteString& other) const { return Equal(other); }
  bool operator!=(const CQV_ByteString& other) const { return !Equal(other); }
  bool operator==(const CQV_ByteStringView& view) const { return Equal(view); }
  bool operator!=(const CQV_ByteStringView& view) const { return !Equal(view); }
  bool operator==(const char* text) const { return Equal(text); }
  bool operator!=(const char* text) const { return !Equal(text); }
  bool operator<(const CQV_ByteString& other) const { return Compare(other.AsView()) < 0; }

  // Stops at a zero byte inside the text.
  int32_t Find(char byte, int32_t start = 0) const;
  // Searches by length, past zero bytes; -1 for an empty view.
  int32_t Find(const CQV_ByteStringView& view, int32_t start = 0) const;
  int32_t ReverseFind(char byte) const;
  // The four bytes at start as a big-endian number, zero-filled at the low end.
  uint32_t GetID(int32_t start = 0) const;

  int32_t Insert(int32_t index, char byte);
  int32_t Remove(char byte);
  int32_t Replace(const CQV_ByteStringView& oldText, const CQV_ByteStringView& newText);
  void SetAt(int32_t index, char byte);
  void MakeLower();

  CQV_ByteString Mid(int32_t first, int32_t count) const;
  CQV_ByteString Mid(int32_t first) const;
  CQV_ByteString Left(int32_t count) const;
  CQV_ByteString Right(int32_t count) const;

  // Room for at least n bytes plus terminator; null when memory ran out (or n is 0 on an empty
  // string). ReleaseBuffer sets the length (-1 measures up to the first zero byte).
  char* GetBuffer(int32_t n);
  void ReleaseBuffer(int32_t n = -1);

  // printf-style with the Windows rules of platform/win32/format.h, decimal point always '.'.
  void Format(const char* format, ...);
  void FormatV(const char* format, va_list args);

  static CQV_ByteString FormatInteger(int32_t value, uint32_t flags = 0);
  static CQV_ByteString FormatFloat(float value);
  // Wide text to bytes through the code page (null: the system's ANSI code page).
  static CQV_ByteString FromUnicode(const CQV_WideString& text, CQV_CodePage* codePage = nullptr);

 private:
  CQV_StringRecord* m_pData = nullptr;
};

CQV_ByteString operator+(const CQV_ByteString& string, const char* text);
CQV_ByteString operator+(const char* text, const CQV_ByteString& string);
CQV_ByteString operator+(const CQV_ByteString& first, const CQV_ByteString& second);

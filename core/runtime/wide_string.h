// The engine's UTF-16 string (16-bit units; lengths and indexes count units). It shares the
// record design of CQV_ByteString: one pointer wide, copies share, changes copy first. Beside it
// the conversions between byte and wide text: UTF-8, code pages and big-endian UTF-16.
//
// Reference counts are plain integers: a string and all its copies belong to one thread at a time.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/win32/types.h"

class CQV_WideString;

// A non-owning run of UTF-16 units.
struct CQV_WideStringView {
  const WCHAR* m_Ptr = reinterpret_cast<const WCHAR*>(kQVEmptyStringText);
  int32_t m_Length = 0;

  CQV_WideStringView() = default;
  CQV_WideStringView(const WCHAR* text);  // NOLINT: measured; null gives the empty view
  CQV_WideStringView(const WCHAR* text, int32_t length) : m_Ptr(text), m_Length(length) {}
  CQV_WideStringView(const CQV_WideString& string);  // NOLINT

  const WCHAR* GetPtr() const { return m_Ptr; }
  int32_t GetLength() const { return m_Length; }
  bool IsEmpty() const { return m_Length <= 0; }
  WCHAR operator[](int32_t index) const { return m_Ptr[index]; }
  int32_t GetInteger() const;
  float GetFloat() const;
};

// A small wide text owned through the allocator given at each call (null: the core allocator).
struct CQV_OwnedWideText {
  WCHAR* m_pText = nullptr;
  int32_t m_Length = 0;

  void Empty(IQV_MemoryAllocator* allocator);
  // Copies the view with a terminating zero unit; stays empty when memory ran out.
  void Set(const CQV_WideStringView& view, IQV_MemoryAllocator* allocator);
  // Cuts trailing units found in the zero-terminated set.
  void TrimRight(const WCHAR* characters);
};

class CQV_WideString {
 public:
  CQV_WideString() = default;
  // length below 0 measures (null: empty); 0 is empty; else copies that many units.
  CQV_WideString(const WCHAR* text, int32_t length = -1);  // NOLINT
  CQV_WideString(WCHAR unit);                              // NOLINT
  CQV_WideString(const CQV_WideStringView& view);          // NOLINT
  CQV_WideString(const CQV_WideStringView& first, const CQV_WideStringView& second);
  CQV_WideString(const CQV_WideString& other);
  CQV_WideString(CQV_WideString&& other) noexcept : m_pData(other.m_pData) { other.m_pData = nullptr; }
  ~CQV_WideString();

  CQV_WideString& operator=(const WCHAR* text);
  CQV_WideString& operator=(const CQV_WideString& other);
  CQV_WideString& operator=(CQV_WideString&& other) noexcept;

  CQV_WideString& operator+=(WCHAR unit);
  CQV_WideString& operator+=(const WCHAR* text);
  CQV_WideString& operator+=(const CQV_WideString& other);

  void Empty();

  int32_t GetLength() const { return m_pData ? m_pData->length : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  // The units, zero-terminated; the static empty text for an empty string.
  const WCHAR* c_str() const {
    return m_pData ? m_pData->WideText() : reinterpret_cast<const WCHAR*>(kQVEmptyStringText);
  }
  WCHAR GetAt(int32_t index) const { return c_str()[index]; }
  WCHAR operator[](int32_t index) const { return c_str()[index]; }
  CQV_WideStringView AsView() const { return CQV_WideStringView(c_str(), GetLength()); }

  bool Equal(const CQV_WideStringView& view) const;
  bool Equal(const WCHAR* text) const;
  bool Equal(const CQV_WideString& other) const;
  bool NotEqual(const WCHAR* text) const { return !Equal(text); }
  bool NotEqual(const CQV_WideString& other) const { return !Equal(other); }
  bool operator==(const CQV_WideString& other) const { return Equal(other); }
  bool operator!=(const CQV_WideString& other) const { return !Equal(other); }
  bool operator==(const WCHAR* text) const { return Equal(text); }
  bool operator!=(const WCHAR* text) const { return !Equal(text); }

  // -1, 0 or 1, units unsigned; an empty string equals null and "".
  int32_t Compare(const WCHAR* text) const;
  int32_t Compare(const CQV_WideString& other) const;
  // A-Z folded to a-z; the difference of the first differing folded units.
  int32_t CompareNoCase(const WCHAR* text) const;

  // Zero-terminated search; an empty text is found at start.
  int32_t Find(const WCHAR* text, int32_t start = 0) const;
  int32_t Find(WCHAR unit, int32_t start = 0) const;

  int32_t Replace(const WCHAR* oldText, const WCHAR* newText);
  int32_t Delete(int32_t index, int32_t count = 1);
  int32_t Insert(int32_t index, WCHAR unit);
  void SetAt(int32_t index, WCHAR unit);
  void MakeLower();
  void Reserve(int32_t n);

  CQV_WideString Mid(int32_t first, int32_t count) const;
  CQV_WideString Mid(int32_t first) const;
  CQV_WideString Left(int32_t count) const;
  CQV_WideString Right(int32_t count) const;

  WCHAR* GetBuffer(int32_t n);
  void ReleaseBuffer(int32_t n = -1);

  // printf-style with the Windows wide rules of platform/win32/format.h (%s wide, %S bytes).
  void Format(const WCHAR* format, ...);
  void FormatV(const WCHAR* format, va_list args);

  int32_t GetInteger() const;
  float GetFloat() const;
  static float GetFloat(const WCHAR* units, int32_t length);

  // UTF-8 in both directions.
  static CQV_WideString UTF8Decode(const CQV_ByteString& bytes);
  static CQV_WideString FromUTF8(const char* text, int32_t length = -1);
  CQV_ByteString UTF8Encode() const;
  // Bytes in a code page (null: the system's ANSI code page) to wide text.
  static CQV_WideString FromLocal(const CQV_ByteString& bytes, CQV_CodePage* codePage = nullptr);
  static CQV_WideString FromLocal(const char* text, int32_t length = -1);
  // Units stored high byte first; a negative count reads up to the first zero unit.
  static CQV_WideString FromUTF16BE(const uint8_t* units, int32_t count);

 private:
  CQV_StringRecord* m_pData = nullptr;
};

// The record work CQV_ByteString and CQV_WideString share, written once for both unit types:
// creating, copying and joining records, copy-before-write, in-place assignment and appending,
// buffer access and the unit edits. Private to the runtime's two string classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"

template <typename Unit>
struct CQV_StringRecordEdits {
  static Unit* Units(CQV_StringRecord* record) { return reinterpret_cast<Unit*>(record + 1); }

  static size_t Bytes(int64_t units) { return static_cast<size_t>(units) * sizeof(Unit); }

  // A record of n units (count 1, length n, terminated); null for n < 1 or when memory ran out.
  static CQV_StringRecord* Create(int32_t n) {
    if (n < 1) return nullptr;
    const uint64_t size = sizeof(CQV_StringRecord) + sizeof(Unit) * (static_cast<uint64_t>(n) + 1);
    auto* record = static_cast<CQV_StringRecord*>(CoreMemAllocArray(size, 1, 0));
    if (!record) return nullptr;
    record->refCount = 1;
    record->length = n;
    record->allocLength = n;
    Units(record)[n] = 0;
    return record;
  }

  static CQV_StringRecord* Copy(const Unit* units, int32_t length) {
    CQV_StringRecord* record = Create(length);
    if (record) CoreMemCopy(Units(record), units, Bytes(length));
    return record;
  }

  // A record holding first then second; null when both are empty, too long or memory ran out.
  static CQV_StringRecord* Join(int32_t firstLength, const Unit* first, int32_t secondLength,
                                const Unit* second) {
    const int64_t total = static_cast<int64_t>(firstLength) + secondLength;
    if (total < 1 || total > INT32_MAX) return nullptr;
    CQV_StringRecord* record = Create(static_cast<int32_t>(total));
    if (!record) return nullptr;
    if (firstLength > 0) CoreMemCopy(Units(record), first, Bytes(firstLength));
    if (secondLength > 0) CoreMemCopy(Units(record) + firstLength, second, Bytes(secondLength));
    return record;
  }

  // Shares other's record (copy assignment).
  static void Share(CQV_StringRecord*& data, CQV_StringRecord* other) {
    if (data == other) return;
    if (other) ++other->refCount;
    CQV_StringRecord::Release(data);
    data = other;
  }

  // Takes other's record (move assignment); other becomes empty.
  static void Take(CQV_StringRecord*& data, CQV_StringRecord*& other) {
    if (&data == &other) return;
    CQV_StringRecord::Release(data);
    data = other;
    other = nullptr;
  }

  static void Empty(CQV_StringRecord*& data) {
    CQV_StringRecord::Release(data);
    data = nullptr;
  }

  // A record of its own before a change; null when memory ran out.
  static void CopyBeforeWrite(CQV_StringRecord*& data) {
    if (!data || data->refCount < 2) return;
    CQV_StringRecord* copy = Create(data->length);
    if (copy) CoreMemCopy(Units(copy), Units(data), Bytes(static_cast<int64_t>(data->length) + 1));
    --data->refCount;
    data = copy;
  }

  // Replaces the text with length units (1 or more), in place when the record is ours and has the
  // room: the units may lie inside it.
  static void AssignCopy(CQV_StringRecord*& data, int32_t length, const Unit* units) {
    if (data && data->refCount < 2 && data->allocLength >= length) {
      CoreMemMove(Units(data), units, Bytes(length));
      data->length = length;
      Units(data)[length] = 0;
      return;
    }
    CQV_StringRecord* record = Copy(units, length);
    CQV_StringRecord::Release(data);
    data = record;
  }

  // Appends length units; the text stays as it was when memory ran out.
  static void ConcatInPlace(CQV_StringRecord*& data, int32_t length, const Unit* units) {
    if (length <= 0 || !units) return;
    if (!data) {
      data = Copy(units, length);
      return;
    }
    if (data->refCount < 2 && static_cast<int64_t>(data->length) + length <= data->allocLength) {
      CoreMemMove(Units(data) + data->length, units, Bytes(length));
      data->length += length;
      Units(data)[data->length] = 0;
      return;
    }
    CQV_StringRecord* record = Join(data->length, Units(data), length, units);
    if (!record) return;
    CQV_StringRecord::Release(data);
    data = record;
  }

  // A record of at least room units of our own, the text kept; false when memory ran out.
  static bool Grow(CQV_StringRecord*& data, int32_t length, int32_t room) {
    CQV_StringRecord* record = Create(room);
    if (!record) return false;
    if (data) CoreMemCopy(Units(record), Units(data), Bytes(static_cast<int64_t>(length) + 1));
    record->length = length;
    CQV_StringRecord::Release(data);
    data = record;
    return true;
  }

  static int32_t Insert(CQV_StringRecord*& data, int32_t index, Unit unit) {
    CopyBeforeWrite(data);
    const int32_t length = data ? data->length : 0;
    if (length == INT32_MAX) return 0;
    if (index < 0) index = 0;
    if (index > length) index = length;
    if ((!data || data->allocLength < length + 1) && !Grow(data, length, length + 1)) return 0;
    Unit* text = Units(data);
    CoreMemMove(text + index + 1, text + index, Bytes(static_cast<int64_t>(length - index) + 1));
    text[index] = unit;
    data->length = length + 1;
    return length + 1;
  }

  static void SetAt(CQV_StringRecord*& data, int32_t index, Unit unit) {
    if (index < 0 || index >= (data ? data->length : 0)) return;
    CopyBeforeWrite(data);
    if (data) Units(data)[index] = unit;
  }

  // A-Z to a-z.
  static void MakeLower(CQV_StringRecord*& data) {
    CopyBeforeWrite(data);
    if (!data) return;
    Unit* text = Units(data);
    for (int32_t i = 0; i < data->length; ++i) {
      if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<Unit>(text[i] + 32);
    }
  }

  // Room for at least n units plus terminator; null when memory ran out (or n is 0 on an empty
  // string).
  static Unit* GetBuffer(CQV_StringRecord*& data, int32_t n) {
    if (!data) {
      if (n <= 0) return nullptr;
      data = Create(n);
      if (!data) return nullptr;
      data->length = 0;
      Units(data)[0] = 0;
      return Units(data);
    }
    if (data->refCount < 2 && data->allocLength >= n) return Units(data);
    const int32_t length = data->length;
    if (!Grow(data, length, n > length ? n : length)) return nullptr;
    return Units(data);
  }

  // Sets the length (n below 0: up to the first zero unit, never past the record's room, as the
  // caller may have overwritten everything).
  static void ReleaseBuffer(CQV_StringRecord*& data, int32_t n) {
    if (!data) return;
    CopyBeforeWrite(data);
    if (!data) return;
    if (n < 0) {
      const Unit* text = Units(data);
      n = 0;
      while (n < data->allocLength && text[n]) ++n;
    }
    if (n > data->allocLength) n = data->allocLength;
    if (n == 0) {
      Empty(data);
      return;
    }
    data->length = n;
    Units(data)[n] = 0;
  }

  template <typename String>
  static String Mid(const String& string, int32_t first, int32_t count) {
    const int32_t length = string.GetLength();
    if (first < 0) first = 0;
    if (count < 0) count = 0;
    if (first > length) return String();
    if (count > length - first) count = length - first;
    if (first == 0 && count == length) return string;
    return String(string.c_str() + first, count);
  }

  template <typename String>
  static String Left(const String& string, int32_t count) {
    if (count < 0) count = 0;
    if (count >= string.GetLength()) return string;
    return String(string.c_str(), count);
  }

  template <typename String>
  static String Right(const String& string, int32_t count) {
    if (count < 0) count = 0;
    const int32_t length = string.GetLength();
    if (count >= length) return string;
    return String(string.c_str() + length - count, count);
  }
};

using CQV_ByteRecordEdits = CQV_StringRecordEdits<char>;
using CQV_WideRecordEdits = CQV_StringRecordEdits<WCHAR>;

// PDF dictionaries: keys are names without "/", values are owned objects. Storing a numbered
// object stores a reference to it. Iteration follows the map's own order.
#pragma once

#include <cstdint>

#include "core/pdf/document/pdf_object.h"
#include "core/runtime/small_byte_string_map.h"

class RIRE_Dictionary : public RIRE_Object {
 public:
  static RIRE_Dictionary* Create();

  int32_t GetCount() const { return static_cast<int32_t>(m_Map.GetCount()); }
  // position = GetFirstPosition(); while (position) value = GetNextEntry(position, key);
  void* GetFirstPosition() const { return m_Map.FirstPosition(); }
  RIRE_Object* GetNextEntry(void*& position, CQV_ByteString& key) const;
  int32_t HasKey(const CQV_ByteStringView& key) const;
  RIRE_Object* GetItem(const CQV_ByteStringView& key) const;
  RIRE_Object* GetResolvedItem(const CQV_ByteStringView& key) const;

  CQV_ByteString GetString(const CQV_ByteStringView& key) const;
  CQV_ByteString GetString(const CQV_ByteStringView& key, const CQV_ByteStringView& defaultValue) const;
  CQV_ByteStringView GetStringView(const CQV_ByteStringView& key) const;
  int32_t GetInteger(const CQV_ByteStringView& key) const;
  int32_t GetInteger(const CQV_ByteStringView& key, int32_t defaultValue) const;
  int64_t GetInteger64(const CQV_ByteStringView& key) const;
  float GetNumber(const CQV_ByteStringView& key) const;
  int32_t GetBoolean(const CQV_ByteStringView& key, int32_t defaultValue = 0) const;
  RIRE_Name* GetNameObject(const CQV_ByteStringView& key) const;
  RIRE_Dictionary* GetDict(const CQV_ByteStringView& key) const;
  RIRE_Array* GetArray(const CQV_ByteStringView& key) const;
  RIRE_Stream* GetStream(const CQV_ByteStringView& key) const;
  CQV_FloatRect GetRect(const CQV_ByteStringView& key) const;
  CQV_Matrix GetMatrix(const CQV_ByteStringView& key) const;

  // A null object removes the key; storing the value already there changes nothing.
  void SetAt(const CQV_ByteStringView& key, RIRE_Object* object, RIRE_ObjectHolder* holder = nullptr);
  void SetInteger(const CQV_ByteStringView& key, int32_t value);
  void SetInteger64(const CQV_ByteStringView& key, int64_t value);
  void SetFloat(const CQV_ByteStringView& key, float value);
  void SetBoolean(const CQV_ByteStringView& key, int32_t value);
  void SetName(const CQV_ByteStringView& key, const CQV_ByteStringView& name);
  void SetString(const CQV_ByteStringView& key, const CQV_ByteStringView& bytes);
  void SetReference(const CQV_ByteStringView& key, RIRE_ObjectHolder* holder, uint32_t objNum);
  void SetRect(const CQV_ByteStringView& key, const CQV_FloatRect& rect);
  void SetMatrix(const CQV_ByteStringView& key, const CQV_Matrix& matrix);

  // The caller guarantees the key is new; the object is stored as it is.
  void InsertNewValue(const CQV_ByteStringView& key, RIRE_Object* object);
  void InsertNewReference(const CQV_ByteStringView& key, RIRE_ObjectHolder* holder, uint32_t objNum);
  void RemoveAt(const CQV_ByteStringView& key, int32_t release = 1);
  void RenameKey(const CQV_ByteStringView& oldKey, const CQV_ByteStringView& newKey);
  void TakeEntriesFrom(RIRE_Dictionary* source);

  // Destroys the values; called through RIRE_Object::Destroy.
  void DestroyValues();

  CQV_SmallByteStringMap m_Map;

 private:
  // Most dictionaries of a file have a handful of keys, and a document holds hundreds of
  // thousands of them: the small map keeps each in one block.
  RIRE_Dictionary() : RIRE_Object(kPDFObjDictionary) {}
};

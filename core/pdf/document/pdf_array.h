// PDF arrays. An array owns its elements; storing a numbered object stores a reference to it.
// Index tests compare the signed index as unsigned with the count, so negative indexes are out
// of range and give the getters' defaults.
#pragma once

#include <cstdint>

#include "core/pdf/document/pdf_object.h"

class RIRE_Array : public RIRE_Object {
 public:
  static RIRE_Array* Create();

  int32_t GetCount() const { return m_Objects.GetSize(); }
  RIRE_Object* GetItem(int32_t index) const;
  RIRE_Object* GetResolvedItem(int32_t index) const;

  CQV_ByteString GetString(int32_t index) const;
  CQV_ByteStringView GetStringView(int32_t index) const;
  int32_t GetInteger(int32_t index) const;
  float GetNumber(int32_t index) const;
  RIRE_Dictionary* GetDict(int32_t index) const;
  RIRE_Stream* GetStream(int32_t index) const;
  RIRE_Array* GetArray(int32_t index) const;
  CQV_FloatRect GetRect() const;
  CQV_Matrix GetMatrix() const;

  // The holder names where a numbered object lives; it goes into the reference stored for it.
  void Append(RIRE_Object* object, RIRE_ObjectHolder* holder = nullptr);
  void InsertAt(int32_t index, RIRE_Object* object, RIRE_ObjectHolder* holder = nullptr);
  void SetAt(int32_t index, RIRE_Object* object, RIRE_ObjectHolder* holder = nullptr);
  void RemoveAt(int32_t index, int32_t release = 1);

  void AppendName(const CQV_ByteStringView& name);
  void AppendInteger(int32_t value);
  void AppendFloat(float value);
  void AppendReference(RIRE_ObjectHolder* holder, uint32_t objNum);

  // Destroys the elements; called through RIRE_Object::Destroy.
  void DestroyElements();

  CQV_TypedArray<RIRE_Object*> m_Objects;

 private:
  RIRE_Array() : RIRE_Object(kPDFObjArray) {}
  RIRE_Object* Adopt(RIRE_Object* object, RIRE_ObjectHolder* holder);
};

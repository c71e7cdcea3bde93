#include "core/pdf/document/pdf_array.h"

#include <new>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"

RIRE_Array* RIRE_Array::Create() {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Array));
  return record ? new (record) RIRE_Array() : nullptr;
}

void RIRE_Array::DestroyElements() {
  for (int32_t i = 0; i < m_Objects.GetSize(); ++i) RIRE_Object::Release(m_Objects.GetData()[i]);
  m_Objects.RemoveAll();
}

RIRE_Object* RIRE_Array::GetItem(int32_t index) const {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Objects.GetSize())) return nullptr;
  return m_Objects.GetData()[index];
}

RIRE_Object* RIRE_Array::GetResolvedItem(int32_t index) const {
  RIRE_Object* item = GetItem(index);
  return item ? item->Resolve() : nullptr;
}

CQV_ByteString RIRE_Array::GetString(int32_t index) const {
  RIRE_Object* item = GetItem(index);
  return item ? item->GetString() : CQV_ByteString();
}

CQV_ByteStringView RIRE_Array::GetStringView(int32_t index) const {
  RIRE_Object* item = GetItem(index);
  return item ? item->GetStringView() : CQV_ByteStringView();
}

int32_t RIRE_Array::GetInteger(int32_t index) const {
  RIRE_Object* item = GetItem(index);
  return item ? item->GetInteger() : 0;
}

float RIRE_Array::GetNumber(int32_t index) const {
  RIRE_Object* item = GetItem(index);
  return item ? item->GetNumber() : 0;
}

RIRE_Dictionary* RIRE_Array::GetDict(int32_t index) const {
  RIRE_Object* item = GetResolvedItem(index);
  if (!item) return nullptr;
  if (item->m_Type == kPDFObjDictionary) return static_cast<RIRE_Dictionary*>(item);
  if (item->m_Type == kPDFObjStream) return static_cast<RIRE_Stream*>(item)->m_pDict;
  return nullptr;
}

RIRE_Stream* RIRE_Array::GetStream(int32_t index) const {
  RIRE_Object* item = GetResolvedItem(index);
  return item && item->m_Type == kPDFObjStream ? static_cast<RIRE_Stream*>(item) : nullptr;
}

RIRE_Array* RIRE_Array::GetArray(int32_t index) const {
  RIRE_Object* item = GetResolvedItem(index);
  return item ? item->AsArray() : nullptr;
}

CQV_FloatRect RIRE_Array::GetRect() const {
  CQV_FloatRect rect;
  if (GetCount() != 4) return rect;
  rect.left = GetNumber(0);
  rect.bottom = GetNumber(1);
  rect.right = GetNumber(2);
  rect.top = GetNumber(3);
  return rect;
}

CQV_Matrix RIRE_Array::GetMatrix() const {
  CQV_Matrix matrix;
  if (GetCount() != 6) return matrix;
  matrix.a = GetNumber(0);
  matrix.b = GetNumber(1);
  matrix.c = GetNumber(2);
  matrix.d = GetNumber(3);
  matrix.e = GetNumber(4);
  matrix.f = GetNumber(5);
  return matrix;
}

RIRE_Object* RIRE_Array::Adopt(RIRE_Object* object, RIRE_ObjectHolder* holder) {
  if (!object) return nullptr;
  if (object->m_ObjNum != 0) {
    object = RIRE_Reference::Create(holder, object->m_ObjNum, 0);
    if (!object) return nullptr;
  }
  object->m_pContainer = this;
  return object;
}

void RIRE_Array::Append(RIRE_Object* object, RIRE_ObjectHolder* holder) {
  RIRE_Object* stored = Adopt(object, holder);
  if (!m_Objects.Add(stored)) {
    RIRE_Object::Release(stored);
    return;
  }
  SetModified();
}

void RIRE_Array::InsertAt(int32_t index, RIRE_Object* object, RIRE_ObjectHolder* holder) {
  if (index < 0) return;
  RIRE_Object* stored = Adopt(object, holder);
  RIRE_Object** slot = static_cast<RIRE_Object**>(m_Objects.InsertSpaceAt(index, 1));
  if (!slot) {
    RIRE_Object::Release(stored);
    return;
  }
  *slot = stored;
  SetModified();
}

void RIRE_Array::SetAt(int32_t index, RIRE_Object* object, RIRE_ObjectHolder* holder) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Objects.GetSize())) return;
  RIRE_Object*& slot = m_Objects.GetData()[index];
  if (slot == object) return;
  RIRE_Object* stored = Adopt(object, holder);
  RIRE_Object* old = slot;
  slot = stored;
  RIRE_Object::Release(old);
  SetModified();
}

void RIRE_Array::RemoveAt(int32_t index, int32_t release) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Objects.GetSize())) return;
  RIRE_Object* old = m_Objects.GetData()[index];
  m_Objects.RemoveAt(index);
  if (old) {
    if (release)
      RIRE_Object::Release(old);
    else
      old->m_pContainer = nullptr;
  }
  SetModified();
}

void RIRE_Array::AppendName(const CQV_ByteStringView& name) {
  Append(RIRE_Name::Create(name));
}

void RIRE_Array::AppendInteger(int32_t value) {
  Append(RIRE_Number::Create(value));
}

void RIRE_Array::AppendFloat(float value) {
  Append(RIRE_Number::CreateFloat(value));
}

void RIRE_Array::AppendReference(RIRE_ObjectHolder* holder, uint32_t objNum) {
  Append(RIRE_Reference::Create(holder, objNum, 0));
}

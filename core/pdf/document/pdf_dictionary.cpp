/*
 * Maps byte-string keys to object pointers and turns the stored values into the types callers ask
 * for. Typed getters either let the found object convert itself or follow references with Resolve
 * and then check the type. Setters build a value and hand it to SetAt, which takes ownership,
 * records this dictionary as the value's container and marks the dictionary modified. The map
 * holds plain void pointers and releases nothing itself, so a value that leaves it must be
 * released or handed on.
 */
#include "core/pdf/document/pdf_dictionary.h"

#include <new>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_stream.h"

RIRE_Dictionary* RIRE_Dictionary::Create() {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Dictionary));
  return record ? new (record) RIRE_Dictionary() : nullptr;
}

// Values are released before Clear, because the map drops only its pointers.
void RIRE_Dictionary::DestroyValues() {
  void* position = m_Map.FirstPosition();
  while (position) RIRE_Object::Release(static_cast<RIRE_Object*>(m_Map.NextValue(position)));
  m_Map.Clear();
}

RIRE_Object* RIRE_Dictionary::GetNextEntry(void*& position, CQV_ByteString& key) const {
  void* value = nullptr;
  m_Map.NextEntry(position, key, value);
  return static_cast<RIRE_Object*>(value);
}

int32_t RIRE_Dictionary::HasKey(const CQV_ByteStringView& key) const {
  void* value = nullptr;
  return m_Map.Find(key, value) ? 1 : 0;
}

// Null can mean a missing key or a key stored with a null value; HasKey tells the two apart.
RIRE_Object* RIRE_Dictionary::GetItem(const CQV_ByteStringView& key) const {
  void* value = nullptr;
  return m_Map.Find(key, value) ? static_cast<RIRE_Object*>(value) : nullptr;
}

RIRE_Object* RIRE_Dictionary::GetResolvedItem(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->Resolve() : nullptr;
}

CQV_ByteString RIRE_Dictionary::GetString(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->GetString() : CQV_ByteString();
}

CQV_ByteString RIRE_Dictionary::GetString(const CQV_ByteStringView& key,
                                          const CQV_ByteStringView& defaultValue) const {
  void* value = nullptr;
  if (!m_Map.Find(key, value)) return CQV_ByteString(defaultValue);
  return value ? static_cast<RIRE_Object*>(value)->GetString() : CQV_ByteString();
}

CQV_ByteStringView RIRE_Dictionary::GetStringView(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->GetStringView() : CQV_ByteStringView();
}

int32_t RIRE_Dictionary::GetInteger(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->GetInteger() : 0;
}

// The default covers only a missing key. With a default of 5, a missing key gives 5, but a key
// present with a null value gives 0.
int32_t RIRE_Dictionary::GetInteger(const CQV_ByteStringView& key, int32_t defaultValue) const {
  void* value = nullptr;
  if (!m_Map.Find(key, value)) return defaultValue;
  return value ? static_cast<RIRE_Object*>(value)->GetInteger() : 0;
}

int64_t RIRE_Dictionary::GetInteger64(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->GetInteger64() : 0;
}

float RIRE_Dictionary::GetNumber(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetItem(key);
  return item ? item->GetNumber() : 0;
}

// Unlike the numeric getters, this checks the resolved type, so a number or a name under the key
// gives the default and is not converted.
int32_t RIRE_Dictionary::GetBoolean(const CQV_ByteStringView& key, int32_t defaultValue) const {
  RIRE_Object* item = GetResolvedItem(key);
  if (!item || item->m_Type != kPDFObjBoolean) return defaultValue;
  return static_cast<RIRE_Boolean*>(item)->m_Value;
}

RIRE_Name* RIRE_Dictionary::GetNameObject(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetResolvedItem(key);
  return item && item->m_Type == kPDFObjName ? static_cast<RIRE_Name*>(item) : nullptr;
}

// A stream answers with its own dictionary, which stays the stream's, so callers need not care
// which of the two the key holds.
RIRE_Dictionary* RIRE_Dictionary::GetDict(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetResolvedItem(key);
  if (!item) return nullptr;
  if (item->m_Type == kPDFObjDictionary) return static_cast<RIRE_Dictionary*>(item);
  if (item->m_Type == kPDFObjStream) return static_cast<RIRE_Stream*>(item)->m_pDict;
  return nullptr;
}

RIRE_Array* RIRE_Dictionary::GetArray(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetResolvedItem(key);
  return item ? item->AsArray() : nullptr;
}

RIRE_Stream* RIRE_Dictionary::GetStream(const CQV_ByteStringView& key) const {
  RIRE_Object* item = GetResolvedItem(key);
  return item && item->m_Type == kPDFObjStream ? static_cast<RIRE_Stream*>(item) : nullptr;
}

CQV_FloatRect RIRE_Dictionary::GetRect(const CQV_ByteStringView& key) const {
  RIRE_Array* array = GetArray(key);
  return array ? array->GetRect() : CQV_FloatRect();
}

CQV_Matrix RIRE_Dictionary::GetMatrix(const CQV_ByteStringView& key) const {
  RIRE_Array* array = GetArray(key);
  return array ? array->GetMatrix() : CQV_Matrix();
}

// The old value is released only after the new one sits in the slot, so failing to make a
// reference or a slot does not cost the stored value.
void RIRE_Dictionary::SetAt(const CQV_ByteStringView& key, RIRE_Object* object, RIRE_ObjectHolder* holder) {
  void* existing = nullptr;
  const bool present = m_Map.Find(key, existing);
  if (present && existing == object) return;
  if (!object) {
    if (!present) return;
    m_Map.Remove(key);
    RIRE_Object::Release(static_cast<RIRE_Object*>(existing));
    SetModified();
    return;
  }
  // A numbered object is not taken over: a new reference to its number, with generation 0, is
  // stored instead. From here on object means that reference, and it is what gets released if
  // there is no slot.
  if (object->m_ObjNum != 0) {
    object = RIRE_Reference::Create(holder, object->m_ObjNum, 0);
    if (!object) return;
  }
  void** slot = m_Map.ValueSlot(key);
  if (!slot) {
    RIRE_Object::Release(object);
    return;
  }
  *slot = object;
  object->m_pContainer = this;
  if (present) RIRE_Object::Release(static_cast<RIRE_Object*>(existing));
  SetModified();
}

void RIRE_Dictionary::SetInteger(const CQV_ByteStringView& key, int32_t value) {
  SetAt(key, RIRE_Number::Create(value));
}

void RIRE_Dictionary::SetInteger64(const CQV_ByteStringView& key, int64_t value) {
  SetAt(key, RIRE_Number::Create64(value));
}

void RIRE_Dictionary::SetFloat(const CQV_ByteStringView& key, float value) {
  SetAt(key, RIRE_Number::CreateFloat(value));
}

void RIRE_Dictionary::SetBoolean(const CQV_ByteStringView& key, int32_t value) {
  SetAt(key, RIRE_Boolean::Create(value));
}

void RIRE_Dictionary::SetName(const CQV_ByteStringView& key, const CQV_ByteStringView& name) {
  SetAt(key, RIRE_Name::Create(name));
}

void RIRE_Dictionary::SetString(const CQV_ByteStringView& key, const CQV_ByteStringView& bytes) {
  SetAt(key, RIRE_String::Create(bytes, 0));
}

void RIRE_Dictionary::SetReference(const CQV_ByteStringView& key, RIRE_ObjectHolder* holder,
                                   uint32_t objNum) {
  SetAt(key, RIRE_Reference::Create(holder, objNum, 0));
}

// The array order is left, bottom, right, top. If no array could be made, SetAt receives null and
// removes the key.
void RIRE_Dictionary::SetRect(const CQV_ByteStringView& key, const CQV_FloatRect& rect) {
  RIRE_Array* array = RIRE_Array::Create();
  if (array) {
    array->AppendFloat(rect.left);
    array->AppendFloat(rect.bottom);
    array->AppendFloat(rect.right);
    array->AppendFloat(rect.top);
  }
  SetAt(key, array);
}

void RIRE_Dictionary::SetMatrix(const CQV_ByteStringView& key, const CQV_Matrix& matrix) {
  RIRE_Array* array = RIRE_Array::Create();
  if (array) {
    array->AppendFloat(matrix.a);
    array->AppendFloat(matrix.b);
    array->AppendFloat(matrix.c);
    array->AppendFloat(matrix.d);
    array->AppendFloat(matrix.e);
    array->AppendFloat(matrix.f);
  }
  SetAt(key, array);
}

// Skips SetAt's conversion to a reference, so even a numbered object is stored directly and owned
// here. If there is no slot the object is released, so the caller must not count on it after the
// call.
void RIRE_Dictionary::InsertNewValue(const CQV_ByteStringView& key, RIRE_Object* object) {
  if (!object) return;
  void** slot = m_Map.ValueSlot(key);
  if (!slot) {
    RIRE_Object::Release(object);
    return;
  }
  // The caller promises a new key; an old value would otherwise be lost without release.
  RIRE_Object* old = static_cast<RIRE_Object*>(*slot);
  *slot = object;
  object->m_pContainer = this;
  if (old && old != object) RIRE_Object::Release(old);
  SetModified();
}

void RIRE_Dictionary::InsertNewReference(const CQV_ByteStringView& key, RIRE_ObjectHolder* holder,
                                         uint32_t objNum) {
  InsertNewValue(key, RIRE_Reference::Create(holder, objNum, 0));
}

void RIRE_Dictionary::RemoveAt(const CQV_ByteStringView& key, int32_t release) {
  void* value = nullptr;
  if (!m_Map.Find(key, value)) return;
  m_Map.Remove(key);
  RIRE_Object* old = static_cast<RIRE_Object*>(value);
  if (old) {
    // With release 0 the caller becomes the owner, so the object lives on and only its link to
    // this container is cut.
    if (release)
      RIRE_Object::Release(old);
    else
      old->m_pContainer = nullptr;
  }
  SetModified();
}

void RIRE_Dictionary::RenameKey(const CQV_ByteStringView& oldKey, const CQV_ByteStringView& newKey) {
  void* value = nullptr;
  if (!m_Map.Find(oldKey, value)) return;
  // Without this test, renaming a key to itself would write the value and then remove it again
  // with the old key.
  if (CQV_ByteString(oldKey) == CQV_ByteString(newKey)) return;
  // The new slot is obtained before the old key goes, so a failure here leaves the entry under its
  // old name. If A holds x and B holds y, renaming A to B leaves B with x, and y is released.
  void** slot = m_Map.ValueSlot(newKey);
  if (!slot) return;
  RIRE_Object* displaced = static_cast<RIRE_Object*>(*slot);
  *slot = value;
  m_Map.Remove(oldKey);
  if (displaced && displaced != value) RIRE_Object::Release(displaced);
  SetModified();
}

// Moves values without copying them: the pointers change hands, and the source map is then cleared
// without releasing anything. A null source just empties this dictionary.
void RIRE_Dictionary::TakeEntriesFrom(RIRE_Dictionary* source) {
  if (source == this) return;
  DestroyValues();
  if (source) {
    void* position = source->m_Map.FirstPosition();
    while (position) {
      CQV_ByteString key;
      void* value = nullptr;
      source->m_Map.NextEntry(position, key, value);
      void** slot = m_Map.ValueSlot(key.AsView());
      RIRE_Object* object = static_cast<RIRE_Object*>(value);
      // The source is cleared after the loop, so an object that found no slot here would be left
      // without an owner.
      if (!slot) {
        RIRE_Object::Release(object);
        continue;
      }
      *slot = value;
      if (object) object->m_pContainer = this;
    }
    source->m_Map.Clear();
    source->SetModified();
  }
  SetModified();
}

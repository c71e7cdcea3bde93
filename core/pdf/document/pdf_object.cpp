/*
 * Creates, resolves, reads, copies, compares and destroys PDF value records, choosing the action
 * from each record's kind byte because the records have no virtual functions. The Create functions
 * build a record in pooled memory, and Destroy ends what the record owns and returns that memory
 * by the size of its kind. Typed getters follow references through the object holder before they
 * look at a value, while cloning and comparing recurse through containers with a depth count that
 * limits stack use. Object number 0 marks a direct object that Release may destroy; a numbered one
 * stays with its holder. Changes made through the setters travel up the container links and flag
 * the outermost object.
 */
#include "core/pdf/document/pdf_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/map.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/record_pool.h"
#include "core/runtime/text_number.h"

// The records a document holds by the million stay this small (see the header's layout).
static_assert(sizeof(void*) != 8 || sizeof(RIRE_Object) == 16, "the object header grew");
// With 8-byte pointers the header's fields use 8 + 4 + 1 + 1 = 14 bytes. The integer flag then
// sits at offset 14 and the eight-byte value at 16, which makes 24. Declaring the flag after the
// value would push the record to 32.
static_assert(sizeof(void*) != 8 || sizeof(RIRE_Number) == 24, "a number record grew");
static_assert(sizeof(void*) != 8 || sizeof(RIRE_Name) == 24, "a name record grew");
// The hex flag takes a spare header byte, the text fills bytes 16 to 23 and the two 32-bit fields
// end at 32.
static_assert(sizeof(void*) != 8 || sizeof(RIRE_String) == 32, "a string record grew");

void* RIRE_AllocObjectRecord(uint32_t size) {
  return CoreMemAllocRecord(size);
}

// The size must be the one the record was allocated with; Destroy gets it from RecordSize.
void RIRE_FreeObjectRecord(void* record, uint32_t size) {
  CoreMemFreeRecord(record, size);
}

namespace {

// Float to integer truncated toward zero, saturating instead of overflowing; NaN gives 0.
int32_t TruncateToInt32(float value) {
  // NaN must be caught first: every comparison below is false for it, and casting it to an integer
  // is undefined.
  if (std::isnan(value)) return 0;
  // The bound is 2^31 because INT32_MAX itself has no exact float. The next float below it is
  // 2147483520, so whatever passes this test fits the cast.
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Works like TruncateToInt32 with 2^63 as the bound, so 1e20 gives INT64_MAX and -2.7 gives -2.
int64_t TruncateToInt64(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0f) return INT64_MAX;
  if (value <= -9223372036854775808.0f) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// Follows a reference chain through its first holder, at most kMaxReferenceSteps requests.
RIRE_Object* ResolveChain(const RIRE_Reference* reference, RIRE_ParseContext* context) {
  // The starting reference's holder serves the whole chain; the holder fields of references met on
  // the way are not used.
  RIRE_ObjectHolder* holder = reference->m_pHolder;
  if (!holder) return nullptr;
  uint32_t number = reference->m_RefObjNum;
  for (int32_t step = 0; step < kMaxReferenceSteps; ++step) {
    RIRE_Object* object = holder->GetObjectByNumber(number, context);
    if (!object) return nullptr;
    // A non-null result is never itself a reference, which callers such as GetString rely on when
    // they recurse.
    if (object->m_Type != kPDFObjReference) return object;
    number = static_cast<RIRE_Reference*>(object)->m_RefObjNum;
  }
  // Reached when every permitted request returned another reference, as when object 5 refers to 6
  // and 6 back to 5.
  return nullptr;
}

// Resolution for the typed getters, which pass a zeroed context.
const RIRE_Object* Direct(const RIRE_Object* object) {
  // Null and non-reference objects come back unchanged, so getters can call this without checking
  // the kind first.
  if (!object || object->m_Type != kPDFObjReference) return object;
  RIRE_ParseContext context;
  return ResolveChain(static_cast<const RIRE_Reference*>(object), &context);
}

// With direct non-zero, references are replaced by copies of their targets. The visited map holds
// the object numbers already expanded anywhere in this clone, not just on the current path, so the
// same map must go through the whole recursion.
RIRE_Object* CloneObject(const RIRE_Object* object, int32_t direct, CQV_PtrMap& visited, int32_t depth);

RIRE_Object* CloneStream(const RIRE_Stream* stream, int32_t direct, CQV_PtrMap& visited, int32_t depth) {
  RIRE_StreamLoader loader;
  // The bytes are loaded before anything is allocated for the copy, so a failure here has nothing
  // to undo.
  if (!loader.Load(stream, 1)) return nullptr;
  RIRE_Dictionary* dictionary = nullptr;
  if (stream->m_pDict) {
    dictionary = static_cast<RIRE_Dictionary*>(CloneObject(stream->m_pDict, direct, visited, depth + 1));
    // A dictionary that cannot be copied fails the whole stream, whereas a failed value inside a
    // dictionary only loses its entry.
    if (!dictionary) return nullptr;
  }
  const uint64_t size = loader.GetSize();
  uint8_t* data = size ? loader.TakeData() : nullptr;
  // Null data is an error only when the size is not zero; an empty stream goes on with a null
  // pointer.
  if (size && !data) {
    RIRE_Object::Release(dictionary);
    return nullptr;
  }
  RIRE_Stream* copy = RIRE_Stream::Create(data, data ? size : 0, dictionary);
  // A failed Create has not taken the data or the dictionary, so both are freed here. Release
  // accepts the null dictionary of a stream that had none.
  if (!copy) {
    CoreMemFree(data);
    RIRE_Object::Release(dictionary);
  }
  return copy;
}

RIRE_Object* CloneObject(const RIRE_Object* object, int32_t direct, CQV_PtrMap& visited, int32_t depth) {
  // The top object has depth 0, so objects down to depth 512 are copied and anything deeper
  // becomes null.
  if (!object || depth > kMaxObjectNesting) return nullptr;
  switch (object->m_Type) {
    case kPDFObjBoolean:
      return RIRE_Boolean::Create(static_cast<const RIRE_Boolean*>(object)->m_Value);
    case kPDFObjNumber: {
      const RIRE_Number* number = static_cast<const RIRE_Number*>(object);
      if (!number->m_bInteger) return RIRE_Number::CreateFloat(number->m_Float);
      if (number->m_Integer >= INT32_MIN && number->m_Integer <= INT32_MAX)
        return RIRE_Number::Create(static_cast<int32_t>(number->m_Integer));
      return RIRE_Number::Create64(number->m_Integer);
    }
    case kPDFObjString: {
      const RIRE_String* string = static_cast<const RIRE_String*>(object);
      return RIRE_String::Create(string->m_Content.AsView(), string->m_bHex);
    }
    case kPDFObjName:
      return RIRE_Name::Create(static_cast<const RIRE_Name*>(object)->m_Content.AsView());
    case kPDFObjArray: {
      const RIRE_Array* source = static_cast<const RIRE_Array*>(object);
      RIRE_Array* copy = RIRE_Array::Create();
      if (!copy) return nullptr;
      for (int32_t i = 0; i < source->GetCount(); ++i)
        copy->Append(CloneObject(source->GetItem(i), direct, visited, depth + 1));
      return copy;
    }
    case kPDFObjDictionary: {
      const RIRE_Dictionary* source = static_cast<const RIRE_Dictionary*>(object);
      RIRE_Dictionary* copy = RIRE_Dictionary::Create();
      if (!copy) return nullptr;
      void* position = source->GetFirstPosition();
      while (position) {
        CQV_ByteString key;
        RIRE_Object* value = source->GetNextEntry(position, key);
        RIRE_Object* valueCopy = CloneObject(value, direct, visited, depth + 1);
        // A value without a copy leaves its key out of the result, for example a reference to a
        // missing object when direct is set.
        if (valueCopy) copy->SetAt(key.AsView(), valueCopy);
      }
      return copy;
    }
    case kPDFObjStream:
      return CloneStream(static_cast<const RIRE_Stream*>(object), direct, visited, depth);
    case kPDFObjNull:
      return RIRE_Null::Create();
    case kPDFObjReference: {
      const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(object);
      // The object number itself serves as the map key; it is never used as an address.
      void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(reference->m_RefObjNum));
      void* unused = nullptr;
      // Each number is expanded once and later references to it stay references. Cloning [7 0 R 7
      // 0 R] directly gives a copy of object 7 followed by a reference to 7. This also ends loops
      // such as a page whose parent lists the page again.
      if (direct && !visited.Find(key, unused)) {
        // The number is recorded before its target is cloned. Recording it afterwards would let a
        // target that refers back to itself expand again until the depth limit.
        void** slot = visited.ValueSlot(key);
        if (!slot) return nullptr;
        *slot = key;
        RIRE_Object* target = reference->Resolve();
        return target ? CloneObject(target, 1, visited, depth + 1) : nullptr;
      }
      return RIRE_Reference::Create(reference->m_pHolder, reference->m_RefObjNum, 0);
    }
    default:
      return nullptr;
  }
}

// Integer 1 and float 1.0 are different here. Floats are compared by bit pattern, so 0.0 differs
// from -0.0 and a NaN equals a NaN with the same bits.
bool SameNumber(const RIRE_Number* a, const RIRE_Number* b) {
  if (a->m_bInteger != b->m_bInteger) return false;
  if (a->m_bInteger) return a->m_Integer == b->m_Integer;
  uint32_t bitsA = 0;
  uint32_t bitsB = 0;
  std::memcpy(&bitsA, &a->m_Float, sizeof(bitsA));
  std::memcpy(&bitsB, &b->m_Float, sizeof(bitsB));
  return bitsA == bitsB;
}

bool StreamHasData(const RIRE_Stream* stream) {
  return stream->IsMemoryHeld() ? stream->m_pData != nullptr : stream->m_pFile != nullptr;
}

bool EqualObjects(const RIRE_Object* a, const RIRE_Object* b, int32_t depth);

bool EqualDictionaries(const RIRE_Dictionary* a, const RIRE_Dictionary* b, int32_t depth) {
  // Two streams that both lack a dictionary reach this with two nulls and count as equal in that
  // part.
  if (!a && !b) return true;
  if (!a || !b) return false;
  // Equal counts let a one-way search suffice: if each key of a is found in b, b has no room for
  // an extra one. The order of the entries does not matter.
  if (a->GetCount() != b->GetCount()) return false;
  void* position = a->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* value = a->GetNextEntry(position, key);
    void* other = nullptr;
    if (!b->m_Map.Find(key.AsView(), other)) return false;
    if (!EqualObjects(value, static_cast<RIRE_Object*>(other), depth + 1)) return false;
  }
  return true;
}

bool EqualStreams(const RIRE_Stream* a, const RIRE_Stream* b, int32_t depth) {
  // The dictionaries come first because the data is compared in its raw, still encoded form.
  // Streams that decode to the same bytes through different filters are therefore unequal.
  if (!EqualDictionaries(a->m_pDict, b->m_pDict, depth)) return false;
  if (a->m_Size != b->m_Size) return false;
  const bool hasA = StreamHasData(a);
  const bool hasB = StreamHasData(b);
  if (!hasA && !hasB) return true;
  // Sizes already match, so two streams at the same offset of the same file cover the same bytes
  // and need no reading.
  if (!a->IsMemoryHeld() && !b->IsMemoryHeld() && a->m_pFile == b->m_pFile &&
      a->m_FileOffset == b->m_FileOffset)
    return true;
  uint8_t chunkA[1024];
  uint8_t chunkB[1024];
  for (uint64_t offset = 0; offset < a->m_Size;) {
    // The last chunk is cut to what remains: 2500 bytes are read as 1024, 1024 and 452.
    const uint64_t count = a->m_Size - offset < sizeof(chunkA) ? a->m_Size - offset : sizeof(chunkA);
    // A failed read counts as a difference, so equality is reported only for bytes that were
    // really compared.
    if (!a->ReadRaw(offset, chunkA, count) || !b->ReadRaw(offset, chunkB, count)) return false;
    if (CoreMemCompare(chunkA, chunkB, static_cast<size_t>(count)) != 0) return false;
    offset += count;
  }
  return true;
}

bool EqualObjects(const RIRE_Object* a, const RIRE_Object* b, int32_t depth) {
  if (a == b) return true;
  if (!a || !b || depth > kMaxObjectNesting) return false;
  // Resolution happens only when the kinds differ, so a reference can equal the direct value it
  // leads to. Since Resolve never returns a reference, one resolution settles the kinds; if they
  // still differ, the next round returns false.
  while (a->m_Type != b->m_Type) {
    const RIRE_Object* resolved = a->m_Type == kPDFObjReference ? a->Resolve() : nullptr;
    if (resolved) {
      a = resolved;
      if (a == b) return true;
      continue;
    }
    if (b->m_Type == kPDFObjReference) {
      b = b->Resolve();
      if (b == a) return true;
      // A reference to nothing does not equal an existing object, not even a null object.
      if (!b) return false;
      continue;
    }
    return false;
  }
  switch (a->m_Type) {
    case kPDFObjBoolean:
      return static_cast<const RIRE_Boolean*>(a)->m_Value == static_cast<const RIRE_Boolean*>(b)->m_Value;
    case kPDFObjNumber:
      return SameNumber(static_cast<const RIRE_Number*>(a), static_cast<const RIRE_Number*>(b));
    case kPDFObjString:
      // Only the bytes count, not the notation: a string written as hex 41 equals the literal
      // string A.
      return static_cast<const RIRE_String*>(a)->m_Content == static_cast<const RIRE_String*>(b)->m_Content;
    case kPDFObjName:
      return static_cast<const RIRE_Name*>(a)->m_Content == static_cast<const RIRE_Name*>(b)->m_Content;
    case kPDFObjArray: {
      const RIRE_Array* arrayA = static_cast<const RIRE_Array*>(a);
      const RIRE_Array* arrayB = static_cast<const RIRE_Array*>(b);
      if (arrayA->GetCount() != arrayB->GetCount()) return false;
      for (int32_t i = 0; i < arrayA->GetCount(); ++i)
        if (!EqualObjects(arrayA->GetItem(i), arrayB->GetItem(i), depth + 1)) return false;
      return true;
    }
    case kPDFObjDictionary:
      // The depth goes on unchanged because EqualDictionaries adds one for each value it compares.
      return EqualDictionaries(static_cast<const RIRE_Dictionary*>(a), static_cast<const RIRE_Dictionary*>(b),
                               depth);
    case kPDFObjStream:
      return EqualStreams(static_cast<const RIRE_Stream*>(a), static_cast<const RIRE_Stream*>(b), depth);
    case kPDFObjNull:
      return true;
    case kPDFObjReference: {
      const RIRE_Reference* refA = static_cast<const RIRE_Reference*>(a);
      const RIRE_Reference* refB = static_cast<const RIRE_Reference*>(b);
      // Two references are compared without being resolved, so references to different numbers are
      // unequal even when the targets have the same content. This also keeps the comparison from
      // running round reference loops.
      return refA->m_RefObjNum == refB->m_RefObjNum && refA->m_Generation == refB->m_Generation;
    }
    default:
      return false;
  }
}

// The size each kind's Create asked for.
uint32_t RecordSize(uint8_t type) {
  // Each size must match the one used by the kind's Create, because Destroy returns the record
  // with it. A new kind needs its own case, or its record would be freed with the size of a null
  // object.
  switch (type) {
    case kPDFObjBoolean:
      return sizeof(RIRE_Boolean);
    case kPDFObjNumber:
      return sizeof(RIRE_Number);
    case kPDFObjString:
      return sizeof(RIRE_String);
    case kPDFObjName:
      return sizeof(RIRE_Name);
    case kPDFObjArray:
      return sizeof(RIRE_Array);
    case kPDFObjDictionary:
      return sizeof(RIRE_Dictionary);
    case kPDFObjStream:
      return sizeof(RIRE_Stream);
    case kPDFObjReference:
      return sizeof(RIRE_Reference);
    default:
      return sizeof(RIRE_Null);
  }
}

}  // namespace

void RIRE_Object::Release(RIRE_Object* object) {
  // Objects with a number are left alone, so callers can release a value without knowing whether
  // the holder owns it.
  if (object && object->m_ObjNum == 0) object->Destroy();
}

// The number is not checked here, which lets the holder end its numbered objects; other callers
// should use Release.
void RIRE_Object::Destroy() {
  switch (m_Type) {
    case kPDFObjString:
      static_cast<RIRE_String*>(this)->~RIRE_String();
      break;
    case kPDFObjName:
      static_cast<RIRE_Name*>(this)->~RIRE_Name();
      break;
    case kPDFObjArray:
      // The elements must go before the destructor runs, while the array that lists them still
      // exists. Dictionary values and stream data follow the same order.
      static_cast<RIRE_Array*>(this)->DestroyElements();
      static_cast<RIRE_Array*>(this)->~RIRE_Array();
      break;
    case kPDFObjDictionary:
      static_cast<RIRE_Dictionary*>(this)->DestroyValues();
      static_cast<RIRE_Dictionary*>(this)->~RIRE_Dictionary();
      break;
    case kPDFObjStream:
      static_cast<RIRE_Stream*>(this)->DestroyData();
      static_cast<RIRE_Stream*>(this)->~RIRE_Stream();
      break;
    // The remaining kinds hold plain fields only. A reference does not own its holder or target,
    // so neither is touched.
    default:
      break;
  }
  RIRE_FreeObjectRecord(this, RecordSize(m_Type));
}

RIRE_Object* RIRE_Object::Resolve() const {
  if (m_Type != kPDFObjReference) return const_cast<RIRE_Object*>(this);
  RIRE_ParseContext context;
  // The holder is told which container the reference sits in; the typed getters resolve through
  // Direct, which leaves this field as the context sets it.
  context.m_pResolvingContainer = m_pContainer;
  return ResolveChain(static_cast<const RIRE_Reference*>(this), &context);
}

uint8_t RIRE_Object::GetResolvedType() const {
  if (m_Type != kPDFObjReference) return m_Type;
  const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(this);
  // The holder is asked for the kind alone, without going through ResolveChain. The result 0
  // matches no kind code, since those start at 1.
  return reference->m_pHolder ? reference->m_pHolder->GetTypeByNumber(reference->m_RefObjNum) : 0;
}

RIRE_Array* RIRE_Object::AsArray() const {
  // References are not followed: one that leads to an array gives null, so call Resolve first
  // where a reference may occur.
  return m_Type == kPDFObjArray ? static_cast<RIRE_Array*>(const_cast<RIRE_Object*>(this)) : nullptr;
}

CQV_ByteString RIRE_Object::GetString() const {
  switch (m_Type) {
    case kPDFObjBoolean:
      return static_cast<const RIRE_Boolean*>(this)->m_Value ? CQV_ByteString("true")
                                                             : CQV_ByteString("false");
    case kPDFObjNumber:
      return static_cast<const RIRE_Number*>(this)->GetString();
    case kPDFObjString:
      return static_cast<const RIRE_String*>(this)->m_Content;
    case kPDFObjName:
      return static_cast<const RIRE_Name*>(this)->m_Content;
    case kPDFObjReference: {
      const RIRE_Object* target = Direct(this);
      // Direct never returns a reference, so this recursion goes one level deep at most.
      return target ? target->GetString() : CQV_ByteString();
    }
    default:
      return CQV_ByteString();
  }
}

CQV_ByteStringView RIRE_Object::GetStringView() const {
  // The view points into the target's own text and must not outlive that object or a change to its
  // content. Numbers and booleans give an empty view here, although GetString turns them into
  // text.
  const RIRE_Object* target = Direct(this);
  if (!target) return CQV_ByteStringView();
  if (target->m_Type == kPDFObjString) return static_cast<const RIRE_String*>(target)->m_Content.AsView();
  if (target->m_Type == kPDFObjName) return static_cast<const RIRE_Name*>(target)->m_Content.AsView();
  return CQV_ByteStringView();
}

float RIRE_Object::GetNumber() const {
  const RIRE_Object* target = Direct(this);
  // A boolean reads as 0 here even when true, unlike in GetInteger.
  if (!target || target->m_Type != kPDFObjNumber) return 0;
  return static_cast<const RIRE_Number*>(target)->GetFloatValue();
}

int32_t RIRE_Object::GetInteger() const {
  const RIRE_Object* target = Direct(this);
  if (!target) return 0;
  if (target->m_Type == kPDFObjBoolean) return static_cast<const RIRE_Boolean*>(target)->m_Value;
  if (target->m_Type != kPDFObjNumber) return 0;
  const RIRE_Number* number = static_cast<const RIRE_Number*>(target);
  // Integers keep their low 32 bits while floats saturate: integer 4294967298 gives 2, but float
  // 3e9 gives 2147483647.
  return number->m_bInteger ? static_cast<int32_t>(static_cast<uint32_t>(number->m_Integer))
                            : TruncateToInt32(number->m_Float);
}

int64_t RIRE_Object::GetInteger64() const {
  const RIRE_Object* target = Direct(this);
  if (!target) return 0;
  if (target->m_Type == kPDFObjBoolean) return static_cast<const RIRE_Boolean*>(target)->m_Value;
  if (target->m_Type != kPDFObjNumber) return 0;
  const RIRE_Number* number = static_cast<const RIRE_Number*>(target);
  // The full stored integer is returned, so 4294967298 stays as it is here.
  return number->m_bInteger ? number->m_Integer : TruncateToInt64(number->m_Float);
}

RIRE_Dictionary* RIRE_Object::GetDict() const {
  const RIRE_Object* target = this;
  if (m_Type == kPDFObjReference) {
    const RIRE_Reference* reference = static_cast<const RIRE_Reference*>(this);
    // A numbered object that refers to its own number can lead nowhere, so the holder is not
    // asked.
    if (m_ObjNum != 0 && m_ObjNum == reference->m_RefObjNum) return nullptr;
    target = Direct(this);
    if (!target) return nullptr;
  }
  if (target->m_Type == kPDFObjDictionary)
    return static_cast<RIRE_Dictionary*>(const_cast<RIRE_Object*>(target));
  // A stream answers with its own dictionary, which may be null and still belongs to the stream.
  if (target->m_Type == kPDFObjStream) return static_cast<const RIRE_Stream*>(target)->m_pDict;
  return nullptr;
}

CQV_WideString RIRE_Object::GetWideText(CQV_CodePage* charMap, const char* charset) const {
  // The kind is tested on this object itself, so a reference gives empty text unless the caller
  // resolves it first.
  if (m_Type == kPDFObjString)
    return TextStringObjectToWide(static_cast<const RIRE_String*>(this)->m_Content, charMap, charset);
  if (m_Type == kPDFObjName)
    return TextStringObjectToWide(static_cast<const RIRE_Name*>(this)->m_Content, charMap, charset);
  if (m_Type == kPDFObjStream) {
    RIRE_StreamLoader loader;
    if (!loader.Load(this)) return CQV_WideString();
    // The converter takes a 32-bit length, so a longer stream is read only up to its first
    // 2147483647 bytes.
    const uint64_t size = loader.GetSize() > INT32_MAX ? INT32_MAX : loader.GetSize();
    return TextStringToWide(loader.GetData(), static_cast<int32_t>(size), charMap, charset);
  }
  return CQV_WideString();
}

RIRE_Object* RIRE_Object::Clone(int32_t direct) const {
  // Each call starts with an empty map, so what one clone expanded has no effect on the next. The
  // result is a direct object without a container, which the caller has to place or release; it is
  // null on failure.
  CQV_PtrMap visited(10);
  return CloneObject(this, direct, visited, 0);
}

int32_t RIRE_Object::IsEqual(const RIRE_Object* other) const {
  return EqualObjects(this, other, 0) ? 1 : 0;
}

void RIRE_Object::SetModified() {
  // Only the outermost object gets the flag. Changing a number in an array inside dictionary 12
  // marks 12, while IsModified on the number and the array stays as it was.
  RIRE_Object* outer = this;
  while (outer->m_pContainer) outer = outer->m_pContainer;
  outer->m_Modified = 1;
}

RIRE_Boolean* RIRE_Boolean::Create(int32_t value) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Boolean));
  // Construction is skipped when no memory was given, so callers must test for null. A new record
  // starts direct, unmodified and without a container.
  return record ? new (record) RIRE_Boolean(value) : nullptr;
}

RIRE_Number* RIRE_Number::Create(int32_t value) {
  RIRE_Number* number = nullptr;
  if (void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Number))) number = new (record) RIRE_Number();
  // The constructor has already marked the record as an integer, so only the value is left to set.
  if (number) number->m_Integer = value;
  return number;
}

RIRE_Number* RIRE_Number::Create64(int64_t value) {
  RIRE_Number* number = nullptr;
  if (void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Number))) number = new (record) RIRE_Number();
  if (number) number->m_Integer = value;
  return number;
}

RIRE_Number* RIRE_Number::CreateFloat(float value) {
  RIRE_Number* number = nullptr;
  if (void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Number))) number = new (record) RIRE_Number();
  if (number) {
    number->m_bInteger = 0;
    number->m_Integer = 0;
    number->m_Float = value;
  }
  return number;
}

RIRE_Number* RIRE_Number::CreateFromBits(int32_t isInteger, uint32_t bits) {
  if (isInteger) return Create(static_cast<int32_t>(bits));
  float value = 0;
  // Copying the bytes reinterprets them without converting: bits 0x3F800000 become 1.0, while the
  // integer branch turns 0xFFFFFFFF into -1.
  std::memcpy(&value, &bits, sizeof(value));
  return CreateFloat(value);
}

// The point alone decides the kind: "12.50" becomes the float 12.5 and "12" the integer 12. The
// length is tested first so that memchr is not called on an empty view.
RIRE_Number* RIRE_Number::FromText(const CQV_ByteStringView& text) {
  // A real is read to the nearest float, so that the writer's shortest text gives the file's own
  // digits back; an integer as the runtime's text-to-number conversion reads it.
  if (text.GetLength() > 0 && std::memchr(text.GetPtr(), '.', static_cast<size_t>(text.GetLength())))
    return CreateFloat(TextToNearestFloat(text));
  bool isInteger = true;
  int64_t value = 0;
  TextToNumber(text, &isInteger, &value, 8);
  return Create64(value);
}

void RIRE_Number::SetFloatValue(float value) {
  m_bInteger = 0;
  // The float covers only four of the value's eight bytes, so the whole is cleared first and
  // nothing of an earlier integer remains beside it.
  m_Integer = 0;
  m_Float = value;
  SetModified();
}

void RIRE_Number::SetIntegerValue(int64_t value) {
  m_bInteger = 1;
  m_Integer = value;
  // The setters report the change to the outermost container; writing the public fields directly
  // does not.
  SetModified();
}

// Integers lose their upper half here, so 4294967297 gives "1"; use GetString64 where the full
// value matters.
CQV_ByteString RIRE_Number::GetString() const {
  if (m_bInteger)
    return CQV_ByteString::FormatInteger(static_cast<int32_t>(static_cast<uint32_t>(m_Integer)),
                                         kIntegerTextSigned);
  return CQV_ByteString::FormatFloat(m_Float);
}

CQV_ByteString RIRE_Number::GetString64() const {
  if (!m_bInteger) {
    // A value read from a file must read back as itself; FormatFloat's rounding would move it.
    char text[kFloatRoundTripTextSize];
    return CQV_ByteString(text, FloatToRoundTripText(m_Float, text));
  }
  // The longest 64-bit text, -9223372036854775808, has 20 characters, so it fits with its
  // terminator.
  char buffer[24];
  Int64ToText(m_Integer, buffer);
  return CQV_ByteString(buffer);
}

int32_t RIRE_Number::IsEqual(const RIRE_Number* other) const {
  // A null argument compares as unequal instead of being read.
  return other && SameNumber(this, other) ? 1 : 0;
}

RIRE_String* RIRE_String::Create(const CQV_ByteStringView& bytes, int32_t hex) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_String));
  return record ? new (record) RIRE_String(bytes, hex) : nullptr;
}

RIRE_String* RIRE_String::CreateTaking(CQV_ByteString&& bytes, int32_t hex) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_String));
  // The text is moved only when the constructor runs, so after a failed allocation the caller's
  // string still holds its bytes.
  return record ? new (record) RIRE_String(static_cast<CQV_ByteString&&>(bytes), hex) : nullptr;
}

RIRE_Name* RIRE_Name::Create(const CQV_ByteStringView& bytes) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Name));
  return record ? new (record) RIRE_Name(bytes) : nullptr;
}

RIRE_Name* RIRE_Name::CreateSharing(const CQV_ByteString& text) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Name));
  // The argument's type picks the constructor: a CQV_ByteString shares its text, while passing a
  // view would select the one Create uses.
  return record ? new (record) RIRE_Name(text) : nullptr;
}

RIRE_Null* RIRE_Null::Create() {
  // Each null is a record of its own, not one shared instance, so it can be owned and released
  // like any other object.
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Null));
  return record ? new (record) RIRE_Null() : nullptr;
}

RIRE_Reference* RIRE_Reference::Create(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t generation) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Reference));
  // The target is not looked up here, so a reference may be made before its object exists; a
  // missing target shows only on resolving.
  return record ? new (record) RIRE_Reference(holder, objNum, generation) : nullptr;
}

void RIRE_Reference::SetTarget(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t generation) {
  m_pHolder = holder;
  m_RefObjNum = objNum;
  m_Generation = generation;
  // The old target is neither released nor told of the change; only the object that holds this
  // reference is marked.
  SetModified();
}

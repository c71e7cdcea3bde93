#include "core/pdf/document/object_holder.h"

#include <algorithm>
#include <functional>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"

namespace {

void* NumberKey(uint32_t number) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(number));
}

uint32_t KeyNumber(void* key) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
}

// The sparse map doubles up to this many buckets (512 MiB of table at 64M objects at most).
constexpr uint32_t kMaxObjectBuckets = 1u << 26;

// Array positions carry the top bit; map positions are addresses, which never do.
constexpr uintptr_t kDenseTag = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 1);

}  // namespace

RIRE_ObjectTable::RIRE_ObjectTable() : m_Sparse(256) {
  m_Sparse.SetBucketCount(1013, false);
  // A hostile file may scatter millions of objects over huge numbers: with the map held at ten
  // thousand buckets, each lookup would walk a chain of hundreds.
  m_Sparse.SetGrowthLimit(kMaxObjectBuckets);
}

RIRE_ObjectTable::~RIRE_ObjectTable() {
  Clear();
}

void RIRE_ObjectTable::Clear() {
  CoreMemFree(m_pDense);
  m_pDense = nullptr;
  m_DenseCapacity = 0;
  m_DenseCount = 0;
  m_Sparse.Clear();
}

uint32_t RIRE_ObjectTable::GetCount() const {
  return m_DenseCount + m_Sparse.GetCount();
}

RIRE_Object* RIRE_ObjectTable::Find(uint32_t number) const {
  if (number < m_DenseCapacity) return m_pDense[number];
  if (!m_Sparse.GetCount()) return nullptr;
  return static_cast<RIRE_Object*>(m_Sparse.FindValue(NumberKey(number)));
}

// The array grows to take the number when the objects held justify it: at most eight slots an
// object (and a few thousand to start with), so memory stays proportional to the count.
bool RIRE_ObjectTable::CoversDense(uint32_t number) {
  if (number < m_DenseCapacity) return true;
  const uint64_t justified = 8 * (static_cast<uint64_t>(GetCount()) + 1) + 4096;
  if (number >= justified) return false;
  uint64_t capacity = m_DenseCapacity ? m_DenseCapacity : 1024;
  while (capacity <= number) capacity *= 2;
  RIRE_Object** dense =
      static_cast<RIRE_Object**>(CoreMemReallocArray(m_pDense, capacity, sizeof(RIRE_Object*)));
  if (!dense) return false;
  CoreMemSet(dense + m_DenseCapacity, 0, (capacity - m_DenseCapacity) * sizeof(RIRE_Object*));
  m_pDense = dense;
  m_DenseCapacity = static_cast<uint32_t>(capacity);
  // Numbers the map took while they were far now belong to the array.
  if (m_Sparse.GetCount()) {
    CQV_TypedArray<uint32_t> moved;
    void* position = m_Sparse.FirstPosition();
    while (position) {
      void* key = nullptr;
      void* value = nullptr;
      m_Sparse.NextEntry(position, key, value);
      const uint32_t at = KeyNumber(key);
      if (at >= m_DenseCapacity || !moved.Add(at)) continue;
      m_pDense[at] = static_cast<RIRE_Object*>(value);
      ++m_DenseCount;
    }
    for (int32_t i = 0; i < moved.GetSize(); ++i) m_Sparse.Remove(NumberKey(moved.GetAt(i)));
  }
  return true;
}

bool RIRE_ObjectTable::Put(uint32_t number, RIRE_Object* object) {
  if (CoversDense(number)) {
    if (!m_pDense[number]) ++m_DenseCount;
    m_pDense[number] = object;
    return true;
  }
  void** slot = m_Sparse.ValueSlot(NumberKey(number));
  if (!slot) return false;
  *slot = object;
  return true;
}

void RIRE_ObjectTable::Remove(uint32_t number) {
  if (number < m_DenseCapacity) {
    if (m_pDense[number]) --m_DenseCount;
    m_pDense[number] = nullptr;
    return;
  }
  m_Sparse.Remove(NumberKey(number));
}

void* RIRE_ObjectTable::DensePositionFrom(uint32_t index) const {
  for (uint32_t i = index; i < m_DenseCapacity; ++i)
    if (m_pDense[i]) return reinterpret_cast<void*>(kDenseTag | i);
  return m_Sparse.FirstPosition();
}

void* RIRE_ObjectTable::FirstPosition() const {
  return GetCount() ? DensePositionFrom(0) : nullptr;
}

RIRE_Object* RIRE_ObjectTable::Next(void*& position, uint32_t& number) const {
  const uintptr_t at = reinterpret_cast<uintptr_t>(position);
  if (at & kDenseTag) {
    number = static_cast<uint32_t>(at & ~kDenseTag);
    position = DensePositionFrom(number + 1);
    return m_pDense[number];
  }
  void* key = nullptr;
  void* value = nullptr;
  m_Sparse.NextEntry(position, key, value);
  number = KeyNumber(key);
  return static_cast<RIRE_Object*>(value);
}

RIRE_ObjectHolder::RIRE_ObjectHolder(IPDF_DocParser* parser)
    : m_pParser(parser), m_LastObjNum(0), m_pNumberLog(nullptr) {
  m_Lock.Init();
  if (parser) m_LastObjNum = parser->GetLastObjectNumber();
}

RIRE_ObjectHolder::~RIRE_ObjectHolder() {
  // The objects go in address order, not in the map's: their records then return to the heap
  // in the order they were taken from it, which on a large document is far cheaper for the heap
  // than freeing all over memory. When the list cannot be had, they go in map order.
  CQV_TypedArray<RIRE_Object*> objects;
  const bool sorted = objects.SetSize(static_cast<int32_t>(m_Objects.GetCount()));
  int32_t count = 0;
  void* position = m_Objects.FirstPosition();
  while (position) {
    uint32_t number = 0;
    RIRE_Object* object = m_Objects.Next(position, number);
    if (!object) continue;
    if (sorted && count < objects.GetSize())
      objects.GetData()[count++] = object;
    else
      object->Destroy();
  }
  std::sort(objects.GetData(), objects.GetData() + count, std::less<RIRE_Object*>());
  for (int32_t i = 0; i < count; ++i) objects.GetData()[i]->Destroy();
  m_Objects.Clear();
  m_Lock.Destroy();
}

void RIRE_ObjectHolder::SetNumberLog(CQV_PtrMap* log) {
  CQV_LockScope scope(&m_Lock);
  m_pNumberLog = log;
}

RIRE_Object* RIRE_ObjectHolder::GetObjectByNumber(uint32_t objNum, RIRE_ParseContext* context) {
  if (objNum == 0) return nullptr;
  CQV_LockScope scope(&m_Lock);
  if (RIRE_Object* held = m_Objects.Find(objNum))
    return held->m_ObjNum == kPlaceholderObjNum ? nullptr : held;
  if (!m_pParser) return nullptr;
  // A type-only request would hand back a kind code, never an object to keep.
  RIRE_ParseContext local;
  if (context) local = *context;
  local.m_Flags &= ~kParseTypeOnly;
  RIRE_Object* object = m_pParser->LoadNumberedObject(this, objNum, &local);
  if (!object) return nullptr;
  object->m_ObjNum = objNum;
  object->m_Modified = 0;
  if (objNum > m_LastObjNum) m_LastObjNum = objNum;
  // Loading may have held an object under the number already; the one just read takes its place.
  RIRE_Object* appeared = m_Objects.Find(objNum);
  if (!m_Objects.Put(objNum, object)) {
    object->Destroy();
    return nullptr;
  }
  if (appeared && appeared != object) appeared->Destroy();
  if (m_pNumberLog) {
    if (void** logSlot = m_pNumberLog->ValueSlot(NumberKey(objNum))) *logSlot = NumberKey(objNum);
  }
  return object;
}

RIRE_Object* RIRE_ObjectHolder::FindLoadedObject(uint32_t objNum) {
  CQV_LockScope scope(&m_Lock);
  return m_Objects.Find(objNum);
}

uint8_t RIRE_ObjectHolder::GetTypeByNumber(uint32_t objNum) {
  {
    CQV_LockScope scope(&m_Lock);
    if (const RIRE_Object* object = m_Objects.Find(objNum))
      if (object->m_ObjNum != kPlaceholderObjNum) return object->m_Type;
  }
  if (!m_pParser) return 0;
  RIRE_ParseContext context;
  context.m_Flags = kParseTypeOnly;
  return KindFromTypeOnlyResult(m_pParser->LoadNumberedObject(this, objNum, &context));
}

bool RIRE_ObjectHolder::HoldsObject(uint32_t objNum) {
  CQV_LockScope scope(&m_Lock);
  const RIRE_Object* object = m_Objects.Find(objNum);
  return object && object->m_ObjNum != kPlaceholderObjNum;
}

uint32_t RIRE_ObjectHolder::AddNumberedObject(RIRE_Object* object) {
  if (!object) return 0;
  if (object->m_ObjNum != 0) return object->m_ObjNum;
  CQV_LockScope scope(&m_Lock);
  if (m_LastObjNum >= kPlaceholderObjNum - 1) return 0;
  const uint32_t number = m_LastObjNum + 1;
  if (!m_Objects.Put(number, object)) return 0;
  m_LastObjNum = number;
  if (m_pNumberLog) {
    if (void** logSlot = m_pNumberLog->ValueSlot(NumberKey(number))) *logSlot = NumberKey(number);
  }
  object->m_ObjNum = number;
  object->m_Modified = 1;
  return number;
}

uint32_t RIRE_ObjectHolder::GetLastNumber() {
  CQV_LockScope scope(&m_Lock);
  return m_LastObjNum;
}

void RIRE_ObjectHolder::SetLastNumber(uint32_t number) {
  CQV_LockScope scope(&m_Lock);
  if (number > m_LastObjNum) m_LastObjNum = number;
}

void RIRE_ObjectHolder::DeleteNumberedObject(uint32_t objNum) {
  CQV_LockScope scope(&m_Lock);
  RIRE_Object* object = m_Objects.Find(objNum);
  if (!object || object->m_ObjNum == kPlaceholderObjNum) return;
  m_Objects.Remove(objNum);
  object->Destroy();
}

void RIRE_ObjectHolder::RebindFileStreams() {
  CQV_LockScope scope(&m_Lock);
  if (!m_pParser) return;
  void* position = m_Objects.FirstPosition();
  while (position) {
    uint32_t number = 0;
    RIRE_Object* object = m_Objects.Next(position, number);
    if (object && object->m_Type == kPDFObjStream && !static_cast<RIRE_Stream*>(object)->IsMemoryHeld())
      m_pParser->ReloadStream(static_cast<RIRE_Stream*>(object));
  }
}

RIRE_Object* RIRE_ObjectHolder::GetNextObject(void*& position, uint32_t& objNum) const {
  return m_Objects.Next(position, objNum);
}

// Copies one object (the direct object behind a reference) and numbers the copy here. The copy
// is then walked by the caller; a work list instead of recursion keeps long chains of objects
// (outline siblings, page lists) from exhausting the stack.
RIRE_Object* RIRE_ObjectHolder::ImportOne(RIRE_Object* object, CQV_PtrMap* numberMap) {
  RIRE_Object* source = object->Resolve();
  if (!source) return nullptr;
  RIRE_Object* copy = source->Clone(0);
  if (!copy) return nullptr;
  if (!AddNumberedObject(copy)) {
    copy->Destroy();
    return nullptr;
  }
  source->m_Modified = 0;
  const uint32_t sourceNumber = object->m_Type == kPDFObjReference
                                    ? static_cast<RIRE_Reference*>(object)->m_RefObjNum
                                    : object->m_ObjNum;
  if (sourceNumber) {
    if (void** slot = numberMap->ValueSlot(NumberKey(sourceNumber))) *slot = NumberKey(copy->m_ObjNum);
  }
  return copy;
}

RIRE_Object* RIRE_ObjectHolder::ImportObject(RIRE_Object* object, CQV_PtrMap* numberMap) {
  if (!object || !numberMap) return nullptr;
  RIRE_Object* first = ImportOne(object, numberMap);
  if (!first) return nullptr;
  CQV_TypedArray<RIRE_Object*> pending;
  pending.Add(first);
  // Each element of the work list is a copy numbered here whose references still name source
  // numbers. Containers inside one copy are walked with an explicit stack as well.
  CQV_TypedArray<RIRE_Object*> stack;
  while (pending.GetSize() > 0) {
    RIRE_Object* copy = pending[pending.GetSize() - 1];
    pending.SetSize(pending.GetSize() - 1);
    stack.RemoveAll();
    stack.Add(copy);
    while (stack.GetSize() > 0) {
      RIRE_Object* node = stack[stack.GetSize() - 1];
      stack.SetSize(stack.GetSize() - 1);
      if (!node) continue;
      switch (node->m_Type) {
        case kPDFObjArray: {
          RIRE_Array* array = static_cast<RIRE_Array*>(node);
          for (int32_t i = 0; i < array->GetCount(); ++i) stack.Add(array->GetItem(i));
          break;
        }
        case kPDFObjDictionary: {
          RIRE_Dictionary* dictionary = static_cast<RIRE_Dictionary*>(node);
          void* position = dictionary->GetFirstPosition();
          while (position) {
            CQV_ByteString key;
            stack.Add(dictionary->GetNextEntry(position, key));
          }
          break;
        }
        case kPDFObjStream:
          stack.Add(static_cast<RIRE_Stream*>(node)->m_pDict);
          break;
        case kPDFObjReference: {
          RIRE_Reference* reference = static_cast<RIRE_Reference*>(node);
          void* mapped = nullptr;
          uint32_t newNumber = 0;
          if (numberMap->Find(NumberKey(reference->m_RefObjNum), mapped)) {
            newNumber = KeyNumber(mapped);
          } else if (RIRE_Object* imported = ImportOne(reference, numberMap)) {
            newNumber = imported->m_ObjNum;
            pending.Add(imported);
          }
          reference->SetTarget(this, newNumber, 0);
          break;
        }
        default:
          break;
      }
    }
  }
  return first;
}

#include "core/pdf/document/pdf_action.h"

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/memory_manager.h"

namespace {

const char* const kActionTypeNames[kActionTypeCount + 1] = {
    "Unknown",    "GoTo",        "GoToR",     "GoToE", "Launch",     "Thread",    "URI",
    "Sound",      "Movie",       "Hide",      "Named", "SubmitForm", "ResetForm", "ImportData",
    "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView", ""};

}  // namespace

const char* GetActionTypeName(int32_t type) {
  if (type < 0 || type >= kActionTypeCount) return nullptr;
  return kActionTypeNames[type];
}

int32_t RIRE_ActionHandle::GetActionType() const {
  if (!m_pDict) return kActionUnknown;
  const CQV_ByteString name = m_pDict->GetString("S");
  if (name.IsEmpty()) return kActionUnknown;
  for (int32_t type = 0; type < kActionTypeCount; ++type) {
    if (name == kActionTypeNames[type]) return type;
  }
  return kActionUnknown;
}

CQV_WideString RIRE_ActionHandle::GetJavaScript() const {
  if (!m_pDict) return CQV_WideString();
  RIRE_Object* script = m_pDict->GetResolvedItem("JS");
  if (!script) return CQV_WideString();
  const uint8_t type = script->GetType();
  if (type != kPDFObjString && type != kPDFObjStream) return CQV_WideString();
  return script->GetWideText();
}

void RIRE_ActionHandle::SetJavaScript(RIRE_ObjectHolder* holder, const CQV_ByteString& script) {
  if (!m_pDict) return;
  if (script.IsEmpty()) {
    m_pDict->RemoveAt("JS");
    return;
  }
  if (script.GetLength() >= kActionScriptStreamThreshold && holder) {
    RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, RIRE_Dictionary::Create());
    if (!stream) return;
    if (!stream->SetMemoryData(const_cast<uint8_t*>(script.GetPtr()),
                               static_cast<uint64_t>(script.GetLength()), 0, 0) ||
        !holder->AddNumberedObject(stream)) {
      RIRE_Object::Release(stream);
      return;
    }
    m_pDict->SetAt("JS", stream, holder);
    return;
  }
  m_pDict->SetString("JS", script.AsView());
}

int32_t RIRE_ActionHandle::CountSubActions() const {
  if (!m_pDict) return 0;
  RIRE_Object* next = m_pDict->GetResolvedItem("Next");
  if (!next) return 0;
  if (next->GetType() == kPDFObjDictionary) return 1;
  if (next->GetType() == kPDFObjArray) return static_cast<RIRE_Array*>(next)->GetCount();
  return 0;
}

RIRE_ActionHandle RIRE_ActionHandle::GetSubAction(int32_t index) const {
  if (!m_pDict) return RIRE_ActionHandle();
  RIRE_Object* next = m_pDict->GetResolvedItem("Next");
  if (!next) return RIRE_ActionHandle();
  if (next->GetType() == kPDFObjDictionary)
    return index == 0 ? RIRE_ActionHandle(static_cast<RIRE_Dictionary*>(next)) : RIRE_ActionHandle();
  if (next->GetType() == kPDFObjArray) {
    RIRE_Object* element = static_cast<RIRE_Array*>(next)->GetResolvedItem(index);
    if (!element) return RIRE_ActionHandle();
    if (element->GetType() == kPDFObjDictionary)
      return RIRE_ActionHandle(static_cast<RIRE_Dictionary*>(element));
    if (element->GetType() == kPDFObjStream)
      return RIRE_ActionHandle(static_cast<RIRE_Stream*>(element)->GetDict());
  }
  return RIRE_ActionHandle();
}

RIRE_ActionHandle RIRE_ActionHandle::CreateAction(RIRE_ObjectHolder* holder, int32_t type) {
  const char* name = GetActionTypeName(type);
  if (!name) return RIRE_ActionHandle();
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return RIRE_ActionHandle();
  dict->SetName("Type", "Action");
  dict->SetName("S", name);
  if (holder && !holder->AddNumberedObject(dict)) {
    RIRE_Object::Release(dict);
    return RIRE_ActionHandle();
  }
  return RIRE_ActionHandle(dict);
}

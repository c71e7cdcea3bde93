/*
 * Finds or makes the name by which a content operator refers to an object in its holder's
 * Resources. RealizeResource is the centre: it fetches the type's dictionary, looks for an entry
 * that already refers to the object or to an equal one, and otherwise numbers the object or a
 * copy, makes its nested objects indirect and enters it under a new name. An image sends its
 * colour space through the same path, so one call can add two entries. Failure comes back as an
 * empty name, which callers have to test for.
 */
#include "core/pdf/page/resource_naming.h"

#include <cstring>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/font/font.h"
#include "core/pdf/page/content_owner.h"

// The map holds bare pointers, so the records have to be deleted here one by one.
RIRE_ResourceNames::~RIRE_ResourceNames() {
  for (void* position = m_Types.FirstPosition(); position;)
    delete static_cast<Record*>(m_Types.NextValue(position));
}

namespace {

CQV_ByteString NumberedName(char letter, int32_t number) {
  CQV_ByteString name;
  name.Format("QV%c%d", letter, number);
  return name;
}

bool Is(const CQV_ByteStringView& view, const char* text) {
  const CQV_ByteStringView other(text);
  return view.GetLength() == other.GetLength() &&
         std::memcmp(view.GetPtr(), other.GetPtr(), view.GetLength()) == 0;
}

char TypeLetter(const CQV_ByteStringView& type) {
  return type.GetLength() ? static_cast<char>(type[0]) : 'X';
}

// Looks for the text inside keys, not for an equal key: a prefix QVF0 must also be turned down for
// a key QVF01, which prefix plus counter would produce later.
bool AnyKeyContains(RIRE_Dictionary* dictionary, const CQV_ByteString& text) {
  for (void* position = dictionary->GetFirstPosition(); position;) {
    CQV_ByteString key;
    dictionary->GetNextEntry(position, key);
    if (key.Find(text.AsView()) >= 0) return true;
  }
  return false;
}

// The map is made at the first naming after the count passes 4096, and MakeResourceName then keeps
// using it even if the count falls again.
void UseNamesMapWhenLarge(RIRE_ContentOwner* holder) {
  if (!holder->m_pResourceNames && holder->CountObjects() > kNamesMapObjectCount)
    holder->m_pResourceNames = new RIRE_ResourceNames;
}

void FinishPattern(RIRE_Document* document, RIRE_Object* object) {
  RIRE_Object* target =
      object->GetType() == kPDFObjStream ? static_cast<RIRE_Stream*>(object)->GetDict() : object;
  MakeObjectsIndirect(document, target, 1, 1, nullptr);
}

void FinishImage(RIRE_ContentOwner* holder, RIRE_Stream* image, int32_t fast) {
  RIRE_Dictionary* dict = image->GetDict();
  if (!dict || dict->GetString("Subtype") != "Image") return;
  RIRE_Object* space = dict->GetResolvedItem("ColorSpace");
  // A name such as DeviceRGB stays inline; any other kind of space is registered, and the image
  // then refers to that entry.
  if (space && space->GetType() != kPDFObjName) {
    RIRE_Object* registered = nullptr;
    RealizeResource(holder, space, "ColorSpace", &registered, fast);
    // The entry found may be an equal but direct object with number 0, which no reference can
    // point to; the image then keeps its own colour space.
    if (!registered || registered->GetObjNum() == 0) return;
    dict->SetReference("ColorSpace", holder->m_pDocument, registered->GetObjNum());
  }
  MakeObjectsIndirect(holder->m_pDocument, dict, 1, 0, nullptr);
}

void FinishNewEntry(RIRE_ContentOwner* holder, RIRE_Object* object, const CQV_ByteStringView& type,
                    int32_t fast) {
  RIRE_Document* document = holder->m_pDocument;
  if (Is(type, "Font")) {
    MakeObjectsIndirect(document, object, 1, 1, nullptr);
  } else if (Is(type, "XObject")) {
    if (object->GetType() == kPDFObjStream) FinishImage(holder, static_cast<RIRE_Stream*>(object), fast);
  } else if (Is(type, "ColorSpace")) {
    MakeObjectsIndirect(document, object, 1, 0, nullptr);
  } else if (Is(type, "Pattern") || Is(type, "Shading")) {
    FinishPattern(document, object);
  }
}

}  // namespace

RIRE_Dictionary* GetResourceTypeDict(RIRE_ContentOwner* holder, const CQV_ByteStringView& type) {
  if (!holder || !holder->m_pDocument) return nullptr;
  if (!holder->m_pResources) {
    RIRE_Dictionary* resources = RIRE_Dictionary::Create();
    if (!resources) return nullptr;
    // Numbered before it is attached, because the holder's dictionary refers to it by number.
    // Number 0 means failure, and the new dictionary is then still ours to destroy.
    const uint32_t number = holder->m_pDocument->AddNumberedObject(resources);
    if (number == 0) {
      resources->Destroy();
      return nullptr;
    }
    holder->m_pResources = resources;
    if (holder->m_HolderKind == 1 && !holder->m_pPageResources) holder->m_pPageResources = resources;
    if (holder->m_pDict) holder->m_pDict->SetReference("Resources", holder->m_pDocument, number);
  }
  RIRE_Dictionary* typeDict = holder->m_pResources->GetDict(type);
  RIRE_Object* entry = holder->m_pResources->GetItem(type);
  if (typeDict && entry && entry->GetResolvedType() == kPDFObjDictionary) return typeDict;
  typeDict = RIRE_Dictionary::Create();
  if (!typeDict) return nullptr;
  holder->m_pResources->SetAt(type, typeDict);
  return typeDict;
}

// The first call for a type returns the bare prefix and later calls append the counter: QVF0, then
// QVF01, then QVF02. Once a record exists the dictionary is no longer read.
CQV_ByteString MakeUniqueResourceName(RIRE_ResourceNames* names, RIRE_Dictionary* typeDict,
                                      const CQV_ByteStringView& type) {
  void* found = nullptr;
  if (names->m_Types.Find(type, found) && found) {
    RIRE_ResourceNames::Record* record = static_cast<RIRE_ResourceNames::Record*>(found);
    CQV_ByteString name;
    name.Format("%s%d", record->m_Prefix.c_str(), record->m_Counter++);
    return name;
  }
  CQV_ByteString prefix;
  for (int32_t n = 0;; ++n) {
    prefix = NumberedName(TypeLetter(type), n);
    if (!AnyKeyContains(typeDict, prefix)) break;
  }
  // If no record can be kept, the prefix still serves as a name; once it has been entered, the
  // next call's scan passes over it.
  RIRE_ResourceNames::Record* record = new RIRE_ResourceNames::Record;
  void** slot = record ? names->m_Types.ValueSlot(type) : nullptr;
  if (slot) {
    record->m_Prefix = prefix;
    record->m_Counter = 1;
    *slot = record;
  } else {
    delete record;
  }
  return prefix;
}

CQV_ByteString MakeResourceName(RIRE_ContentOwner* holder, RIRE_Dictionary* typeDict,
                                const CQV_ByteStringView& type) {
  UseNamesMapWhenLarge(holder);
  if (holder->m_pResourceNames) return MakeUniqueResourceName(holder->m_pResourceNames, typeDict, type);
  // Counts from 1 and fills gaps: with QVF1 and QVF3 taken the result is QVF2.
  for (int32_t n = 1;; ++n) {
    CQV_ByteString name = NumberedName(TypeLetter(type), n);
    if (!typeDict->HasKey(name.AsView())) return name;
  }
}

CQV_ByteString RealizeResource(RIRE_ContentOwner* holder, RIRE_Object* object, const CQV_ByteStringView& type,
                               RIRE_Object** resource, int32_t fast) {
  if (resource) *resource = nullptr;
  if (!holder || !object) return CQV_ByteString();
  RIRE_Dictionary* typeDict = GetResourceTypeDict(holder, type);
  if (!typeDict) return CQV_ByteString();
  // A numbered, unmodified object is sought by number first, which avoids resolving the entries
  // and comparing their contents.
  if (object->GetObjNum() != 0 && !object->IsModified()) {
    for (void* position = typeDict->GetFirstPosition(); position;) {
      CQV_ByteString key;
      RIRE_Object* entry = typeDict->GetNextEntry(position, key);
      if (entry && entry->GetType() == kPDFObjReference &&
          static_cast<RIRE_Reference*>(entry)->GetTargetNumber() == object->GetObjNum()) {
        if (resource) *resource = entry->Resolve();
        return key;
      }
    }
  }
  for (void* position = typeDict->GetFirstPosition(); position;) {
    CQV_ByteString key;
    RIRE_Object* entry = typeDict->GetNextEntry(position, key);
    RIRE_Object* resolved = entry ? entry->Resolve() : nullptr;
    // Equal content is enough here, so the object handed back through resource may be a different
    // one from the object passed in.
    if (resolved && (resolved == object || resolved->IsEqual(object))) {
      if (resource) *resource = resolved;
      return key;
    }
  }
  RIRE_Document* document = holder->m_pDocument;
  // A direct object that another container holds would be written twice (inline there and as
  // an object of its own); the new entry gets a copy instead.
  RIRE_Object* stored = object;
  if (object->GetObjNum() == 0 && object->GetContainer()) {
    stored = object->Clone();
    if (!stored) return CQV_ByteString();
  }
  if (document->AddNumberedObject(stored) == 0) {
    // Only the clone is ours to destroy; the object passed in stays with the caller.
    if (stored != object) stored->Destroy();
    return CQV_ByteString();
  }
  FinishNewEntry(holder, stored, type, fast);
  CQV_ByteString name = MakeResourceName(holder, typeDict, type);
  typeDict->SetReference(name.AsView(), document, stored->GetObjNum());
  if (resource) *resource = stored;
  return name;
}

CQV_ByteString RealizeFontResource(RIRE_ContentOwner* holder, RIRE_Font* font, int32_t fast) {
  return font ? RealizeResource(holder, font->GetFontDict(), "Font", nullptr, fast) : CQV_ByteString();
}

CQV_ByteString GetColorSpaceName(RIRE_ContentOwner* holder, RIRE_ColorSpace* space, int32_t fast) {
  if (!space) return CQV_ByteString();
  // A space that has an array needs an entry in Resources; otherwise the family name is itself the
  // operand.
  if (space->GetArray()) return RealizeResource(holder, space->GetArray(), "ColorSpace", nullptr, fast);
  switch (space->GetFamily()) {
    case kColorSpaceDeviceGray:
      return "DeviceGray";
    case kColorSpaceDeviceRGB:
      return "DeviceRGB";
    case kColorSpaceDeviceCMYK:
      return "DeviceCMYK";
    case kColorSpacePattern:
      return "Pattern";
    default:
      return CQV_ByteString();
  }
}

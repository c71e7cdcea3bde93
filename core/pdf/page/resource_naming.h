// Registering the objects that content operators name (fonts, XObjects, colour spaces,
// patterns, shadings, property lists, ExtGStates) in a page's or form's Resources, reusing an
// entry that already refers to the object, under a name no other entry of its type uses.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"

class RIRE_ColorSpace;
class RIRE_ContentOwner;
class RIRE_Dictionary;
class RIRE_Font;
class RIRE_Object;

// Holders with more objects than this name their resources through a names map: one scan of a
// type dictionary per type, then names in constant time.
constexpr int32_t kNamesMapObjectCount = 0x1000;

// A holder's names map: per resource type a prefix no key of the type dictionary contained when
// it was chosen, and the counter of the next name made from it.
class RIRE_ResourceNames : public CQV_Object {
 public:
  RIRE_ResourceNames() : m_Types(10) {}
  ~RIRE_ResourceNames();
  RIRE_ResourceNames(const RIRE_ResourceNames&) = delete;
  RIRE_ResourceNames& operator=(const RIRE_ResourceNames&) = delete;

  struct Record : public CQV_Object {
    CQV_ByteString m_Prefix;
    int32_t m_Counter = 0;
  };
  CQV_ByteStringMap m_Types;
};

// The holder's Resources (created, numbered and set in its dictionary when it has none) and the
// dictionary under type in it (a non-dictionary entry is replaced by a new one). Null only when
// memory runs out.
RIRE_Dictionary* GetResourceTypeDict(RIRE_ContentOwner* holder, const CQV_ByteStringView& type);

// A name for a new entry of typeDict: "QV" + the type's first letter + a number, or through the
// holder's names map once it holds more than kNamesMapObjectCount objects.
CQV_ByteString MakeResourceName(RIRE_ContentOwner* holder, RIRE_Dictionary* typeDict,
                                const CQV_ByteStringView& type);
CQV_ByteString MakeUniqueResourceName(RIRE_ResourceNames* names, RIRE_Dictionary* typeDict,
                                      const CQV_ByteStringView& type);

// The name under which type's dictionary refers to object, which becomes numbered when it was
// direct; resource (when given) receives the object the entry refers to. Empty only when the
// object is null or memory runs out.
CQV_ByteString RealizeResource(RIRE_ContentOwner* holder, RIRE_Object* object, const CQV_ByteStringView& type,
                               RIRE_Object** resource, int32_t fast);
CQV_ByteString RealizeFontResource(RIRE_ContentOwner* holder, RIRE_Font* font, int32_t fast);
// The operand of cs/CS: a device or Pattern family name, or a registered resource; empty for a
// space that has neither.
CQV_ByteString GetColorSpaceName(RIRE_ContentOwner* holder, RIRE_ColorSpace* space, int32_t fast);

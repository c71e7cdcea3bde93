// Writing objects as PDF text (object-stream members, content generation) and the output
// encodings of string objects.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/byte_string.h"

class RIRE_Object;
class RIRE_String;

// The bytes written for a string object before PDF string quoting.
CQV_ByteString ConvertStringOutput(const RIRE_String* string);

// Says whether a reference's number names an object the output holds; a reference to one that
// does not is the null object (ISO 32000-1 7.3.10) and is written so.
struct RIRE_ReferenceCheck {
  bool (*namesObject)(void* context, uint32_t objNum);
  void* context;
};

// Appends the object's text. numberMap (unsigned 32-bit entries indexed by object number)
// renumbers references; an entry 0 keeps the number, and in a dictionary marks a reference
// whose entry is left out.
CQV_ByteTextBuffer& WriteObjectText(CQV_ByteTextBuffer& buffer, const RIRE_Object* object,
                                    const CQV_UntypedArray* numberMap,
                                    const RIRE_ReferenceCheck* check = nullptr);
CQV_ByteTextBuffer& WriteObjectText(CQV_ByteTextBuffer& buffer, const RIRE_Object* object);

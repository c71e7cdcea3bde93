// The PDF value model: plain records with a one-byte kind code and no virtual operations. Every
// operation looks at the kind and acts by kind. Objects are made through the static Create
// functions (memory from the engine allocator, null when it runs out) and end through Release
// (a direct object) or through the holder (a numbered one).
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/geometry.h"
#include "core/runtime/wide_string.h"

class RIRE_Array;
class RIRE_Dictionary;
class RIRE_Stream;
class RIRE_ObjectHolder;
struct CQV_CodePage;

constexpr uint8_t kPDFObjBoolean = 1;
constexpr uint8_t kPDFObjNumber = 2;
constexpr uint8_t kPDFObjString = 3;
constexpr uint8_t kPDFObjName = 4;
constexpr uint8_t kPDFObjArray = 5;
constexpr uint8_t kPDFObjDictionary = 6;
constexpr uint8_t kPDFObjStream = 7;
constexpr uint8_t kPDFObjNull = 8;
constexpr uint8_t kPDFObjReference = 9;

// A reference chain longer than this resolves to null, so loops in a file cannot hang a caller.
constexpr int32_t kMaxReferenceSteps = 64;
// Cloning, comparing and writing objects stop descending below this many nested containers, so
// a crafted file cannot exhaust the stack.
constexpr int32_t kMaxObjectNesting = 512;

class RIRE_Object {
 public:
  // Destroys a direct object (number 0); a numbered object belongs to its holder and stays.
  static void Release(RIRE_Object* object);
  // Frees what the object owns by kind, then the record. Only the holder and Release call it.
  void Destroy();

  uint8_t GetType() const { return m_Type; }
  uint32_t GetObjNum() const { return m_ObjNum; }
  RIRE_Object* GetContainer() const { return m_pContainer; }
  int32_t IsModified() const { return m_Modified; }

  RIRE_Object* Resolve() const;
  uint8_t GetResolvedType() const;
  RIRE_Array* AsArray() const;
  CQV_ByteString GetString() const;
  CQV_ByteStringView GetStringView() const;
  float GetNumber() const;
  int32_t GetInteger() const;
  int64_t GetInteger64() const;
  RIRE_Dictionary* GetDict() const;
  // charMap and charset go unchanged to the PDF text decoder (TextStringToWide).
  CQV_WideString GetWideText(CQV_CodePage* charMap = nullptr, const char* charset = nullptr) const;

  RIRE_Object* Clone(int32_t direct = 0) const;
  int32_t IsEqual(const RIRE_Object* other) const;

  // Sets the modified flag of the outermost object that holds this one (or of this one when it
  // stands alone).
  void SetModified();

  // Fields of the common header; the parser, the holder and the writer set them directly. The
  // pointer leads so that the header takes 16 bytes and the kinds' own small fields fill the two
  // bytes left at its end: a document holds millions of these records.
  RIRE_Object* m_pContainer;
  uint32_t m_ObjNum;
  uint8_t m_Type;
  uint8_t m_Modified;

 protected:
  explicit RIRE_Object(uint8_t type) : m_pContainer(nullptr), m_ObjNum(0), m_Type(type), m_Modified(0) {}
  ~RIRE_Object() = default;
  RIRE_Object(const RIRE_Object&) = delete;
  RIRE_Object& operator=(const RIRE_Object&) = delete;
};

class RIRE_Boolean : public RIRE_Object {
 public:
  static RIRE_Boolean* Create(int32_t value);
  int32_t GetValue() const { return m_Value; }

  int32_t m_Value;

 private:
  explicit RIRE_Boolean(int32_t value) : RIRE_Object(kPDFObjBoolean), m_Value(value) {}
  friend class RIRE_Object;
};

class RIRE_Number : public RIRE_Object {
 public:
  static RIRE_Number* Create(int32_t value);
  static RIRE_Number* Create64(int64_t value);
  static RIRE_Number* CreateFloat(float value);
  // bits: a 32-bit integer when isInteger is non-zero, else the bit pattern of a float.
  static RIRE_Number* CreateFromBits(int32_t isInteger, uint32_t bits);
  // A text with a '.' is a float: the one nearest the text's value.
  static RIRE_Number* FromText(const CQV_ByteStringView& text);

  int32_t IsInteger() const { return m_bInteger; }
  int64_t GetInteger64Value() const { return m_bInteger ? m_Integer : static_cast<int64_t>(m_Float); }
  float GetFloatValue() const {
    return m_bInteger ? static_cast<float>(static_cast<int32_t>(m_Integer)) : m_Float;
  }
  void SetFloatValue(float value);
  void SetIntegerValue(int64_t value);

  // Integers from their low 32 bits (signed), floats in the engine's short form.
  CQV_ByteString GetString() const;
  // The writer's form: integers with all 64 bits, floats in the shortest text that reads back
  // as the same float.
  CQV_ByteString GetString64() const;
  int32_t IsEqual(const RIRE_Number* other) const;

  uint8_t m_bInteger;
  union {
    int64_t m_Integer;
    float m_Float;
  };

 private:
  RIRE_Number() : RIRE_Object(kPDFObjNumber), m_bInteger(1), m_Integer(0) {}
  friend class RIRE_Object;
};

// Output encodings of string objects (the text serializer's conversion).
constexpr int32_t kStringOutputBytes = 0;
constexpr int32_t kStringOutputUTF16BE = 1;
constexpr int32_t kStringOutputUTF8 = 2;
constexpr int32_t kStringOutputCP950 = 3;
constexpr int32_t kStringOutputCP936 = 4;
constexpr int32_t kStringOutputCP932 = 5;
constexpr int32_t kStringOutputCP949 = 6;

class RIRE_String : public RIRE_Object {
 public:
  static RIRE_String* Create(const CQV_ByteStringView& bytes, int32_t hex = 0);
  // Takes the text over instead of copying it.
  static RIRE_String* CreateTaking(CQV_ByteString&& bytes, int32_t hex);

  const CQV_ByteString& GetContent() const { return m_Content; }
  int32_t IsHex() const { return m_bHex; }

  // First, in the two bytes the header leaves: a string record then takes 32 bytes.
  uint8_t m_bHex;
  CQV_ByteString m_Content;
  int32_t m_bUTF8Text;
  int32_t m_OutputEncoding;

 private:
  RIRE_String(const CQV_ByteStringView& bytes, int32_t hex)
      : RIRE_Object(kPDFObjString),
        m_bHex(hex ? 1 : 0),
        m_Content(bytes),
        m_bUTF8Text(0),
        m_OutputEncoding(0) {}
  RIRE_String(CQV_ByteString&& bytes, int32_t hex)
      : RIRE_Object(kPDFObjString),
        m_bHex(hex ? 1 : 0),
        m_Content(static_cast<CQV_ByteString&&>(bytes)),
        m_bUTF8Text(0),
        m_OutputEncoding(0) {}
  friend class RIRE_Object;
};

class RIRE_Name : public RIRE_Object {
 public:
  // The bytes without the leading "/" and with number-sign escapes already decoded.
  static RIRE_Name* Create(const CQV_ByteStringView& bytes);
  // The name shares text's record.
  static RIRE_Name* CreateSharing(const CQV_ByteString& text);
  const CQV_ByteString& GetContent() const { return m_Content; }

  CQV_ByteString m_Content;

 private:
  explicit RIRE_Name(const CQV_ByteStringView& bytes) : RIRE_Object(kPDFObjName), m_Content(bytes) {}
  explicit RIRE_Name(const CQV_ByteString& text) : RIRE_Object(kPDFObjName), m_Content(text) {}
  friend class RIRE_Object;
};

class RIRE_Null : public RIRE_Object {
 public:
  static RIRE_Null* Create();

 private:
  RIRE_Null() : RIRE_Object(kPDFObjNull) {}
  friend class RIRE_Object;
};

class RIRE_Reference : public RIRE_Object {
 public:
  static RIRE_Reference* Create(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t generation = 0);

  RIRE_ObjectHolder* GetHolder() const { return m_pHolder; }
  uint32_t GetTargetNumber() const { return m_RefObjNum; }
  uint32_t GetGeneration() const { return m_Generation; }
  void SetTarget(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t generation);

  RIRE_ObjectHolder* m_pHolder;
  uint32_t m_RefObjNum;
  uint32_t m_Generation;

 private:
  RIRE_Reference(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t generation)
      : RIRE_Object(kPDFObjReference), m_pHolder(holder), m_RefObjNum(objNum), m_Generation(generation) {}
  friend class RIRE_Object;
};

// Allocates a record of the given class from the engine allocator's record pools; null when
// memory runs out. Used by the Create functions of the object classes; Destroy frees the record
// with its class's size.
void* RIRE_AllocObjectRecord(uint32_t size);
void RIRE_FreeObjectRecord(void* record, uint32_t size);

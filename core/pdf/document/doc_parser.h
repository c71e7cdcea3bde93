// The parser interface through which the holder and the document load objects from a file.
// RIRE_Parser implements it; the slot order is fixed.
#pragma once

#include <cstdint>

class RIRE_Object;
class RIRE_Array;
class RIRE_Dictionary;
class RIRE_Stream;
class RIRE_ObjectHolder;

// Flags of RIRE_ParseContext.
constexpr uint64_t kParseTypeOnly = 1;      // return the kind code instead of an object
constexpr uint64_t kParseNoStreamBody = 2;  // stop after a dictionary, do not look for a stream

// Handed by callers to the object readers; callers zero it first.
struct RIRE_ParseContext {
  uint64_t m_Flags = 0;
  // The dictionary that holds the reference now being resolved.
  RIRE_Object* m_pResolvingContainer = nullptr;
};

class IPDF_DocParser {
 public:
  virtual uint32_t GetRootNumber() = 0;
  virtual uint32_t GetInfoNumber() = 0;
  // A new object (not yet numbered) or null. Under kParseTypeOnly the result is the kind code
  // cast to a pointer (0 when unknown), never an object.
  virtual RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                          RIRE_ParseContext* context) = 0;
  virtual uint32_t GetLastObjectNumber() = 0;
  virtual RIRE_Array* GetIdentifierArray() = 0;
  virtual RIRE_Dictionary* GetEncryptionDict() = 0;
  virtual uint32_t GetPermissions(int32_t flag) = 0;
  virtual int32_t IsOwnerAccess() = 0;
  virtual int32_t IsFormXObject(uint32_t objNum, int32_t* isForm) = 0;
  virtual void MarkObjNumFree(uint32_t objNum) = 0;
  // Rebinds a file-held stream to the file now open.
  virtual int32_t ReloadStream(RIRE_Stream* stream) = 0;

 protected:
  ~IPDF_DocParser() = default;
};

// The kind code that LoadNumberedObject returns under kParseTypeOnly.
inline uint8_t KindFromTypeOnlyResult(RIRE_Object* result) {
  return static_cast<uint8_t>(reinterpret_cast<uintptr_t>(result));
}
inline RIRE_Object* TypeOnlyResultFromKind(uint8_t kind) {
  return reinterpret_cast<RIRE_Object*>(static_cast<uintptr_t>(kind));
}

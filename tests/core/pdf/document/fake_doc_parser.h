// A parser stand-in for holder tests: objects are made on request by per-number makers, and
// every request is counted.
#pragma once

#include <functional>
#include <map>

#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/pdf_object.h"

// Builds an object by running the maker registered for its number, again on each request, and
// counts the request first, so numbers without a maker count too. Ordinary loads and type-only
// queries have separate counters. The remaining overrides give zero or null or do nothing, so a
// holder learns nothing else from this parser.
class FakeDocParser : public IPDF_DocParser {
 public:
  std::map<uint32_t, std::function<RIRE_Object*(RIRE_ObjectHolder*)>> makers;
  int loads = 0;
  int typeQueries = 0;
  uint32_t lastNumber = 0;

  uint32_t GetRootNumber() override { return 0; }
  uint32_t GetInfoNumber() override { return 0; }
  RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                  RIRE_ParseContext* context) override {
    auto it = makers.find(objNum);
    if (context && (context->m_Flags & kParseTypeOnly)) {
      ++typeQueries;
      if (it == makers.end()) return nullptr;
      RIRE_Object* object = it->second(holder);
      const uint8_t kind = object ? object->GetType() : 0;
      // The object is made only to read its kind and is released before returning, so a type-only
      // answer carries the kind and must not be used as an object. A maker that gives null counts
      // as kind 0.
      RIRE_Object::Release(object);
      return TypeOnlyResultFromKind(kind);
    }
    ++loads;
    return it == makers.end() ? nullptr : it->second(holder);
  }
  uint32_t GetLastObjectNumber() override { return lastNumber; }
  RIRE_Array* GetIdentifierArray() override { return nullptr; }
  RIRE_Dictionary* GetEncryptionDict() override { return nullptr; }
  uint32_t GetPermissions(int32_t) override { return 0; }
  int32_t IsOwnerAccess() override { return 0; }
  int32_t IsFormXObject(uint32_t, int32_t*) override { return 0; }
  void MarkObjNumFree(uint32_t) override {}
  int32_t ReloadStream(RIRE_Stream*) override { return 0; }
};

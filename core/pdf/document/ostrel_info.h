// The OstrelPDF document identity (document, version and review identifiers given by the cloud
// document service) in an open document: a dictionary OstrelPDF in the catalogue, elements of
// the service's namespace in the XMP metadata, and on request document scripts run at opening.
// One object serves one task of the cloud glue on one document and is deleted afterwards.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/wide_string.h"

class CXML_Element;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Object;

// Identifier kinds; a set of kinds is a flag word of these bits.
constexpr int32_t kOstrelDocID = 1;
constexpr int32_t kOstrelVersionID = 2;
constexpr int32_t kOstrelReviewID = 4;

// Kinds of identity script requests.
constexpr int32_t kIdentityScriptUpdate = 1;
constexpr int32_t kIdentityScriptReceive = 2;

// The service's XMP namespace URI without its version part; a setting of the build.
#ifndef KTW_OSTREL_XMP_NAMESPACE_BASE
#define KTW_OSTREL_XMP_NAMESPACE_BASE u"http://ns.ostrelpdf.com/identity"
#endif

// The key name of a kind ("cDocID", "cVersionID", "cReviewID"), or null for any other value.
const char* GetOstrelKeyName(int32_t kind);

struct IdentityScriptRequest : public CQV_Object {
  int32_t m_Kind = 0;  // kIdentityScriptUpdate or kIdentityScriptReceive
  CQV_ByteString m_Address;
};

class RIRE_OstrelInfo : public CQV_Object {
 public:
  explicit RIRE_OstrelInfo(RIRE_Document* document);
  virtual ~RIRE_OstrelInfo();
  RIRE_OstrelInfo(const RIRE_OstrelInfo&) = delete;
  RIRE_OstrelInfo& operator=(const RIRE_OstrelInfo&) = delete;

  virtual void WriteToDocument(int32_t addScripts);
  virtual void RemoveFromDocument(uint32_t kinds);

  void SetID(int32_t kind, const CQV_ByteString& identifier);
  int32_t GetID(int32_t kind, CQV_ByteString& identifier);
  int32_t HasIdentity();

  // Appends a script request (kIdentityScriptUpdate or kIdentityScriptReceive); false when
  // memory runs out.
  bool AddScriptRequest(int32_t kind, const CQV_ByteString& address);

  // XMP side.
  int32_t ReadIDFromMetadata(int32_t kind, CQV_ByteString& text);
  void UpdateMetadata();
  void RemoveFromMetadata(uint32_t kinds);

  // Scripts in the open action chain.
  int32_t AddIdentityScripts();
  void RemoveIdentityScripts();
  int32_t ChainHasIdentityCall(RIRE_Object* object, int32_t kind, const CQV_ByteString& quotedAddress);
  int32_t ActionHasIdentityCall(RIRE_Dictionary* action, int32_t kind, const CQV_ByteString& quotedAddress);
  int32_t IsIdentityScriptAction(RIRE_Dictionary* action);

  // The namespace base followed by the version part.
  CQV_WideString GetNamespaceURI() const;
  const CQV_WideString& GetNamespaceBase() const { return m_NamespaceBase; }
  const CQV_ByteString& GetURIBase() const { return m_URIBase; }
  // URI base, "/", key name, "/", identifier.
  CQV_ByteString BuildIdentityURI(int32_t kind, const CQV_ByteString& identifier) const;

 private:
  static int32_t KindIndex(int32_t kind);
  int32_t ReadIdentityURI(RIRE_Dictionary* ostrel, int32_t kind, CQV_ByteString& uri);
  int32_t LocateIdentityURI(int32_t kind, CQV_ByteString& uri);
  void SplitIdentityURI(int32_t kind, const CQV_ByteString& uri, CQV_ByteString& identifier);
  int32_t HasIdentityInDictionaries();
  int32_t HasIdentityInMetadata();
  void WriteIdentityDictionary(RIRE_Dictionary* ostrel, int32_t kind);
  void RemoveIdentityDictionaries(RIRE_Dictionary* holderDict, uint32_t kinds);
  RIRE_Dictionary* GetRootDict() const;
  RIRE_Dictionary* GetEncryptDict() const;

  // XMP steps.
  int32_t EnsureMetadataStream(RIRE_Dictionary* root);
  void SetIdentityElementText(CXML_Element* element, int32_t kind);
  void AddIdentityElement(CXML_Element* rdf, int32_t kind);
  CQV_WideString EnsureExtensionSchema(CXML_Element* rdf);
  void BuildExtensionSchema(CXML_Element* target, int32_t level);
  void EnsureSchemaProperties(CXML_Element* schema);
  void AddSchemaProperty(CXML_Element* seq, int32_t kind);
  CXML_Element* BuildSchemaItem();

  // Open action chain steps; path holds the dictionaries above the one examined, so a Next
  // entry leading back to one of them is not followed again.
  int32_t ChainHasCall(RIRE_Object* object, int32_t kind, const CQV_ByteString& quotedAddress,
                       RIRE_Object** path, int32_t depth, int32_t& budget);
  void RemoveIdentityActions(RIRE_Object* parent, int32_t top, RIRE_Object* object, int32_t index,
                             RIRE_Object** path, int32_t depth, int32_t& budget);

 public:
  // Fields in the order of the record.
  RIRE_Document* m_pDocument;  // not owned
  CQV_ByteString m_Identifiers[3];
  int32_t m_PresentFlags;
  CQV_WideString m_NamespaceBase;
  CQV_WideString m_NamespaceVersion;
  CQV_TypedArray<IdentityScriptRequest*> m_ScriptRequests;
  CQV_ByteString m_URIBase;
};

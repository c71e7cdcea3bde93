#include "core/pdf/document/ostrel_info.h"

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"

namespace {

const char* const kOstrelKeyNames[3] = {"cDocID", "cVersionID", "cReviewID"};
const int32_t kOstrelKinds[3] = {kOstrelDocID, kOstrelVersionID, kOstrelReviewID};

}  // namespace

const char* GetOstrelKeyName(int32_t kind) {
  switch (kind) {
    case kOstrelDocID:
      return kOstrelKeyNames[0];
    case kOstrelVersionID:
      return kOstrelKeyNames[1];
    case kOstrelReviewID:
      return kOstrelKeyNames[2];
    default:
      return nullptr;
  }
}

RIRE_OstrelInfo::RIRE_OstrelInfo(RIRE_Document* document)
    : m_pDocument(document),
      m_PresentFlags(0),
      m_NamespaceBase(KTW_OSTREL_XMP_NAMESPACE_BASE),
      m_NamespaceVersion(u"/1.0/") {}

RIRE_OstrelInfo::~RIRE_OstrelInfo() {
  for (int32_t i = 0; i < m_ScriptRequests.GetSize(); ++i) delete m_ScriptRequests[i];
  m_ScriptRequests.RemoveAll();
}

int32_t RIRE_OstrelInfo::KindIndex(int32_t kind) {
  switch (kind) {
    case kOstrelDocID:
      return 0;
    case kOstrelVersionID:
      return 1;
    case kOstrelReviewID:
      return 2;
    default:
      return -1;
  }
}

CQV_WideString RIRE_OstrelInfo::GetNamespaceURI() const {
  CQV_WideString uri = m_NamespaceBase;
  uri += m_NamespaceVersion;
  return uri;
}

CQV_ByteString RIRE_OstrelInfo::BuildIdentityURI(int32_t kind, const CQV_ByteString& identifier) const {
  CQV_ByteString uri = m_URIBase;
  uri += "/";
  uri += GetOstrelKeyName(kind);
  uri += "/";
  uri += identifier;
  return uri;
}

RIRE_Dictionary* RIRE_OstrelInfo::GetRootDict() const {
  return m_pDocument ? m_pDocument->GetCatalog() : nullptr;
}

RIRE_Dictionary* RIRE_OstrelInfo::GetEncryptDict() const {
  RIRE_Parser* parser = m_pDocument ? m_pDocument->GetDocParser() : nullptr;
  return parser ? parser->GetEncryptionDict() : nullptr;
}

void RIRE_OstrelInfo::SetID(int32_t kind, const CQV_ByteString& identifier) {
  const int32_t index = KindIndex(kind);
  if (index < 0) return;
  m_Identifiers[index] = identifier;
  m_PresentFlags |= kind;
}

bool RIRE_OstrelInfo::AddScriptRequest(int32_t kind, const CQV_ByteString& address) {
  IdentityScriptRequest* request = new IdentityScriptRequest();
  if (!request) return false;
  request->m_Kind = kind;
  request->m_Address = address;
  if (!m_ScriptRequests.Add(request)) {
    delete request;
    return false;
  }
  return true;
}

int32_t RIRE_OstrelInfo::ReadIdentityURI(RIRE_Dictionary* ostrel, int32_t kind, CQV_ByteString& uri) {
  if (!ostrel) return 0;
  RIRE_Dictionary* entry = ostrel->GetDict(GetOstrelKeyName(kind));
  if (!entry) return 0;
  const CQV_ByteString text = entry->GetString("URI");
  if (text.IsEmpty()) return 0;
  uri = text;
  return 1;
}

int32_t RIRE_OstrelInfo::LocateIdentityURI(int32_t kind, CQV_ByteString& uri) {
  RIRE_Dictionary* encrypt = GetEncryptDict();
  if (!(m_pDocument->m_IdentityFlags & kDocIdentityWritten) && encrypt) {
    if (RIRE_Dictionary* copy = encrypt->GetDict("OstrelPDF")) return ReadIdentityURI(copy, kind, uri);
    if (!encrypt->GetBoolean("EncryptMetadata", 1)) return ReadIDFromMetadata(kind, uri);
  }
  RIRE_Dictionary* root = GetRootDict();
  if (root && ReadIdentityURI(root->GetDict("OstrelPDF"), kind, uri)) return 1;
  return ReadIDFromMetadata(kind, uri);
}

void RIRE_OstrelInfo::SplitIdentityURI(int32_t kind, const CQV_ByteString& uri, CQV_ByteString& identifier) {
  const CQV_ByteStringView key(GetOstrelKeyName(kind));
  const int32_t position = uri.Find(key);
  if (position < 0) {
    identifier = uri;
    return;
  }
  m_URIBase = position > 1 ? uri.Left(position - 1) : CQV_ByteString();
  const int32_t rest = position + key.GetLength() + 1;
  identifier = rest < uri.GetLength() ? uri.Mid(rest) : CQV_ByteString();
}

int32_t RIRE_OstrelInfo::GetID(int32_t kind, CQV_ByteString& identifier) {
  const int32_t index = KindIndex(kind);
  if (index < 0) return 0;
  if (m_PresentFlags & kind) {
    identifier = m_Identifiers[index];
    return 1;
  }
  if (!m_pDocument) return 0;
  CQV_ByteString uri;
  if (!LocateIdentityURI(kind, uri)) return 0;
  SplitIdentityURI(kind, uri, identifier);
  return 1;
}

int32_t RIRE_OstrelInfo::HasIdentityInDictionaries() {
  if (RIRE_Dictionary* encrypt = GetEncryptDict()) {
    RIRE_Dictionary* copy = encrypt->GetDict("OstrelPDF");
    if (!copy) {
      if (encrypt->GetBoolean("EncryptMetadata", 1)) return 0;
      return HasIdentityInMetadata();
    }
    if (copy->GetDict("cDocID")) return 1;
  }
  RIRE_Dictionary* root = GetRootDict();
  RIRE_Dictionary* ostrel = root ? root->GetDict("OstrelPDF") : nullptr;
  if (!ostrel || ostrel->GetString("Type") != "OstrelPDF") return 0;
  RIRE_Dictionary* document = ostrel->GetDict("cDocID");
  if (!document || document->GetString("Type") != "cDocID") return 0;
  return document->GetString("URI").IsEmpty() ? 0 : 1;
}

int32_t RIRE_OstrelInfo::HasIdentityInMetadata() {
  CQV_ByteString text;
  return ReadIDFromMetadata(kOstrelDocID, text) && !text.IsEmpty() ? 1 : 0;
}

int32_t RIRE_OstrelInfo::HasIdentity() {
  if (!m_pDocument) return 0;
  if (HasIdentityInDictionaries()) return 1;
  return HasIdentityInMetadata();
}

void RIRE_OstrelInfo::WriteIdentityDictionary(RIRE_Dictionary* ostrel, int32_t kind) {
  const char* key = GetOstrelKeyName(kind);
  RIRE_Dictionary* entry = ostrel->GetDict(key);
  if (!entry) {
    entry = RIRE_Dictionary::Create();
    if (!entry) return;
    ostrel->SetAt(key, entry);
    // SetAt may have refused the entry for want of memory and released it.
    entry = ostrel->GetDict(key);
    if (!entry) return;
  }
  entry->SetName("Type", key);
  entry->SetString("URI", BuildIdentityURI(kind, m_Identifiers[KindIndex(kind)]).AsView());
}

void RIRE_OstrelInfo::WriteToDocument(int32_t addScripts) {
  if (!m_pDocument) return;
  RIRE_Dictionary* root = GetRootDict();
  if (!root) {
    root = RIRE_Dictionary::Create();
    if (!root) return;
    if (!m_pDocument->AddNumberedObject(root)) {
      RIRE_Object::Release(root);
      return;
    }
    if (RIRE_Parser* parser = m_pDocument->GetDocParser()) {
      if (RIRE_Dictionary* trailer = parser->GetTrailer()) trailer->SetAt("Root", root, m_pDocument);
    }
    m_pDocument->m_pCatalog = root;
  }
  RIRE_Dictionary* ostrel = root->GetDict("OstrelPDF");
  if (!ostrel) {
    ostrel = RIRE_Dictionary::Create();
    if (!ostrel) return;
    ostrel->SetName("Type", "OstrelPDF");
    root->SetAt("OstrelPDF", ostrel);
    ostrel = root->GetDict("OstrelPDF");
    if (!ostrel) return;
  }
  for (int32_t i = 0; i < 3; ++i) {
    if (m_PresentFlags & kOstrelKinds[i]) WriteIdentityDictionary(ostrel, kOstrelKinds[i]);
  }
  UpdateMetadata();
  if (addScripts && m_ScriptRequests.GetSize() > 0) AddIdentityScripts();
  m_pDocument->m_IdentityFlags |= kDocIdentityWritten;
}

void RIRE_OstrelInfo::RemoveIdentityDictionaries(RIRE_Dictionary* holderDict, uint32_t kinds) {
  if (!holderDict) return;
  RIRE_Dictionary* ostrel = holderDict->GetDict("OstrelPDF");
  if (!ostrel) return;
  if (kinds & kOstrelDocID) {
    holderDict->RemoveAt("OstrelPDF");
    return;
  }
  if ((kinds & kOstrelVersionID) && ostrel->HasKey("cVersionID")) ostrel->RemoveAt("cVersionID");
  if ((kinds & kOstrelReviewID) && ostrel->HasKey("cReviewID")) ostrel->RemoveAt("cReviewID");
}

void RIRE_OstrelInfo::RemoveFromDocument(uint32_t kinds) {
  if (!m_pDocument) return;
  RIRE_Dictionary* root = GetRootDict();
  if (!root) return;
  if (kinds & kOstrelDocID) kinds |= kOstrelVersionID | kOstrelReviewID;
  RemoveIdentityDictionaries(root, kinds);
  RemoveIdentityDictionaries(GetEncryptDict(), kinds);
  RemoveFromMetadata(kinds);
  if (kinds & kOstrelDocID) RemoveIdentityScripts();
}

/*
 * Prepares the creator's encryption dictionary and crypto handler for a save.
 * RekeyCreatorForNewIdentifier and SetStandardEncryption share one sequence: PrepareEncryption on
 * a security handler that lives just for the call, KeysPresent as the test, then Initialize on a
 * crypto handler that the creator takes over. The handover comes after all of that has succeeded,
 * so a failure leaves the creator's old handler in place. CopyIdentityToEncryptDict adds entries
 * to the creator's dictionary and touches no keys.
 */
#include "core/pdf/writer/encrypt_on_write.h"

#include "core/crypto/password_preparation.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/random.h"

namespace {

// From revision 5 on, OE and UE hold the file key wrapped under the passwords, so O and U alone
// are not enough there.
bool KeysPresent(const RIRE_Dictionary* dict) {
  if (dict->GetString("O").IsEmpty() || dict->GetString("U").IsEmpty()) return false;
  if (dict->GetInteger("R") >= 5 && (dict->GetString("OE").IsEmpty() || dict->GetString("UE").IsEmpty()))
    return false;
  return true;
}

}  // namespace

void RekeyCreatorForNewIdentifier(RIRE_Creator* creator) {
  if (!creator || !creator->m_pEncryptDict || !creator->m_pParser || !creator->m_pIdentifierArray) return;
  RIRE_Dictionary* encryptDict = creator->m_pEncryptDict;
  if (!encryptDict->GetString("Filter").Equal("Standard")) return;
  RIRE_Parser* parser = creator->m_pParser;

  CQV_ByteString password = parser->m_Password;
  // The byte password is used as it stands; the wide one is converted just when no byte password
  // is held.
  if (password.IsEmpty() && !parser->m_WidePassword.IsEmpty()) {
    CQV_ByteString prepared;
    if (PreparePasswordLimited(parser->m_WidePassword.c_str(), parser->m_WidePassword.GetLength(), prepared))
      password = prepared;
  }
  RIRE_StandardSecurityHandler* temporary = new RIRE_StandardSecurityHandler();
  RIRE_StandardCryptoHandler* handler = nullptr;
  bool ok = temporary != nullptr;
  if (ok) {
    temporary->PrepareEncryption(encryptDict, creator->m_pIdentifierArray, password,
                                 creator->m_bEmbeddedFileOnly != 0);
    ok = KeysPresent(encryptDict);
  }
  if (ok) {
    if (creator->m_bEmbeddedFileOnly) {
      handler = new RIRE_EFFStandardCryptoHandler("StdCF");
    } else {
      handler = new RIRE_StandardCryptoHandler();
    }
    ok = handler && handler->Initialize(encryptDict, temporary);
  }
  // The security handler serves for derivation and Initialize alone, so it goes on success and
  // failure alike.
  delete temporary;
  if (!ok) {
    delete handler;
    // Old keys under a new identifier give a file nobody can open: fail the save instead.
    creator->m_Stage = -1;
    return;
  }
  // The replacement is complete by now, so the old handler can go. One that the creator does not
  // own is left for its owner to delete.
  if (creator->m_bOwnsCryptoHandler && creator->m_pCryptoHandler) delete creator->m_pCryptoHandler;
  creator->m_pCryptoHandler = handler;
  creator->m_bOwnsCryptoHandler = 1;
  creator->m_bSecurityChanged = 1;
}

int32_t CopyIdentityToEncryptDict(RIRE_Creator* creator) {
  if (!creator || !creator->m_pDocument || !creator->m_pParser || !creator->m_pEncryptDict) return 0;
  RIRE_Document* document = creator->m_pDocument;
  RIRE_Dictionary* encryptDict = creator->m_pEncryptDict;
  // An absent EncryptMetadata entry counts as true. Unencrypted metadata ends the copy below,
  // unless the document is flagged as having unreadable metadata.
  const int32_t encryptMetadata = encryptDict->GetBoolean("EncryptMetadata", 1) ? 1 : 0;
  if (!encryptMetadata && !document->m_bMetadataUnreadable) return 0;
  int32_t done = 0;
  RIRE_Dictionary* catalog = document->GetCatalog();
  RIRE_Dictionary* identity = catalog ? catalog->GetDict("OstrelPDF") : nullptr;
  if (identity && identity->GetString("Type").Equal("OstrelPDF")) {
    creator->m_bEncryptMetadata = encryptMetadata;
    RIRE_Dictionary* copy = RIRE_Dictionary::Create();
    if (!copy) return 0;
    static const char* const kKeys[] = {"cDocID", "cVersionID", "cReviewID"};
    // Builds new entries from the key and URI instead of sharing the catalog's objects, so the two
    // dictionaries hold separate trees. An entry without a URI is left out.
    for (const char* key : kKeys) {
      RIRE_Dictionary* entry = identity->GetDict(key);
      if (!entry) continue;
      const CQV_ByteString uri = entry->GetString("URI");
      if (uri.IsEmpty()) continue;
      RIRE_Dictionary* item = RIRE_Dictionary::Create();
      if (!item) continue;
      item->SetName("Type", key);
      item->SetString("URI", uri);
      copy->SetAt(key, item);
    }
    // SetAt hands the copy to the encryption dictionary; an empty copy is not attached and has to
    // be released here.
    if (copy->GetCount()) {
      encryptDict->SetAt("OstrelPDF", copy);
      done = 1;
    } else {
      RIRE_Object::Release(copy);
    }
  }
  // These two flags are tested apart from the catalog entry, so a document without that entry can
  // still return 1.
  if (document->m_IdentityFlags & kDocIdentityOffline) {
    encryptDict->SetBoolean("IsOffline", document->m_OfflineValue ? 1 : 0);
    done = 1;
  }
  if (document->m_IdentityFlags & kDocIdentityEnvelope) {
    encryptDict->SetString("Envelope", document->m_Envelope);
    done = 1;
  }
  return done;
}

// On failure the creator keeps its old dictionary and handler, though a document that had no
// identifier may already have gained one.
bool SetStandardEncryption(RIRE_Creator* creator, int32_t revision, const CQV_ByteStringView& userPassword,
                           const CQV_ByteStringView& ownerPassword, int32_t permissions) {
  if (!creator || !creator->m_pDocument || revision < 2 || revision == 5 || revision > 6) return false;
  RIRE_Document* document = creator->m_pDocument;
  // The keys depend on the first identifier, so the save must write the one used here.
  if (document->m_FirstIdentifier.IsEmpty()) {
    uint32_t words[4];
    if (!RandomFillSystem(words, 4)) return false;
    document->m_FirstIdentifier = CQV_ByteString(reinterpret_cast<const char*>(words), 16);
    document->m_SecondIdentifier = document->m_FirstIdentifier;
  }
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  RIRE_Array* ids = RIRE_Array::Create();
  if (!dict || !ids) {
    if (dict) RIRE_Object::Release(dict);
    if (ids) RIRE_Object::Release(ids);
    return false;
  }
  ids->Append(RIRE_String::Create(document->m_FirstIdentifier, 1));
  ids->Append(RIRE_String::Create(document->m_SecondIdentifier, 1));
  dict->SetName("Filter", "Standard");
  // Revisions 2, 3, 4 and 6 become versions 1, 2, 4 and 5, with key lengths of 40, 128, 128 and
  // 256 bits.
  const int32_t version = revision == 2 ? 1 : (revision == 3 ? 2 : (revision == 4 ? 4 : 5));
  dict->SetInteger("V", version);
  dict->SetInteger("R", revision);
  dict->SetInteger("Length", revision == 2 ? 40 : (revision == 6 ? 256 : 128));
  dict->SetInteger("P", permissions);
  // Versions 4 and 5 name their cipher through a crypt filter, used here for streams and strings
  // alike. The filter's Length counts bytes, 16 or 32, while the dictionary's own Length counts
  // bits.
  if (version >= 4) {
    RIRE_Dictionary* filters = RIRE_Dictionary::Create();
    RIRE_Dictionary* standard = RIRE_Dictionary::Create();
    if (!filters || !standard) {
      if (filters) RIRE_Object::Release(filters);
      if (standard) RIRE_Object::Release(standard);
      RIRE_Object::Release(dict);
      RIRE_Object::Release(ids);
      return false;
    }
    standard->SetName("Type", "CryptFilter");
    standard->SetName("CFM", version == 4 ? "AESV2" : "AESV3");
    standard->SetName("AuthEvent", "DocOpen");
    standard->SetInteger("Length", version == 4 ? 16 : 32);
    filters->SetAt("StdCF", standard);
    dict->SetAt("CF", filters);
    dict->SetName("StmF", "StdCF");
    dict->SetName("StrF", "StdCF");
  }
  RIRE_StandardSecurityHandler* security = new RIRE_StandardSecurityHandler();
  RIRE_StandardCryptoHandler* handler = new RIRE_StandardCryptoHandler();
  bool ok = security && handler;
  if (ok) {
    // This has to come first: it puts the entries that KeysPresent looks for into the dictionary,
    // and Initialize then works from that dictionary.
    security->PrepareEncryption(dict, ids, userPassword, ownerPassword, true, false);
    ok = KeysPresent(dict) && handler->Initialize(dict, security);
  }
  delete security;
  // The array was needed for key derivation alone; the document keeps the identifiers themselves.
  RIRE_Object::Release(ids);
  if (!ok) {
    delete handler;
    RIRE_Object::Release(dict);
    return false;
  }
  if (creator->m_bOwnsCryptoHandler && creator->m_pCryptoHandler) delete creator->m_pCryptoHandler;
  if (creator->m_bOwnsEncryptDict && creator->m_pEncryptDict && !creator->m_bStandardSecurity)
    RIRE_Object::Release(creator->m_pEncryptDict);
  creator->m_pEncryptDict = dict;
  creator->m_bOwnsEncryptDict = 1;
  creator->m_bStandardSecurity = 0;
  creator->m_pCryptoHandler = handler;
  creator->m_bOwnsCryptoHandler = 1;
  creator->m_bEncryptMetadata = 1;
  creator->m_bSecurityChanged = 1;
  return true;
}

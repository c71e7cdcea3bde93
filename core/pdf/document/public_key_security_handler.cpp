/*
 * Derives the file key and permission value of a PDF encrypted for certificate holders.
 * SetRecipientSource has to come before Initialize, since a cipher needs a key and no key is
 * derived without recipients. Initialize loads the crypt filters, then passes the "StrF" name to
 * DeriveRecipientKey, which opens one envelope and hashes its seed with the recipient entries.
 * Each derivation writes the same m_Key, m_P and m_bEncryptMetadata, and the crypt info getters
 * hand out that one key buffer.
 */
#include "core/pdf/document/public_key_security_handler.h"

#include "core/crypto/rsa.h"
#include "core/crypto/sha.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/runtime/memory_manager.h"

RIRE_PubKeySecurityHandler::RIRE_PubKeySecurityHandler()
    : m_bOwner(0),
      m_P(-1),
      m_V(0),
      m_Cipher(kCipherNone),
      m_KeyLength(0),
      m_Key{},
      m_bEncryptMetadata(0),
      m_pParser(nullptr),
      m_pEncryptDict(nullptr),
      m_pRecipients(nullptr),
      m_pPresetContent(nullptr) {
  m_CryptFilters.SetBucketCount(10, false);
}

RIRE_PubKeySecurityHandler::~RIRE_PubKeySecurityHandler() {
  ClearFilters();
  // Overwrites the key before the object's memory is given up.
  CoreMemSet(m_Key, 0, sizeof(m_Key));
}

void RIRE_PubKeySecurityHandler::SetRecipientSource(const CQV_TypedArray<RIRE_Recipient*>* recipients,
                                                    const CQV_ByteString* presetEnvelopeContent) {
  m_pRecipients = recipients;
  m_pPresetContent = presetEnvelopeContent;
}

void RIRE_PubKeySecurityHandler::ClearFilters() {
  ClearCryptFilters(m_CryptFilters);
}

bool RIRE_PubKeySecurityHandler::Initialize(IPDF_SecurityParser* parser, RIRE_Dictionary* encryptDict) {
  m_P = -1;
  m_bOwner = 0;
  m_pParser = parser;
  if (parser) parser->RaiseFileVersion(15);
  if (!LoadEncryptDict(encryptDict)) return false;
  // Without a cipher there is nothing to derive, so missing recipients do no harm here and m_P
  // stays -1, with every permission bit set.
  if (m_Cipher == kCipherNone) return true;
  // The name counts only from V 4 on; below that, DeriveRecipientKey reads the Encrypt dictionary
  // itself.
  const CQV_ByteString stringFilter = encryptDict->GetString("StrF");
  return DeriveRecipientKey(stringFilter.AsView(), m_KeyLength);
}

bool RIRE_PubKeySecurityHandler::LoadEncryptDict(RIRE_Dictionary* encryptDict) {
  m_pEncryptDict = encryptDict;
  if (!encryptDict) return false;
  m_V = encryptDict->GetInteger("V");
  return RIRE_StandardSecurityHandler::LoadCryptFilters(encryptDict, m_V, m_Cipher, m_KeyLength,
                                                        m_CryptFilters);
}

bool RIRE_PubKeySecurityHandler::EnvelopeLengthFits(const uint8_t* data, uint32_t length) {
  // A DER SEQUENCE: tag, then a short length (below 0x80) or 0x81..0x84 and that many length
  // bytes. The indefinite form (0x80) carries no length to check and is left to the decoder.
  if (!data || length < 2 || data[0] != 0x30) return false;
  const uint8_t first = data[1];
  if (first == 0x80) return true;
  uint64_t header = 2;
  uint64_t content = first;
  if (first > 0x80) {
    const uint32_t count = first & 0x7Fu;
    // At most four length bytes keep content below 2^32, so the 64-bit sum below cannot wrap. The
    // second test keeps the loop inside the data.
    if (count > 4 || length < 2 + count) return false;
    content = 0;
    for (uint32_t i = 0; i < count; ++i) content = (content << 8) | data[2 + i];
    header += count;
  }
  // The bytes 30 82 01 00 give count 2, content 256 and header 4, so 260 bytes fit and 259 do not.
  // Bytes after the sequence are accepted.
  return header + content <= length;
}

// Preset content takes precedence: if it is set but too short, the call fails without trying the
// envelopes. content is written only on success.
bool RIRE_PubKeySecurityHandler::OpenRecipientContent(uint8_t* content) const {
  if (m_pPresetContent && !m_pPresetContent->IsEmpty()) {
    // Shorter preset content would leave seed or permission bytes undefined.
    if (static_cast<uint32_t>(m_pPresetContent->GetLength()) < kRecipientContentLength) return false;
    CoreMemCopy(content, m_pPresetContent->GetPtr(), kRecipientContentLength);
    return true;
  }
  // The list is not checked for null here; DeriveRecipientKey refuses a null or empty one before
  // calling.
  for (int32_t i = 0; i < m_pRecipients->GetSize(); ++i) {
    const RIRE_Recipient* recipient = m_pRecipients->GetAt(i);
    if (!recipient) continue;
    const CQV_ByteString& text = recipient->m_Text;
    const uint32_t length = static_cast<uint32_t>(text.GetLength());
    if (!EnvelopeLengthFits(text.GetPtr(), length)) continue;
    uint8_t buffer[kRecipientContentLength] = {};
    // Goes in as the buffer's capacity and is compared afterwards as the length of the decrypted
    // content.
    uint32_t outLength = kRecipientContentLength;
    if (!DecryptEnvelopedData(text.GetPtr(), length, buffer, outLength)) continue;
    // Content shorter than seed and permissions cannot give a key.
    if (outLength != kRecipientContentLength) {
      CoreMemSet(buffer, 0, sizeof(buffer));
      continue;
    }
    CoreMemCopy(content, buffer, kRecipientContentLength);
    CoreMemSet(buffer, 0, sizeof(buffer));
    return true;
  }
  return false;
}

bool RIRE_PubKeySecurityHandler::DeriveRecipientKey(const CQV_ByteStringView& filterName, int32_t keyLength) {
  RIRE_Dictionary* dict = m_pEncryptDict;
  if (!dict) return false;
  if (m_V >= 4) {
    RIRE_Dictionary* filters = dict->GetDict("CF");
    dict = filters ? filters->GetDict(filterName) : nullptr;
    if (!dict) return false;
  }
  m_bEncryptMetadata = dict->GetBoolean("EncryptMetadata", 1) ? 1 : 0;

  // Only the presence and type of the entry are checked here; the bytes hashed below come from
  // m_pRecipients.
  RIRE_Object* recipients = dict->GetResolvedItem("Recipients");
  if (!recipients || (recipients->GetType() != kPDFObjString && recipients->GetType() != kPDFObjArray))
    return false;
  if (!m_pRecipients || m_pRecipients->GetSize() == 0) return false;

  uint8_t content[kRecipientContentLength] = {};
  if (!OpenRecipientContent(content)) return false;
  // The bytes FF FF F0 C0 give 0xFFFFF0C0, which is -3904. Widening to unsigned first keeps a top
  // byte of 0x80 or more from being shifted into the sign of an int.
  m_P = static_cast<int32_t>((static_cast<uint32_t>(content[20]) << 24) |
                             (static_cast<uint32_t>(content[21]) << 16) |
                             (static_cast<uint32_t>(content[22]) << 8) | static_cast<uint32_t>(content[23]));

  static const uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  // SHA-1 fills only 20 of the 32 bytes, so the rest must not keep parts of an earlier key.
  CoreMemSet(m_Key, 0, sizeof(m_Key));
  if (keyLength >= 32) {
    SHA256Context sha;
    SHA256_Start(&sha);
    SHA256_Update(&sha, content, kRecipientSeedLength);
    // All non-empty entries are hashed in list order, not just the one that was opened, so each
    // recipient of the same seed arrives at the same key.
    for (int32_t i = 0; i < m_pRecipients->GetSize(); ++i) {
      const RIRE_Recipient* recipient = m_pRecipients->GetAt(i);
      if (recipient && recipient->m_Text.GetLength() > 0)
        SHA256_Update(&sha, recipient->m_Text.GetPtr(), static_cast<uint32_t>(recipient->m_Text.GetLength()));
    }
    if (!m_bEncryptMetadata) SHA256_Update(&sha, kNoMetadata, 4);
    SHA256_Finish(&sha, m_Key);
    CoreMemSet(&sha, 0, sizeof(sha));
  } else {
    SHA1Context sha;
    SHA1_Start(&sha);
    SHA1_Update(&sha, content, kRecipientSeedLength);
    for (int32_t i = 0; i < m_pRecipients->GetSize(); ++i) {
      const RIRE_Recipient* recipient = m_pRecipients->GetAt(i);
      if (recipient && recipient->m_Text.GetLength() > 0)
        SHA1_Update(&sha, recipient->m_Text.GetPtr(), static_cast<uint32_t>(recipient->m_Text.GetLength()));
    }
    // The hash input has the same order as for SHA-256: seed, entries, then four FF bytes if
    // metadata is left unencrypted. Changing it gives another key.
    if (!m_bEncryptMetadata) SHA1_Update(&sha, kNoMetadata, 4);
    SHA1_Finish(&sha, m_Key);
    CoreMemSet(&sha, 0, sizeof(sha));
  }
  CoreMemSet(content, 0, sizeof(content));
  return true;
}

bool RIRE_PubKeySecurityHandler::AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName) {
  if (m_V < 4) return true;
  CQV_ByteString name(filterName);
  // An empty name asks for the filter named by "EFF"; without that entry there is nothing further
  // to authorise.
  if (name.IsEmpty()) {
    if (!m_pEncryptDict) return false;
    RIRE_Dictionary* filters = m_pEncryptDict->GetDict("CF");
    if (!filters) return false;
    name = m_pEncryptDict->GetString("EFF");
    if (name.IsEmpty()) return true;
    RIRE_Dictionary* filter = filters->GetDict(name.AsView());
    if (!filter) return false;
    // Authorised later, on a call with the filter's name.
    if (filter->GetString("AuthEvent") != "DocOpen") return true;
  }
  // The callback holds name by reference, so it may only be used during this call.
  return AuthorizeCryptFilter(m_CryptFilters, m_pEncryptDict, name, [&](int32_t keyLength) {
    return DeriveRecipientKey(name.AsView(), keyLength);
  });
}

bool RIRE_PubKeySecurityHandler::GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher,
                                                    const uint8_t*& key, int32_t& keyLength) {
  return GetCryptFilterInfo(m_CryptFilters, filterName, m_Key, cipher, key, keyLength);
}

bool RIRE_PubKeySecurityHandler::GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key,
                                                     int32_t& keyLength) {
  cipher = m_Cipher;
  // Points into the handler: it is valid as long as the handler lives, and its bytes change with a
  // later derivation.
  key = m_Key;
  keyLength = m_KeyLength;
  return true;
}

RIRE_CryptoHandler* RIRE_PubKeySecurityHandler::CreateFilterCryptoHandler(
    const CQV_ByteStringView& filterName) {
  return CreateCryptFilterHandler(m_CryptFilters, filterName, m_pEncryptDict, this);
}

RIRE_CryptoHandler* RIRE_PubKeySecurityHandler::CreateCryptoHandler() {
  return new RIRE_StandardCryptoHandler();
}

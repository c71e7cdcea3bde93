/*
 * Supplies the default answers of a security handler and the shared handling of named crypt
 * filters. The defaults ignore the filter name and fall back on the handler's general cipher, key
 * and crypto handler. The free functions work on a map from filter name to filter record; the map
 * owns its records and the crypto handlers made for them on demand. None of them takes a lock.
 */
#include "core/pdf/document/security_handler.h"

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_dictionary.h"

RIRE_SecurityHandler::~RIRE_SecurityHandler() = default;

bool RIRE_SecurityHandler::AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName) {
  (void)filterName;
  return true;
}

bool RIRE_SecurityHandler::GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher,
                                              const uint8_t*& key, int32_t& keyLength) {
  (void)filterName;
  return GetDefaultCryptInfo(cipher, key, keyLength);
}

bool RIRE_SecurityHandler::EncryptsMetadata() {
  return true;
}

RIRE_CryptoHandler* RIRE_SecurityHandler::CreateFilterCryptoHandler(const CQV_ByteStringView& filterName) {
  (void)filterName;
  return CreateCryptoHandler();
}

RIRE_StandardSecurityHandler* RIRE_SecurityHandler::AsStandardHandler() {
  return nullptr;
}

// Frees the records and their crypto handlers before the map is emptied, since the map holds plain
// pointers. Handlers obtained from CreateCryptFilterHandler die here too.
void ClearCryptFilters(CQV_ByteStringMap& filters) {
  void* position = filters.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    filters.NextEntry(position, key, value);
    RIRE_CryptFilterInfo* info = static_cast<RIRE_CryptFilterInfo*>(value);
    if (info) {
      delete info->m_pCryptoHandler;
      delete info;
    }
  }
  filters.Clear();
}

RIRE_CryptFilterInfo* FindCryptFilter(const CQV_ByteStringMap& filters, const CQV_ByteStringView& name) {
  void* value = nullptr;
  if (!filters.Find(name, value)) return nullptr;
  return static_cast<RIRE_CryptFilterInfo*>(value);
}

// Takes info over in either case: it is deleted when no slot can be had. A record already stored
// under that name is replaced and destroyed with its crypto handler.
bool StoreCryptFilter(CQV_ByteStringMap& filters, const CQV_ByteStringView& name,
                      RIRE_CryptFilterInfo* info) {
  void** slot = filters.ValueSlot(name);
  if (!slot) {
    delete info;
    return false;
  }
  RIRE_CryptFilterInfo* previous = static_cast<RIRE_CryptFilterInfo*>(*slot);
  if (previous) {
    delete previous->m_pCryptoHandler;
    delete previous;
  }
  *slot = info;
  return true;
}

bool GetCryptFilterInfo(const CQV_ByteStringMap& filters, const CQV_ByteStringView& name,
                        const uint8_t* handlerKey, int32_t& cipher, const uint8_t*& key, int32_t& keyLength) {
  // An unknown name leaves the three outputs untouched.
  RIRE_CryptFilterInfo* info = FindCryptFilter(filters, name);
  if (!info) return false;
  cipher = info->m_Cipher;
  keyLength = info->m_KeyLength;
  // The key is the handler's own, shared by all filters and not copied; cipher and length come
  // from the filter.
  key = handlerKey;
  return true;
}

RIRE_CryptoHandler* CreateCryptFilterHandler(const CQV_ByteStringMap& filters,
                                             const CQV_ByteStringView& filterName,
                                             RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* owner) {
  CQV_ByteString name(filterName);
  // An empty name stands for the filter named by the dictionary's EFF entry.
  if (name.IsEmpty() && encryptDict) name = encryptDict->GetString("EFF");
  RIRE_CryptFilterInfo* info = FindCryptFilter(filters, name.AsView());
  if (!info) return nullptr;
  // Made once per filter and kept in its record, so later calls get the same handler whatever
  // dictionary or owner they pass. The caller must not delete it.
  if (info->m_pCryptoHandler) return info->m_pCryptoHandler;
  RIRE_EFFStandardCryptoHandler* handler = new RIRE_EFFStandardCryptoHandler(name.AsView());
  if (!handler) return nullptr;
  // A handler that fails to initialize is not kept, so the next call tries again.
  if (!handler->Initialize(encryptDict, owner)) {
    delete handler;
    return nullptr;
  }
  info->m_pCryptoHandler = handler;
  return handler;
}

// With StrF set to StdCF, both "StdCF" and "Identity" give true; without a dictionary even
// "Identity" gives false.
bool IsOpeningCryptFilter(RIRE_Dictionary* encryptDict, const CQV_ByteString& name) {
  return encryptDict && (name == encryptDict->GetString("StrF") || name == "Identity");
}

// The interface every security handler of a document serves (the password handler and the
// public-key handler): it turns the Encrypt dictionary and a password or certificate into the
// file key, the permission flags and the cipher of each crypt filter, and hands out the crypto
// handlers that decrypt and encrypt object data with that key.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/wide_string.h"

class RIRE_Array;
class RIRE_CryptoHandler;
class RIRE_Dictionary;
class RIRE_SecurityHandler;
class RIRE_StandardSecurityHandler;

// Cipher codes shared by the security and the crypto handlers.
constexpr int32_t kCipherNone = 0;
constexpr int32_t kCipherRC4 = 1;
constexpr int32_t kCipherAES = 2;

// Largest file key, in bytes (AES-256).
constexpr int32_t kMaxFileKeyLength = 32;

// What a security handler needs of the parser that opened the document. RIRE_Parser implements
// it beside IPDF_DocParser; GetIdentifierArray has the same meaning (and signature) in both, so
// one override serves the two.
class IPDF_SecurityParser {
 public:
  // The trailer's ID array, or null.
  virtual RIRE_Array* GetIdentifierArray() = 0;
  // The byte password and the Unicode password the document is to be opened with.
  virtual CQV_ByteString GetPassword() = 0;
  virtual CQV_WideString GetWidePassword() = 0;
  // Raises the file version (10 x major + minor) to at least the given value.
  virtual void RaiseFileVersion(uint32_t minimumVersion) = 0;

 protected:
  ~IPDF_SecurityParser() = default;
};

// One crypt filter of the Encrypt dictionary other than the default one; owned by the filter map
// of the handler that read it.
struct RIRE_CryptFilterInfo : public CQV_Object {
  int32_t m_Cipher = kCipherNone;
  int32_t m_KeyLength = 0;  // bytes
  // 0 until AuthorizeEmbeddedFiles has authenticated the filter's key.
  int32_t m_bAuthorized = 0;
  // Owned; made on first request for the filter.
  RIRE_CryptoHandler* m_pCryptoHandler = nullptr;
};

// A handler's crypt filters by name, each an owned RIRE_CryptFilterInfo.
void ClearCryptFilters(CQV_ByteStringMap& filters);
RIRE_CryptFilterInfo* FindCryptFilter(const CQV_ByteStringMap& filters, const CQV_ByteStringView& name);
// Files info under name, replacing (and freeing) a filter of that name; when memory runs out,
// info is freed and the result is false.
bool StoreCryptFilter(CQV_ByteStringMap& filters, const CQV_ByteStringView& name, RIRE_CryptFilterInfo* info);
// GetFilterCryptInfo of a handler with a filter map: the named filter's cipher and key length
// with the handler's own key; false for a name the map does not have.
bool GetCryptFilterInfo(const CQV_ByteStringMap& filters, const CQV_ByteStringView& name,
                        const uint8_t* handlerKey, int32_t& cipher, const uint8_t*& key, int32_t& keyLength);
// CreateFilterCryptoHandler of a handler with a filter map (an empty name: the Encrypt
// dictionary's EFF filter): made on first request and kept in the map; null for a filter the map
// does not have or a handler that does not initialise.
RIRE_CryptoHandler* CreateCryptFilterHandler(const CQV_ByteStringMap& filters,
                                             const CQV_ByteStringView& filterName,
                                             RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* owner);
// True for the default filter (StrF) and Identity, which were authenticated when the document
// opened.
bool IsOpeningCryptFilter(RIRE_Dictionary* encryptDict, const CQV_ByteString& name);
// AuthorizeEmbeddedFiles of a handler with a filter map, once the filter's name is known: a
// filter of the map is authenticated once, by authenticate(key length in bytes).
template <typename Authenticate>
bool AuthorizeCryptFilter(const CQV_ByteStringMap& filters, RIRE_Dictionary* encryptDict,
                          const CQV_ByteString& name, Authenticate authenticate) {
  if (IsOpeningCryptFilter(encryptDict, name)) return true;
  RIRE_CryptFilterInfo* info = FindCryptFilter(filters, name.AsView());
  if (!info) return false;
  if (!info->m_bAuthorized) {
    info->m_bAuthorized = authenticate(info->m_KeyLength) ? 1 : 0;
    return info->m_bAuthorized != 0;
  }
  return true;
}

class RIRE_SecurityHandler : public CQV_Object {
 public:
  virtual ~RIRE_SecurityHandler();

  virtual bool Initialize(IPDF_SecurityParser* parser, RIRE_Dictionary* encryptDict) = 0;
  // An empty name means the embedded-file filter named by the Encrypt dictionary.
  virtual bool AuthorizeEmbeddedFiles(const CQV_ByteStringView& filterName);
  // The P value as read; the parser masks the reserved bits.
  virtual int32_t GetPermissionFlags() = 0;
  virtual bool IsOwnerAccess() = 0;
  // key receives the handler's own 32-byte key buffer (not a copy); keyLength is in bytes.
  virtual bool GetFilterCryptInfo(const CQV_ByteStringView& filterName, int32_t& cipher, const uint8_t*& key,
                                  int32_t& keyLength);
  virtual bool GetDefaultCryptInfo(int32_t& cipher, const uint8_t*& key, int32_t& keyLength) = 0;
  virtual bool EncryptsMetadata();
  // The handler of a named crypt filter; the security handler keeps ownership when it made it
  // for a filter of its map.
  virtual RIRE_CryptoHandler* CreateFilterCryptoHandler(const CQV_ByteStringView& filterName);
  // A new, uninitialised crypto handler owned by the caller.
  virtual RIRE_CryptoHandler* CreateCryptoHandler() = 0;
  virtual RIRE_StandardSecurityHandler* AsStandardHandler();
};

#include "core/pdf/document/security_handler.h"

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

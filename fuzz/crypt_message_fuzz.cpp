// Enveloped-data decoding of the platform stand-in over arbitrary bytes: the message functions
// must refuse or answer, never read outside what they were given.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/crypto/crypt_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HCERTSTORE store = [] {
    unsetenv("KTW_CERT_STORE_DIR");  // an empty store: every lookup runs and finds nothing
    return CertOpenSystemStoreA(0, "MY");
  }();
  HCRYPTMSG msg = CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
  if (!msg) return 0;
  if (CryptMsgUpdate(msg, data, static_cast<DWORD>(size), TRUE)) {
    DWORD count = 0;
    DWORD countSize = sizeof(count);
    if (CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &countSize)) {
      for (DWORD i = 0; i < count && i < 64; ++i) {
        DWORD infoSize = 0;
        if (!CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, i, nullptr, &infoSize)) continue;
        std::vector<uint8_t> info(infoSize);
        if (!CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, i, info.data(), &infoSize)) continue;
        PCCERT_CONTEXT cert = CertGetSubjectCertificateFromStore(
            store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, reinterpret_cast<PCERT_INFO>(info.data()));
        CertFreeCertificateContext(cert);
      }
    }
    DWORD contentSize = 0;
    CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &contentSize);
  }
  CryptMsgClose(msg);
  return 0;
}

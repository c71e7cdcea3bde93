// The platform's certificate store and cryptographic message functions (crypt32.dll,
// advapi32.dll, ncrypt.dll) as far as the engine's envelope decryption calls them, over
// OpenSSL's CMS functions.
//
// The "MY" store is a folder named by the environment setting KTW_CERT_STORE_DIR: every "*.pem"
// file in it is read, and each certificate found is paired with the private key (from any of
// the files) that matches its public key. A certificate without a matching key is in the store
// but cannot decrypt. Private keys come out as CNG key handles (CERT_NCRYPT_KEY_SPEC), released
// with NCryptFreeObject.
//
// Errors are reported through SetLastError of the module that ran the call.
//
// Callers load these functions by name from the modules "crypt32.dll", "advapi32.dll" and
// "ncrypt.dll" in the system folder; the build makes those modules from this library
// (platform/crypto/modules). The PFN_ types below are for those lookups.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"  // ERROR_MORE_DATA

using HCRYPTPROV = ULONG_PTR;
using HCERTSTORE = void*;
using HCRYPTMSG = void*;
using HCRYPTPROV_LEGACY = ULONG_PTR;
using NCRYPT_HANDLE = ULONG_PTR;
using NCRYPT_KEY_HANDLE = ULONG_PTR;
using HCRYPTPROV_OR_NCRYPT_KEY_HANDLE = ULONG_PTR;
using SECURITY_STATUS = LONG;

constexpr DWORD X509_ASN_ENCODING = 0x00000001u;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000u;

constexpr DWORD CMSG_CONTENT_PARAM = 2;
constexpr DWORD CMSG_RECIPIENT_COUNT_PARAM = 17;
constexpr DWORD CMSG_RECIPIENT_INFO_PARAM = 19;
constexpr DWORD CMSG_CTRL_DECRYPT = 2;

constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x1;
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG = 0x00010000u;
constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD CERT_NCRYPT_KEY_SPEC = 0xFFFFFFFFu;

constexpr DWORD CRYPT_E_INVALID_MSG_TYPE = 0x80091004u;
constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004u;
constexpr DWORD CRYPT_E_NO_DECRYPT_CERT = 0x8009200Cu;
constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310Bu;
constexpr DWORD CRYPT_E_NO_KEY_PROPERTY = 0x8009200Bu;
constexpr DWORD CRYPT_E_INVALID_INDEX = 0x80091008u;
constexpr DWORD CRYPT_E_MSG_ERROR = 0x80091001u;
constexpr SECURITY_STATUS NTE_INVALID_HANDLE = static_cast<SECURITY_STATUS>(0x80090026u);

struct CRYPT_INTEGER_BLOB {
  DWORD cbData;
  BYTE* pbData;
};
using CRYPT_DATA_BLOB = CRYPT_INTEGER_BLOB;
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_OBJID_BLOB = CRYPT_INTEGER_BLOB;

struct CRYPT_ALGORITHM_IDENTIFIER {
  LPSTR pszObjId;
  CRYPT_OBJID_BLOB Parameters;
};

// Only the fields this layer fills: version, serial number (little-endian, as the platform
// keeps it), the key-encryption algorithm of a recipient, issuer and subject (DER names).
struct CERT_INFO {
  DWORD dwVersion;
  CRYPT_INTEGER_BLOB SerialNumber;
  CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
  CERT_NAME_BLOB Issuer;
  CERT_NAME_BLOB Subject;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;
  BYTE* pbCertEncoded;
  DWORD cbCertEncoded;
  PCERT_INFO pCertInfo;
  HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

struct CMSG_CTRL_DECRYPT_PARA {
  DWORD cbSize;
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv;
  DWORD dwKeySpec;
  DWORD dwRecipientIndex;
};

extern "C" {

// The store "MY" (no other name is known); hProv is ignored.
HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY hProv, LPCSTR subsystemProtocol);
// A PKCS#12 blob; password is UTF-16 (null or empty: no password). Only CRYPT_EXPORTABLE and
// zero are accepted as flags.
HCERTSTORE PFXImportCertStore(CRYPT_DATA_BLOB* pfx, LPCWSTR password, DWORD flags);
BOOL CertCloseStore(HCERTSTORE store, DWORD flags);
// The certificate with the issuer and serial number of certInfo; a new context each time.
PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD encodingType, PCERT_INFO certInfo);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT context);
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, DWORD flags, void* parameters,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* key, DWORD* keySpec,
                                       BOOL* callerFreeKey);
SECURITY_STATUS NCryptFreeObject(NCRYPT_HANDLE object);

// Decoding of enveloped data only (message type 0 detects it; any other content fails at
// CryptMsgUpdate's final part). Streaming is not supported: streamInfo must be null.
HCRYPTMSG CryptMsgOpenToDecode(DWORD encodingType, DWORD flags, DWORD msgType, HCRYPTPROV_LEGACY hProv,
                               PCERT_INFO recipientInfo, void* streamInfo);
BOOL CryptMsgUpdate(HCRYPTMSG msg, const BYTE* data, DWORD length, BOOL final);
// data null: *dataLength = size needed. Too small: FALSE, ERROR_MORE_DATA, *dataLength = size.
BOOL CryptMsgGetParam(HCRYPTMSG msg, DWORD paramType, DWORD index, void* data, DWORD* dataLength);
BOOL CryptMsgControl(HCRYPTMSG msg, DWORD flags, DWORD ctrlType, const void* ctrlPara);
BOOL CryptMsgClose(HCRYPTMSG msg);

}  // extern "C"

using PFN_CertOpenSystemStoreA = decltype(&CertOpenSystemStoreA);
using PFN_PFXImportCertStore = decltype(&PFXImportCertStore);
using PFN_CertCloseStore = decltype(&CertCloseStore);
using PFN_CertGetSubjectCertificateFromStore = decltype(&CertGetSubjectCertificateFromStore);
using PFN_CertFreeCertificateContext = decltype(&CertFreeCertificateContext);
using PFN_CryptAcquireCertificatePrivateKey = decltype(&CryptAcquireCertificatePrivateKey);
using PFN_NCryptFreeObject = decltype(&NCryptFreeObject);
// advapi32's release of a legacy provider (platform/win32/crypt_random.h).
using PFN_CryptReleaseContext = BOOL (*)(HCRYPTPROV provider, DWORD flags);
using PFN_CryptMsgOpenToDecode = decltype(&CryptMsgOpenToDecode);
using PFN_CryptMsgUpdate = decltype(&CryptMsgUpdate);
using PFN_CryptMsgGetParam = decltype(&CryptMsgGetParam);
using PFN_CryptMsgControl = decltype(&CryptMsgControl);
using PFN_CryptMsgClose = decltype(&CryptMsgClose);

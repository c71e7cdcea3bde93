// The one file of the signature check that includes the SDK's headers (see sdk_trust.h).
#include <windows.h>
// After <windows.h>, which these need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "platform/win32/windows/sdk_trust.h"

namespace {

CRYPT_PROVIDER_SGNR* Signer(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  return provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
}

std::wstring SignerName(const CRYPT_PROVIDER_SGNR* signer) {
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
    return std::wstring();
  PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
  char oid[] = szOID_COMMON_NAME;
  DWORD size = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, nullptr, 0);
  if (size <= 1) return std::wstring();
  std::wstring name(size, L'\0');
  size = CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, oid, name.data(), size);
  name.resize(size > 0 ? size - 1 : 0);
  return name;
}

}  // namespace

namespace KtwSdk {

int32_t VerifyFileTrust(const wchar_t* path, std::wstring* signer) {
  signer->clear();
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = path;
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
  LONG result = WinVerifyTrust(noWindow, &action, &data);
  if (data.hWVTStateData) {
    const CRYPT_PROVIDER_SGNR* first = Signer(data.hWVTStateData);
    *signer = SignerName(first);
    // Wine's policy passes a chain that ends in a root no store trusts (Windows refuses it): the
    // chain's own status decides then.
    if (result == ERROR_SUCCESS) {
      const DWORD status =
          first && first->pChainContext ? first->pChainContext->TrustStatus.dwErrorStatus : 0;
      if (!first || !first->pChainContext ||
          (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN)))
        result = CERT_E_UNTRUSTEDROOT;
    }
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
  }
  return result;
}

}  // namespace KtwSdk

// The code-signature check over WinVerifyTrust (sdk_trust.h). On Windows the signature checked is
// the file's own Authenticode block and the trusted roots are the system's; the publisher's name
// is then required as on Linux.
#include "platform/win32/trust_verify.h"

#include "platform/win32/windows/sdk_trust.h"

namespace {

constexpr LONG kSubjectFormUnknown = static_cast<LONG>(0x800B0003u);
constexpr LONG kProviderUnknown = static_cast<LONG>(0x800B0001u);
constexpr LONG kChaining = static_cast<LONG>(0x800B010Au);
constexpr LONG kUntrustedTestRoot = static_cast<LONG>(0x800B010Du);
constexpr unsigned kWin32Facility = 7;

// WinVerifyTrust answers many codes; callers are promised the four of the header. A file that is
// missing, unreadable or of a kind that carries no signature has none; every other refusal stays
// a refusal.
LONG Verdict(LONG result) {
  if (result == 0 || result == TRUST_E_NOSIGNATURE || result == TRUST_E_BAD_DIGEST ||
      result == CERT_E_UNTRUSTEDROOT)
    return result;
  const unsigned code = static_cast<unsigned>(result);
  // Wine answers a missing file with the bare Win32 code, Windows with an HRESULT of it.
  const bool fileError = result > 0 || ((code >> 16) & 0x1FFFu) == kWin32Facility;
  if (result == kSubjectFormUnknown || result == kProviderUnknown || fileError) return TRUST_E_NOSIGNATURE;
  if (result == kChaining || result == kUntrustedTestRoot) return CERT_E_UNTRUSTEDROOT;
  return TRUST_E_SUBJECT_NOT_TRUSTED;
}

}  // namespace

LONG KtwVerifyPublisherTrust(LPCWSTR filePath, const std::u16string& publisher, std::u16string* signer) {
  if (signer) signer->clear();
  if (!filePath || !*filePath) return TRUST_E_NOSIGNATURE;
  std::wstring name;
  LONG result = Verdict(KtwSdk::VerifyFileTrust(reinterpret_cast<const wchar_t*>(filePath), &name));
  std::u16string common(name.begin(), name.end());
  if (signer) *signer = common;
  if (result == 0 && (publisher.empty() || common != publisher)) result = TRUST_E_SUBJECT_NOT_TRUSTED;
  return result;
}

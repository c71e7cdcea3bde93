#include "core/crypto/pkcs7_envelope.h"

#include "core/runtime/memory_manager.h"
#include "platform/win32/code_page_api.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/special_folders.h"

CryptoHookEntries CryptoHookTable = {DecryptEnvelopeWithSystemStore, DecryptEnvelopeWithCertificateFile};

CQV_WideString VendorLibraryFolder;

namespace {

// The vendor's decoder: envelope bytes in, a result buffer that the library allocates out.
using VendorDecode = int (*)(const uint8_t* data, uint32_t length, uint8_t** result, uint32_t* resultLength);
using VendorFree = void (*)(void* buffer);

template <typename Function>
Function Proc(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Function>(GetProcAddress(module, name)) : nullptr;
}

bool IsSeparator(WCHAR c) {
  return c == u'\\' || c == u'/';
}

// folder + '\' + name, as a zero-terminated text in a CQV_WideString.
CQV_WideString JoinPath(const CQV_WideStringView& folder, const WCHAR* name) {
  CQV_WideString path(folder);
  if (!path.IsEmpty() && !IsSeparator(path[path.GetLength() - 1])) path += u'\\';
  path += name;
  return path;
}

// A system module by full path, so that a library of the same name in the program's folder or
// the current folder is never taken instead.
HMODULE LoadSystemModule(const WCHAR* name) {
  WCHAR folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  return LoadLibraryW(JoinPath(CQV_WideStringView(folder, static_cast<int32_t>(length)), name).c_str());
}

void FreeModule(HMODULE& module) {
  if (module) FreeLibrary(module);
  module = nullptr;
}

// Releases a private key the way its kind demands.
void FreeKey(PlatformCryptoContext& context, HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key, DWORD keySpec) {
  if (keySpec == CERT_NCRYPT_KEY_SPEC) {
    if (auto freeObject = Proc<PFN_NCryptFreeObject>(context.m_hNCrypt, "NCryptFreeObject")) freeObject(key);
  } else if (auto release = Proc<PFN_CryptReleaseContext>(context.m_hAdvapi32, "CryptReleaseContext")) {
    release(key, 0);
  }
}

// Outcome of the vendor step: decrypted, refused, or libraries not both there.
enum class VendorResult { kDone, kFailed, kAbsent };

VendorResult TryVendor(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
  if (!IsUsableVendorFolder(VendorLibraryFolder)) return VendorResult::kAbsent;
  HMODULE base = LoadLibraryW(JoinPath(VendorLibraryFolder, u"jrsysCryptoDll.dll").c_str());
  HMODULE ms = LoadLibraryW(JoinPath(VendorLibraryFolder, u"jrsysMSCryptoDll.dll").c_str());
  if (!base || !ms) {
    FreeModule(base);
    FreeModule(ms);
    return VendorResult::kAbsent;
  }
  bool done = false;
  auto decode = Proc<VendorDecode>(ms, "DecodeRSAP7EnvelopedData");
  auto release = Proc<VendorFree>(ms, "CryptoFree");
  if (decode) {
    uint8_t* result = nullptr;
    uint32_t resultLength = 0;
    const int status = decode(data, length, &result, &resultLength);
    if (status == 0 && result && resultLength >= 1 && resultLength <= outLength) {
      CoreMemCopy(out, result, resultLength);
      outLength = resultLength;
      done = true;
    }
    if (result && release) release(result);
  }
  FreeModule(ms);
  FreeModule(base);
  return done ? VendorResult::kDone : VendorResult::kFailed;
}

}  // namespace

bool IsUsableVendorFolder(const CQV_WideStringView& folder) {
  const int32_t n = folder.GetLength();
  if (n <= 0) return false;
  const WCHAR* p = folder.GetPtr();
  int32_t rest;  // where the part after the root starts
  if (IsSeparator(p[0])) {
    if (n >= 2 && IsSeparator(p[1])) return false;  // network and device paths are not local folders
    rest = 1;
  } else if (n >= 3 && ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z')) && p[1] == u':' &&
             IsSeparator(p[2])) {
    rest = 3;
  } else {
    return false;  // relative, or drive-relative such as "C:dir"
  }
  for (int32_t i = rest; i < n; ++i) {
    if (!IsSeparator(p[i])) return true;
  }
  return false;  // the root itself
}

PlatformCryptoContext::~PlatformCryptoContext() {
  CloseStore(0);
  FreeModule(m_hNCrypt);
  FreeModule(m_hAdvapi32);
  FreeModule(m_hCrypt32);
}

bool PlatformCryptoContext::LoadModules() {
  m_hCrypt32 = LoadSystemModule(u"crypt32.dll");
  m_hAdvapi32 = LoadSystemModule(u"advapi32.dll");
  m_hNCrypt = LoadSystemModule(u"ncrypt.dll");
  return m_hCrypt32 && m_hAdvapi32 && m_hNCrypt;
}

void PlatformCryptoContext::CloseStore(DWORD flags) {
  if (!m_hStore) return;
  if (auto close = Proc<PFN_CertCloseStore>(m_hCrypt32, "CertCloseStore")) close(m_hStore, flags);
  m_hStore = nullptr;
}

bool DecryptEnvelopeWithSystemStore(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t& outLength) {
  switch (TryVendor(data, length, out, outLength)) {
    case VendorResult::kDone:
      return true;
    case VendorResult::kFailed:
      return false;
    case VendorResult::kAbsent:
      break;
  }
  PlatformCryptoContext context;
  if (!context.LoadModules()) return false;
  auto open = Proc<PFN_CertOpenSystemStoreA>(context.m_hCrypt32, "CertOpenSystemStoreA");
  context.m_hStore = open ? open(0, "MY") : nullptr;
  if (!context.m_hStore) return false;
  const bool ok = DecryptWithStore(context, data, length, out, outLength);
  context.CloseStore(CERT_CLOSE_STORE_FORCE_FLAG);
  return ok;
}

bool DecryptEnvelopeWithCertificateFile(IQV_FileRead* certificateFile, const char* password,
                                        const uint8_t* data, uint32_t length, uint8_t* out,
                                        uint32_t& outLength) {
  if (!certificateFile) return false;
  PlatformCryptoContext context;
  if (!context.LoadModules()) return false;
  const int64_t size = certificateFile->GetSize();
  if (size <= 0 || size > 0x7FFFFFFF) return false;
  auto* file = static_cast<uint8_t*>(CoreMemAlloc(static_cast<uint64_t>(size), kCoreMemQuietFailure));
  if (!file) return false;
  bool ok = false;
  WCHAR* widePassword = nullptr;
  if (certificateFile->ReadBlockAt(file, 0, static_cast<uint64_t>(size))) {
    const char* text = password ? password : "";
    const int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (units > 0)
      widePassword = static_cast<WCHAR*>(
          CoreMemAllocArray(static_cast<uint64_t>(units), sizeof(WCHAR), kCoreMemQuietFailure));
    if (widePassword && MultiByteToWideChar(CP_ACP, 0, text, -1, widePassword, units) == units) {
      CRYPT_DATA_BLOB blob = {static_cast<DWORD>(size), file};
      auto import = Proc<PFN_PFXImportCertStore>(context.m_hCrypt32, "PFXImportCertStore");
      context.m_hStore = import ? import(&blob, widePassword, CRYPT_EXPORTABLE) : nullptr;
      if (context.m_hStore) ok = DecryptWithStore(context, data, length, out, outLength);
    }
  }
  CoreMemFree(widePassword);
  CoreMemFree(file);
  context.CloseStore(CERT_CLOSE_STORE_FORCE_FLAG);
  return ok;
}

bool DecryptWithStore(PlatformCryptoContext& context, const uint8_t* data, uint32_t length, uint8_t* out,
                      uint32_t& outLength) {
  if (!context.m_hCrypt32 || !context.m_hAdvapi32 || !context.m_hNCrypt || !context.m_hStore) return false;
  if (!data || length == 0 || !out) return false;
  auto openToDecode = Proc<PFN_CryptMsgOpenToDecode>(context.m_hCrypt32, "CryptMsgOpenToDecode");
  auto update = Proc<PFN_CryptMsgUpdate>(context.m_hCrypt32, "CryptMsgUpdate");
  auto getParam = Proc<PFN_CryptMsgGetParam>(context.m_hCrypt32, "CryptMsgGetParam");
  auto control = Proc<PFN_CryptMsgControl>(context.m_hCrypt32, "CryptMsgControl");
  auto close = Proc<PFN_CryptMsgClose>(context.m_hCrypt32, "CryptMsgClose");
  auto findCert =
      Proc<PFN_CertGetSubjectCertificateFromStore>(context.m_hCrypt32, "CertGetSubjectCertificateFromStore");
  auto freeCert = Proc<PFN_CertFreeCertificateContext>(context.m_hCrypt32, "CertFreeCertificateContext");
  auto acquireKey =
      Proc<PFN_CryptAcquireCertificatePrivateKey>(context.m_hCrypt32, "CryptAcquireCertificatePrivateKey");
  if (!openToDecode || !update || !getParam || !control || !close || !findCert || !freeCert || !acquireKey)
    return false;

  HCRYPTMSG msg = openToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
  if (!msg) return false;
  if (!update(msg, data, length, TRUE)) {
    close(msg);
    return false;
  }
  DWORD count = 0;
  DWORD countSize = sizeof(count);
  if (!getParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &countSize) || count == 0) {
    close(msg);
    return false;
  }
  // The content may not be larger than the caller's buffer: its size is the capacity.
  const uint32_t capacity = outLength;
  for (DWORD index = 0; index < count; ++index) {
    DWORD infoSize = 0;
    if (!getParam(msg, CMSG_RECIPIENT_INFO_PARAM, index, nullptr, &infoSize) || infoSize < sizeof(CERT_INFO))
      continue;
    void* info = CoreMemAlloc(infoSize, kCoreMemQuietFailure);
    if (!info) continue;
    PCCERT_CONTEXT cert = nullptr;
    if (getParam(msg, CMSG_RECIPIENT_INFO_PARAM, index, info, &infoSize))
      cert =
          findCert(context.m_hStore, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, static_cast<PCERT_INFO>(info));
    CoreMemFree(info);
    if (!cert) continue;

    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
    BOOL callerFree = FALSE;
    if (acquireKey(cert, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, nullptr, &key, &keySpec, &callerFree)) {
      CMSG_CTRL_DECRYPT_PARA para{};
      para.cbSize = sizeof(para);
      para.hCryptProv = key;
      para.dwKeySpec = keySpec;
      para.dwRecipientIndex = index;
      DWORD contentSize = capacity;
      if (control(msg, 0, CMSG_CTRL_DECRYPT, &para) &&
          getParam(msg, CMSG_CONTENT_PARAM, 0, out, &contentSize)) {
        outLength = contentSize;
        if (callerFree) FreeKey(context, key, keySpec);
        freeCert(cert);
        close(msg);
        return true;
      }
      if (callerFree) FreeKey(context, key, keySpec);
    }
    freeCert(cert);
  }
  close(msg);
  return false;
}

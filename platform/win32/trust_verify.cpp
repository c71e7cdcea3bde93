/*
 * Checks a detached CMS signature stored beside a file, then compares the signer's common name
 * with the expected publisher. Both files are read whole, the signature is parsed and verified
 * over the content against a root store, and the name is taken from the same CMS object. Only when
 * both steps pass is the result 0.
 */
#include "platform/win32/trust_verify.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/win32/utf16.h"

namespace {

std::string PosixPath(LPCWSTR path) {
  std::string text = KtwUtf16ToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

bool ReadWhole(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

CMS_ContentInfo* ParseSignature(const std::string& bytes) {
  // The BIO reads the caller's bytes in place, so they must outlive it; the parsed CMS object is
  // the caller's to free.
  BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
  CMS_ContentInfo* cms = bio ? d2i_CMS_bio(bio, nullptr) : nullptr;
  BIO_free(bio);
  return cms;
}

X509_STORE* TrustedRoots() {
  X509_STORE* store = X509_STORE_new();
  if (!store) return nullptr;
  const char* file = std::getenv("KTW_TRUST_CA_FILE");
  // An empty variable counts as unset and selects OpenSSL's default locations.
  int loaded = file && *file ? X509_STORE_load_file(store, file) : X509_STORE_set_default_paths(store);
  if (loaded != 1) {
    X509_STORE_free(store);
    return nullptr;
  }
  return store;
}

std::u16string CommonName(X509* cert) {
  X509_NAME* name = cert ? X509_get_subject_name(cert) : nullptr;
  int index = name ? X509_NAME_get_index_by_NID(name, NID_commonName, -1) : -1;
  if (index < 0) return std::u16string();
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  int length = ASN1_STRING_to_UTF8(&utf8, data);
  // A negative length means the conversion failed and left no buffer to free.
  if (length < 0) return std::u16string();
  std::u16string text =
      KtwUtf8ToUtf16(std::string(reinterpret_cast<char*>(utf8), static_cast<size_t>(length)));
  OPENSSL_free(utf8);
  return text;
}

}  // namespace

LONG KtwVerifyPublisherTrust(LPCWSTR filePath, const std::u16string& publisher, std::u16string* signer) {
  if (signer) signer->clear();
  if (!filePath) return TRUST_E_NOSIGNATURE;
  const std::string path = PosixPath(filePath);
  std::string content, signature;
  if (!ReadWhole(path, &content) || !ReadWhole(path + ".sig", &signature)) return TRUST_E_NOSIGNATURE;
  CMS_ContentInfo* cms = ParseSignature(signature);
  if (!cms) return TRUST_E_NOSIGNATURE;

  // This stays the result when the store or the data BIO could not be made, so a setup failure
  // never reads as success.
  LONG result = TRUST_E_BAD_DIGEST;
  X509_STORE* store = TrustedRoots();
  BIO* data = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
  if (store && data) {
    if (CMS_verify(cms, nullptr, store, data, nullptr, CMS_BINARY) == 1) {
      result = 0;
    } else {
      unsigned long error = ERR_peek_last_error();
      // A chain that does not end in a trusted root is told apart from altered content.
      result =
          ERR_GET_REASON(error) == CMS_R_CERTIFICATE_VERIFY_ERROR ? CERT_E_UNTRUSTEDROOT : TRUST_E_BAD_DIGEST;
    }
  }
  // OpenSSL's error queue belongs to the thread; emptying it keeps this failure from showing up in
  // a later call's check.
  ERR_clear_error();
  // The stack is freed here but its certificates still belong to cms, so the name is copied out
  // before cms is freed.
  STACK_OF(X509)* signers = CMS_get0_signers(cms);
  std::u16string name =
      signers && sk_X509_num(signers) > 0 ? CommonName(sk_X509_value(signers, 0)) : std::u16string();
  sk_X509_free(signers);
  if (signer) *signer = name;
  // An empty publisher is refused outright, since a certificate without a common name also yields
  // an empty name and would match. Earlier failures keep their own code.
  if (result == 0 && (publisher.empty() || name != publisher)) result = TRUST_E_SUBJECT_NOT_TRUSTED;
  BIO_free(data);
  X509_STORE_free(store);
  CMS_ContentInfo_free(cms);
  return result;
}

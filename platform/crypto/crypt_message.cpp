/*
 * Provides Windows certificate store and message calls over OpenSSL, enough to decrypt an
 * enveloped CMS message. A store is filled from PEM files or a PKCS#12 blob. A message is fed
 * through CryptMsgUpdate, its recipient info gives an issuer and serial, and these find a
 * certificate context in the store. The context yields a key handle, with which CryptMsgControl
 * decrypts, and then CryptMsgGetParam can return the content. Stores, contexts and messages stay
 * registered in process-wide sets until closed, while key handles are counted OpenSSL references
 * outside those sets.
 */
#include "platform/crypto/crypt_message.h"

#include "platform/win32/utf16.h"

#include <dirent.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/handle.h"

namespace {

using Bytes = std::vector<BYTE>;

// Handles given out and not yet closed, so a stale or foreign one is refused instead of being
// dereferenced.
class LiveSet {
 public:
  void Add(const void* p) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    m_Items.insert(p);
  }
  bool Has(const void* p) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return p && m_Items.count(p) != 0;
  }
  // Lookup and erase share one lock, so when two threads close the same handle just one of them
  // gets true and goes on to delete the object.
  bool Remove(const void* p) {
    std::lock_guard<std::mutex> guard(m_Mutex);
    return p && m_Items.erase(p) != 0;
  }

 private:
  std::mutex m_Mutex;
  std::set<const void*> m_Items;
};

// Each kind of handle has its own set, so a store passed where a message is expected is refused.
// The local static is built on first use, which C++ makes thread-safe.
LiveSet& Stores() {
  static LiveSet set;
  return set;
}
LiveSet& Contexts() {
  static LiveSet set;
  return set;
}
LiveSet& Messages() {
  static LiveSet set;
  return set;
}

// Empties OpenSSL's error queue so that an old entry can't be taken for the result of a later
// call. Returning FALSE lets callers write return Fail(...); functions that return a pointer call
// it and then return null.
BOOL Fail(DWORD error) {
  ERR_clear_error();
  SetLastError(error);
  return FALSE;
}

// The platform keeps integers little-endian; ASN.1 has them big-endian.
Bytes SerialBytes(const ASN1_INTEGER* serial) {
  if (!serial) return {};
  // OpenSSL holds the magnitude with the most significant byte first, so the serial 0x0102 is read
  // as 01 02 and returned as 02 01.
  const unsigned char* data = ASN1_STRING_get0_data(serial);
  Bytes bytes(data, data + ASN1_STRING_length(serial));
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Gives the DER encoding of the name, the form in which issuers are compared and handed out.
// i2d_X509_NAME allocates the buffer because der starts as null, so it is freed here after the
// copy.
Bytes NameBytes(const X509_NAME* name) {
  if (!name) return {};
  unsigned char* der = nullptr;
  const int length = i2d_X509_NAME(name, &der);
  if (length <= 0) return {};
  Bytes bytes(der, der + length);
  OPENSSL_free(der);
  return bytes;
}

// Significant bytes of a little-endian integer: the platform compares serials without their
// leading zero bytes.
Bytes Trimmed(Bytes bytes) {
  while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
  // The highest bytes are at the end, so 80 00 becomes 80 and equals a serial stored without the
  // padding. A serial of zero becomes empty.
  return bytes;
}

// Holds one reference to the certificate and, if a key matched, one to the key; key stays null for
// a certificate without one.
struct CertEntry {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
};

// Owns the references in its entries and is handled by pointer: a copy would release them a second
// time. Entry order matters, since the lookup returns the first match.
struct CertStore {
  std::vector<CertEntry> entries;
  ~CertStore() {
    for (CertEntry& e : entries) {
      X509_free(e.cert);
      EVP_PKEY_free(e.key);
    }
  }
  // Takes over cert; key is paired when it matches the certificate.
  void Add(X509* cert, const std::vector<EVP_PKEY*>& keys) {
    CertEntry entry;
    entry.cert = cert;
    for (EVP_PKEY* key : keys) {
      if (X509_check_private_key(cert, key) == 1) {
        // The entry takes its own count, so one key can serve several certificates and the caller
        // still releases the counts it holds.
        EVP_PKEY_up_ref(key);
        entry.key = key;
        break;
      }
    }
    // Each key that didn't match left an error in OpenSSL's queue.
    ERR_clear_error();
    entries.push_back(entry);
  }
};

// A certificate context is its own copy, valid after its store is closed.
struct CertContextObject {
  // Must stay the first member, because CertFreeCertificateContext casts its address back to the
  // whole object. The context points into info and the byte vectors below, so the object must not
  // be moved, nor the vectors changed, once those pointers are set.
  CERT_CONTEXT context{};
  CERT_INFO info{};
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  Bytes encoded, serial, issuer, subject;
  ~CertContextObject() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// data collects the encoded input until the final update, which sets cms. content is filled by a
// successful decryption, and decrypted tells an empty content from one not yet available.
struct Message {
  Bytes data;
  bool final = false;
  CMS_ContentInfo* cms = nullptr;
  bool decrypted = false;
  Bytes content;
  ~Message() { CMS_ContentInfo_free(cms); }
};

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Reads the text twice because each PEM reader skips blocks of other kinds: a single pass for
// certificates would run past the keys. The caller owns the references appended to both lists.
// Both loops end on a failed read, whose error is cleared at the end.
void ReadPemObjects(const std::string& text, std::vector<X509*>& certs, std::vector<EVP_PKEY*>& keys) {
  BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) certs.push_back(cert);
  BIO_free(bio);
  bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  if (!bio) return;
  // Encrypted keys would need a password prompt; an empty password makes them fail quietly.
  static char empty[] = "";
  while (EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, empty)) keys.push_back(key);
  BIO_free(bio);
  ERR_clear_error();
}

// Copies size bytes to data under the platform's two-call rule.
BOOL Hand(const void* source, DWORD size, void* data, DWORD* dataLength) {
  if (!dataLength) return Fail(ERROR_INVALID_PARAMETER);
  // With 10 bytes to give, a null data sets the length to 10 and succeeds, a 4-byte buffer sets it
  // to 10 and fails with ERROR_MORE_DATA, and a 16-byte buffer receives the bytes and has its
  // length set to 10.
  if (!data) {
    *dataLength = size;
    return TRUE;
  }
  if (*dataLength < size) {
    *dataLength = size;
    return Fail(ERROR_MORE_DATA);
  }
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (size) std::memcpy(data, source, size);
  *dataLength = size;
  return TRUE;
}

// The index runs over recipients of every kind, matching the count CryptMsgGetParam reports. If
// entry 0 uses key agreement and entry 1 key transport, index 0 gives null and index 1 the entry.
// The result belongs to the message and must not be freed.
CMS_RecipientInfo* TransportRecipient(Message* msg, DWORD index) {
  STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(msg->cms);
  if (!infos || index >= static_cast<DWORD>(sk_CMS_RecipientInfo_num(infos))) return nullptr;
  CMS_RecipientInfo* ri = sk_CMS_RecipientInfo_value(infos, static_cast<int>(index));
  return CMS_RecipientInfo_type(ri) == CMS_RECIPINFO_TRANS ? ri : nullptr;
}

// The recipient's CERT_INFO followed by the bytes its blobs point at, laid out for data.
BOOL RecipientInfo(Message* msg, DWORD index, void* data, DWORD* dataLength) {
  CMS_RecipientInfo* ri = TransportRecipient(msg, index);
  if (!ri) return Fail(CRYPT_E_INVALID_INDEX);
  ASN1_OCTET_STRING* keyId = nullptr;
  X509_NAME* issuer = nullptr;
  ASN1_INTEGER* serial = nullptr;
  if (CMS_RecipientInfo_ktri_get0_signer_id(ri, &keyId, &issuer, &serial) != 1 || !issuer || !serial)
    return Fail(CRYPT_E_NOT_FOUND);  // named by key identifier: no issuer and serial to give
  X509_ALGOR* algorithm = nullptr;
  CMS_RecipientInfo_ktri_get0_algs(ri, nullptr, nullptr, &algorithm);
  char oid[128] = "";
  if (algorithm) {
    const ASN1_OBJECT* object = nullptr;
    X509_ALGOR_get0(&object, nullptr, nullptr, algorithm);
    // The last argument asks for the dotted number instead of a name, such as 1.2.840.113549.1.1.1
    // for RSA.
    if (object) OBJ_obj2txt(oid, sizeof(oid), object, 1);
  }
  const Bytes serialBytes = SerialBytes(serial);
  const Bytes issuerBytes = NameBytes(issuer);
  const size_t oidLength = std::strlen(oid) + 1;
  // A serial of 8 bytes, an issuer of 60 and that 20-character identifier with its terminator need
  // 8 + 60 + 21 = 89 bytes beyond the structure.
  const size_t total = sizeof(CERT_INFO) + serialBytes.size() + issuerBytes.size() + oidLength;
  if (!dataLength) return Fail(ERROR_INVALID_PARAMETER);
  if (!data || *dataLength < total) {
    const bool measuring = !data;
    *dataLength = static_cast<DWORD>(total);
    return measuring ? TRUE : Fail(ERROR_MORE_DATA);
  }
  BYTE* out = static_cast<BYTE*>(data);
  // Filled as a local and copied in at the end, so the caller's buffer needs no particular
  // alignment. The blob pointers refer into that buffer, so a bytewise copy of it elsewhere would
  // still point at the original.
  CERT_INFO info{};
  BYTE* cursor = out + sizeof(CERT_INFO);
  info.SerialNumber.cbData = static_cast<DWORD>(serialBytes.size());
  info.SerialNumber.pbData = cursor;
  std::memcpy(cursor, serialBytes.data(), serialBytes.size());
  cursor += serialBytes.size();
  info.Issuer.cbData = static_cast<DWORD>(issuerBytes.size());
  info.Issuer.pbData = cursor;
  std::memcpy(cursor, issuerBytes.data(), issuerBytes.size());
  cursor += issuerBytes.size();
  info.SignatureAlgorithm.pszObjId = reinterpret_cast<LPSTR>(cursor);
  std::memcpy(cursor, oid, oidLength);
  std::memcpy(out, &info, sizeof(info));
  *dataLength = static_cast<DWORD>(total);
  return TRUE;
}

BOOL Decrypt(Message* msg, const CMSG_CTRL_DECRYPT_PARA* para) {
  if (!para || para->cbSize < sizeof(CMSG_CTRL_DECRYPT_PARA)) return Fail(ERROR_INVALID_PARAMETER);
  // The handle is used directly as an OpenSSL key, so it must be one from
  // CryptAcquireCertificatePrivateKey that has not been freed yet.
  if (para->dwKeySpec != CERT_NCRYPT_KEY_SPEC || !para->hCryptProv)
    return Fail(static_cast<DWORD>(NTE_INVALID_HANDLE));
  if (msg->decrypted) return Fail(CRYPT_E_MSG_ERROR);
  CMS_RecipientInfo* ri = TransportRecipient(msg, para->dwRecipientIndex);
  if (!ri) return Fail(CRYPT_E_INVALID_INDEX);
  EVP_PKEY* key = reinterpret_cast<EVP_PKEY*>(para->hCryptProv);
  // The recipient frees the key it holds when it is given another (or none): lend it a count.
  EVP_PKEY_up_ref(key);
  CMS_RecipientInfo_set0_pkey(ri, key);
  // Unwraps the content key and leaves it inside the message; the content itself is decrypted
  // further down.
  const int unwrapped = CMS_RecipientInfo_decrypt(msg->cms, ri);
  // Done before the result is tested, so the lent count is returned on failure as well and the
  // message keeps no key.
  CMS_RecipientInfo_set0_pkey(ri, nullptr);
  if (unwrapped != 1) return Fail(CRYPT_E_NO_DECRYPT_CERT);
  BIO* out = BIO_new(BIO_s_mem());
  if (!out) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // Key and certificate are null because the content key was already unwrapped above.
  const int done = CMS_decrypt(msg->cms, nullptr, nullptr, nullptr, out, CMS_BINARY);
  if (done == 1) {
    char* bytes = nullptr;
    const long length = BIO_get_mem_data(out, &bytes);
    // bytes points into the BIO's own memory, so the copy has to come before BIO_free.
    msg->content.assign(bytes, bytes + (length > 0 ? length : 0));
    msg->decrypted = true;
  }
  BIO_free(out);
  return done == 1 ? TRUE : Fail(CRYPT_E_NO_DECRYPT_CERT);
}

}  // namespace

extern "C" {

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV_LEGACY, LPCSTR subsystemProtocol) {
  // The name is compared exactly, so "my" is refused like any other store.
  if (!subsystemProtocol || std::strcmp(subsystemProtocol, "MY") != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  const char* folder = std::getenv("KTW_CERT_STORE_DIR");
  auto* store = new CertStore;
  if (folder && *folder) {
    if (DIR* dir = opendir(folder)) {
      std::vector<std::string> names;
      while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length test leaves out a file named just ".pem"; "a.pem" is taken, "a.PEM" is not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0) names.push_back(name);
      }
      closedir(dir);
      // readdir promises no order. Sorting makes the order of entries, and so the first match in a
      // lookup, the same on each run.
      std::sort(names.begin(), names.end());
      std::vector<X509*> certs;
      std::vector<EVP_PKEY*> keys;
      for (const std::string& name : names) {
        std::string text;
        if (ReadWholeFile(std::string(folder) + "/" + name, text)) ReadPemObjects(text, certs, keys);
      }
      // Pairing waits until all files are read, so a key may lie in a different file from its
      // certificate. The store takes over the certificates, while the keys' original counts are
      // released afterwards.
      for (X509* cert : certs) store->Add(cert, keys);
      for (EVP_PKEY* key : keys) EVP_PKEY_free(key);
    }
  }
  // An empty or missing folder is an empty store, as a user without certificates has.
  Stores().Add(store);
  return store;
}

HCERTSTORE PFXImportCertStore(CRYPT_DATA_BLOB* pfx, LPCWSTR password, DWORD flags) {
  // CRYPT_EXPORTABLE is the one flag accepted; any other bit fails the call.
  if (!pfx || !pfx->pbData || pfx->cbData == 0 || (flags & ~CRYPT_EXPORTABLE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // d2i_PKCS12 advances the pointer it is given, so it gets a copy and the caller's blob stays as
  // it was.
  const unsigned char* cursor = pfx->pbData;
  PKCS12* p12 = d2i_PKCS12(nullptr, &cursor, static_cast<long>(pfx->cbData));
  if (!p12) {
    Fail(CRYPT_E_ASN1_BADTAG);
    return nullptr;
  }
  const std::string pass = KtwUtf16ToUtf8(password);
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  STACK_OF(X509)* others = nullptr;
  const int parsed = PKCS12_parse(p12, pass.c_str(), &key, &cert, &others);
  PKCS12_free(p12);
  if (parsed != 1) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* store = new CertStore;
  std::vector<EVP_PKEY*> keys;
  if (key) keys.push_back(key);
  // The certificate that belongs to the key goes in first, ahead of the accompanying ones.
  if (cert) store->Add(cert, keys);
  while (others && sk_X509_num(others) > 0) store->Add(sk_X509_shift(others), keys);
  // Each shift took a certificate off the stack and gave it to the store, so just the empty
  // container is left to free.
  sk_X509_free(others);
  // Entries that matched hold their own count; this releases the one PKCS12_parse returned.
  EVP_PKEY_free(key);
  Stores().Add(store);
  return store;
}

BOOL CertCloseStore(HCERTSTORE store, DWORD) {
  if (!store) return TRUE;
  if (!Stores().Remove(store)) return Fail(ERROR_INVALID_HANDLE);
  delete static_cast<CertStore*>(store);
  return TRUE;
}

PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD, PCERT_INFO certInfo) {
  if (!Stores().Has(store) || !certInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const Bytes wantedSerial = Trimmed(
      Bytes(certInfo->SerialNumber.pbData, certInfo->SerialNumber.pbData + certInfo->SerialNumber.cbData));
  // Issuers are compared by their encoded bytes, so the same text in another ASN.1 string type
  // does not match.
  const Bytes wantedIssuer(certInfo->Issuer.pbData, certInfo->Issuer.pbData + certInfo->Issuer.cbData);
  for (const CertEntry& entry : static_cast<CertStore*>(store)->entries) {
    if (Trimmed(SerialBytes(X509_get0_serialNumber(entry.cert))) != wantedSerial) continue;
    if (NameBytes(X509_get_issuer_name(entry.cert)) != wantedIssuer) continue;
    auto* object = new CertContextObject;
    // The context takes its own counts on the certificate and key, which is what lets it outlive
    // the store.
    X509_up_ref(entry.cert);
    object->cert = entry.cert;
    if (entry.key) {
      EVP_PKEY_up_ref(entry.key);
      object->key = entry.key;
    }
    unsigned char* der = nullptr;
    const int length = i2d_X509(entry.cert, &der);
    if (length > 0) {
      object->encoded.assign(der, der + length);
      OPENSSL_free(der);
    }
    object->serial = SerialBytes(X509_get0_serialNumber(entry.cert));
    object->issuer = NameBytes(X509_get_issuer_name(entry.cert));
    object->subject = NameBytes(X509_get_subject_name(entry.cert));
    // OpenSSL numbers versions from zero as the platform does: a version 3 certificate gives 2.
    object->info.dwVersion = static_cast<DWORD>(X509_get_version(entry.cert));
    // The blobs borrow the vectors' storage, so they are set after the vectors have their final
    // contents.
    object->info.SerialNumber = {static_cast<DWORD>(object->serial.size()), object->serial.data()};
    object->info.Issuer = {static_cast<DWORD>(object->issuer.size()), object->issuer.data()};
    object->info.Subject = {static_cast<DWORD>(object->subject.size()), object->subject.data()};
    object->context.dwCertEncodingType = X509_ASN_ENCODING;
    object->context.pbCertEncoded = object->encoded.data();
    object->context.cbCertEncoded = static_cast<DWORD>(object->encoded.size());
    object->context.pCertInfo = &object->info;
    object->context.hCertStore = store;
    Contexts().Add(&object->context);
    return &object->context;
  }
  SetLastError(CRYPT_E_NOT_FOUND);
  return nullptr;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
  if (!context) return TRUE;
  if (!Contexts().Remove(context)) return Fail(ERROR_INVALID_HANDLE);
  // The context is the object's first member.
  delete reinterpret_cast<CertContextObject*>(const_cast<CERT_CONTEXT*>(context));
  return TRUE;
}

BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, DWORD flags, void*,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* key, DWORD* keySpec,
                                       BOOL* callerFreeKey) {
  if (!Contexts().Has(cert) || !key) return Fail(ERROR_INVALID_PARAMETER);
  auto* object = reinterpret_cast<const CertContextObject*>(cert);
  if (!object->key) return Fail(CRYPT_E_NO_KEY_PROPERTY);
  // Every key here is a CNG key; a caller that accepts only legacy providers gets none.
  if (!(flags & CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG)) return Fail(CRYPT_E_NO_KEY_PROPERTY);
  // The handle gets its own count and stays valid after the context is freed. The caller gives it
  // back through NCryptFreeObject, as the TRUE in callerFreeKey says.
  EVP_PKEY_up_ref(object->key);
  *key = reinterpret_cast<HCRYPTPROV_OR_NCRYPT_KEY_HANDLE>(object->key);
  if (keySpec) *keySpec = CERT_NCRYPT_KEY_SPEC;
  if (callerFreeKey) *callerFreeKey = TRUE;
  return TRUE;
}

SECURITY_STATUS NCryptFreeObject(NCRYPT_HANDLE object) {
  if (!object) return NTE_INVALID_HANDLE;
  // Key handles are OpenSSL keys, shared by every module that links this library.
  EVP_PKEY_free(reinterpret_cast<EVP_PKEY*>(object));
  return 0;
}

HCRYPTMSG CryptMsgOpenToDecode(DWORD encodingType, DWORD flags, DWORD msgType, HCRYPTPROV_LEGACY, PCERT_INFO,
                               void* streamInfo) {
  // Streaming, flags and a preset message type are not supported: msgType must be 0, and the type
  // is checked once the whole message has been parsed.
  if (!(encodingType & PKCS_7_ASN_ENCODING) || flags != 0 || msgType != 0 || streamInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* msg = new Message;
  Messages().Add(msg);
  return msg;
}

BOOL CryptMsgUpdate(HCRYPTMSG handle, const BYTE* data, DWORD length, BOOL final) {
  if (!Messages().Has(handle)) return Fail(ERROR_INVALID_HANDLE);
  auto* msg = static_cast<Message*>(handle);
  // Data may come in several pieces, but none after the final one. The final call may itself bring
  // no data.
  if (msg->final || (!data && length)) return Fail(ERROR_INVALID_PARAMETER);
  if (length) msg->data.insert(msg->data.end(), data, data + length);
  if (!final) return TRUE;
  msg->final = true;
  const unsigned char* cursor = msg->data.data();
  msg->cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(msg->data.size()));
  // final is already set here, so a message that fails to parse accepts no further input and can
  // just be closed.
  if (!msg->cms) return Fail(CRYPT_E_ASN1_BADTAG);
  if (OBJ_obj2nid(CMS_get0_type(msg->cms)) != NID_pkcs7_enveloped) return Fail(CRYPT_E_INVALID_MSG_TYPE);
  return TRUE;
}

BOOL CryptMsgGetParam(HCRYPTMSG handle, DWORD paramType, DWORD index, void* data, DWORD* dataLength) {
  if (!Messages().Has(handle)) return Fail(ERROR_INVALID_HANDLE);
  auto* msg = static_cast<Message*>(handle);
  // cms is null until the final update, so every parameter, even the recipient count, is refused
  // before then.
  if (!msg->cms || OBJ_obj2nid(CMS_get0_type(msg->cms)) != NID_pkcs7_enveloped)
    return Fail(CRYPT_E_INVALID_MSG_TYPE);
  switch (paramType) {
    case CMSG_RECIPIENT_COUNT_PARAM: {
      STACK_OF(CMS_RecipientInfo)* infos = CMS_get0_RecipientInfos(msg->cms);
      const DWORD count = infos ? static_cast<DWORD>(sk_CMS_RecipientInfo_num(infos)) : 0;
      return Hand(&count, sizeof(count), data, dataLength);
    }
    case CMSG_RECIPIENT_INFO_PARAM:
      return RecipientInfo(msg, index, data, dataLength);
    case CMSG_CONTENT_PARAM:
      // The content exists only after CryptMsgControl has decrypted it; asking even for its size
      // fails earlier.
      if (!msg->decrypted) return Fail(CRYPT_E_MSG_ERROR);
      return Hand(msg->content.data(), static_cast<DWORD>(msg->content.size()), data, dataLength);
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

BOOL CryptMsgControl(HCRYPTMSG handle, DWORD, DWORD ctrlType, const void* ctrlPara) {
  if (!Messages().Has(handle)) return Fail(ERROR_INVALID_HANDLE);
  auto* msg = static_cast<Message*>(handle);
  // Decryption needs the parsed message, so a call before the final update is refused.
  if (!msg->cms || ctrlType != CMSG_CTRL_DECRYPT) return Fail(ERROR_INVALID_PARAMETER);
  return Decrypt(msg, static_cast<const CMSG_CTRL_DECRYPT_PARA*>(ctrlPara));
}

BOOL CryptMsgClose(HCRYPTMSG handle) {
  if (!handle) return TRUE;
  // Taken out of the set before the delete, so a second close fails instead of freeing twice.
  if (!Messages().Remove(handle)) return Fail(ERROR_INVALID_HANDLE);
  delete static_cast<Message*>(handle);
  return TRUE;
}

}  // extern "C"

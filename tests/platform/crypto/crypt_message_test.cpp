/*
 * Tests the decoding and decrypting of PKCS#7 envelopes against messages made by the openssl
 * command. A test creates identities, installs some of them in the store folder, opens the store
 * and decodes the envelope. The helpers then go from a recipient's issuer and serial number to its
 * certificate, from there to the private key, and with the key to the content. Other tests check
 * refusals: damaged input, missing keys, wrong passwords, short buffers and closed handles.
 */
#include "platform/crypto/crypt_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "tests/platform/crypto/openssl_fixture.h"

namespace {

class CryptMessageTest : public ::testing::Test {
 protected:
  // A missing openssl command is a failure, not a skip, and a fatal failure here keeps the test
  // body from running.
  void SetUp() override {
    if (!OpenSSLFixture::Available()) GTEST_FAIL() << OpenSSLFixture::kMissing;
  }

  // Decodes the envelope; null when the message functions refuse it.
  static HCRYPTMSG Decode(const std::vector<uint8_t>& envelope) {
    HCRYPTMSG msg = CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
    if (!msg) return nullptr;
    // TRUE marks this as the last piece, so the whole envelope is judged in this call. On refusal
    // the handle is closed here, and the caller owns only a non-null result.
    if (!CryptMsgUpdate(msg, envelope.data(), static_cast<DWORD>(envelope.size()), TRUE)) {
      CryptMsgClose(msg);
      return nullptr;
    }
    return msg;
  }

  // The certificate of recipient index, found in store by issuer and serial number.
  static PCCERT_CONTEXT RecipientCert(HCRYPTMSG msg, DWORD index, HCERTSTORE store) {
    // The first call yields the size and the second fills the buffer. The CERT_INFO at its start
    // points to issuer and serial bytes further on in the same buffer, so the vector has to live
    // until the lookup is done. The caller frees the returned certificate.
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, index, nullptr, &size)) return nullptr;
    std::vector<uint8_t> info(size);
    if (!CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, index, info.data(), &size)) return nullptr;
    return CertGetSubjectCertificateFromStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING,
                                              reinterpret_cast<PCERT_INFO>(info.data()));
  }

  // Decrypts recipient index with its key from store; the content, or "<failed>".
  static std::string DecryptWith(HCRYPTMSG msg, DWORD index, HCERTSTORE store) {
    PCCERT_CONTEXT cert = RecipientCert(msg, index, store);
    if (!cert) return "<failed>";
    std::string result = "<failed>";
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keyKind = 0;
    BOOL callerFree = FALSE;
    // The flag is required for a CNG key to be handed out. Such a key comes with callerFree set
    // and is released with NCryptFreeObject, not with the older provider functions.
    if (CryptAcquireCertificatePrivateKey(cert, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, nullptr, &key, &keyKind,
                                          &callerFree)) {
      EXPECT_EQ(keyKind, CERT_NCRYPT_KEY_SPEC);
      EXPECT_TRUE(callerFree);
      // The index must be the one the certificate was looked up with, because the content key is
      // encrypted separately for each recipient.
      CMSG_CTRL_DECRYPT_PARA para{sizeof(CMSG_CTRL_DECRYPT_PARA), key, keyKind, index};
      DWORD size = 0;
      // Decryption changes the message's state: only after it succeeds does the content parameter
      // exist, so the size is asked second.
      if (CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para) &&
          CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size)) {
        std::string content(size, '\0');
        if (CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, content.data(), &size)) result = content;
      }
      // Stands outside the decryption's condition, so the key is freed after a failed attempt too.
      EXPECT_EQ(NCryptFreeObject(key), 0);
    }
    CertFreeCertificateContext(cert);
    return result;
  }

  // Googletest builds a new object for each test, so each one starts with an empty store folder,
  // and the environment names that folder before the test opens a store.
  OpenSSLFixture fixture_;
};

}  // namespace

TEST_F(CryptMessageTest, StoreFolderKeyDecryptsEnvelopeMadeByOpenSSL) {
  ASSERT_TRUE(fixture_.MakeIdentity("alice"));
  ASSERT_TRUE(fixture_.Install("alice", true));
  // These 67 bytes are not a multiple of AES's 16-byte block, so the comparison also shows that
  // the padding was removed.
  const std::string plaintext = "The quick brown fox jumps over the lazy dog, twice over: 0123456789";
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope(plaintext, {"alice"}, envelope));

  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  ASSERT_NE(store, nullptr);
  HCRYPTMSG msg = Decode(envelope);
  ASSERT_NE(msg, nullptr);
  DWORD count = 0;
  DWORD size = sizeof(count);
  ASSERT_TRUE(CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &size));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(DecryptWith(msg, 0, store), plaintext);
  EXPECT_TRUE(CryptMsgClose(msg));
  EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG));
}

TEST_F(CryptMessageTest, ContentFollowsTheTwoCallSizeRule) {
  ASSERT_TRUE(fixture_.MakeIdentity("bob"));
  ASSERT_TRUE(fixture_.Install("bob", true));
  std::vector<uint8_t> envelope;
  // 25 bytes are one more than the 24-byte buffer used below.
  ASSERT_TRUE(fixture_.Envelope(std::string(25, 'x'), {"bob"}, envelope));
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  HCRYPTMSG msg = Decode(envelope);
  ASSERT_NE(msg, nullptr);
  // The content is only there after a decryption.
  DWORD size = 0;
  EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size));

  PCCERT_CONTEXT cert = RecipientCert(msg, 0, store);
  ASSERT_NE(cert, nullptr);
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  DWORD keyKind = 0;
  BOOL callerFree = FALSE;
  // Only CNG keys exist here: a caller that refuses them gets none.
  EXPECT_FALSE(CryptAcquireCertificatePrivateKey(cert, 0, nullptr, &key, &keyKind, &callerFree));
  ASSERT_TRUE(CryptAcquireCertificatePrivateKey(cert, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, nullptr, &key,
                                                &keyKind, &callerFree));
  CMSG_CTRL_DECRYPT_PARA para{sizeof(para), key, keyKind, 0};
  ASSERT_TRUE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para));
  // One byte too small: the call must fail with ERROR_MORE_DATA and still report the 25 bytes
  // needed. A null buffer asks for the same size but counts as success.
  uint8_t small[24];
  size = sizeof(small);
  EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, small, &size));
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  EXPECT_EQ(size, 25u);
  size = 0;
  EXPECT_TRUE(CryptMsgGetParam(msg, CMSG_CONTENT_PARAM, 0, nullptr, &size));
  EXPECT_EQ(size, 25u);
  NCryptFreeObject(key);
  CertFreeCertificateContext(cert);
  CryptMsgClose(msg);
  CertCloseStore(store, 0);
}

TEST_F(CryptMessageTest, CertificateWithoutKeyIsFoundButCannotDecrypt) {
  ASSERT_TRUE(fixture_.MakeIdentity("carol"));
  // Only the certificate goes into the store. The lookup by issuer and serial number needs no key,
  // so it succeeds, and the failure appears only when the private key is asked for.
  ASSERT_TRUE(fixture_.Install("carol", false));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope("secret", {"carol"}, envelope));
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  HCRYPTMSG msg = Decode(envelope);
  ASSERT_NE(msg, nullptr);
  PCCERT_CONTEXT cert = RecipientCert(msg, 0, store);
  ASSERT_NE(cert, nullptr);
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  DWORD keyKind = 0;
  BOOL callerFree = FALSE;
  EXPECT_FALSE(CryptAcquireCertificatePrivateKey(cert, CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG, nullptr, &key,
                                                 &keyKind, &callerFree));
  CertFreeCertificateContext(cert);
  CryptMsgClose(msg);
  CertCloseStore(store, 0);
}

TEST_F(CryptMessageTest, RecipientsAreFoundByIssuerAndSerial) {
  // All three need a certificate for openssl to encrypt to them, but only r2 is installed
  // afterwards.
  for (const char* name : {"r1", "r2", "r3"}) ASSERT_TRUE(fixture_.MakeIdentity(name));
  ASSERT_TRUE(fixture_.Install("r2", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope("for r2", {"r1", "r2", "r3"}, envelope));
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  HCRYPTMSG msg = Decode(envelope);
  ASSERT_NE(msg, nullptr);
  DWORD count = 0;
  DWORD size = sizeof(count);
  ASSERT_TRUE(CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &size));
  ASSERT_EQ(count, 3u);
  // DER sorts the recipients' SET OF by encoding, so their order in the message need not be the
  // order given: a certificate whose serial has one byte less sorts first. Exactly one recipient
  // has its certificate in the store, and that one decrypts.
  DWORD found = count;
  // found starts at count, which is no valid index, to mean none yet. If index 1 matches, found
  // goes from 3 to 1, and a further match would fail the comparison with count.
  for (DWORD index = 0; index < count; ++index) {
    PCCERT_CONTEXT cert = RecipientCert(msg, index, store);
    if (!cert) continue;
    EXPECT_EQ(found, count) << "a second recipient was found at " << index;
    found = index;
    CertFreeCertificateContext(cert);
  }
  ASSERT_LT(found, count);
  EXPECT_EQ(DecryptWith(msg, found, store), "for r2");
  DWORD infoSize = 0;
  // With three recipients the valid indexes are 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, 3, nullptr, &infoSize));
  CryptMsgClose(msg);
  CertCloseStore(store, 0);
}

TEST_F(CryptMessageTest, DamagedOrForeignMessagesAreRefused) {
  ASSERT_TRUE(fixture_.MakeIdentity("dave"));
  std::vector<uint8_t> envelope;
  // This also leaves plain.bin in the fixture's folder, which the signing command further down
  // takes as its input.
  ASSERT_TRUE(fixture_.Envelope("secret", {"dave"}, envelope));
  // The cuts run from a single byte to all but the last one. DER states its length up front, so
  // even one missing byte makes the message incomplete.
  for (size_t keep : {size_t{1}, size_t{10}, envelope.size() / 2, envelope.size() - 1}) {
    std::vector<uint8_t> cut(envelope.begin(), envelope.begin() + static_cast<long>(keep));
    HCRYPTMSG msg = CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(msg, nullptr);
    EXPECT_FALSE(CryptMsgUpdate(msg, cut.data(), static_cast<DWORD>(cut.size()), TRUE)) << keep;
    // A failed update leaves the handle open but without a usable message: queries and decryption
    // must fail, and the handle still has to be closed.
    DWORD count = 0;
    DWORD size = sizeof(count);
    EXPECT_FALSE(CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &size));
    CMSG_CTRL_DECRYPT_PARA para{sizeof(para), 1, CERT_NCRYPT_KEY_SPEC, 0};
    EXPECT_FALSE(CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para));
    EXPECT_TRUE(CryptMsgClose(msg));
  }
  // Signed data is a PKCS#7 message, but not an envelope.
  ASSERT_TRUE(
      fixture_.Run("openssl cms -sign -binary -nodetach -outform DER -in plain.bin -out signed.der -signer " +
                   fixture_.Cert("dave") + " -inkey " + fixture_.Key("dave")));
  std::string signedBytes;
  ASSERT_TRUE(OpenSSLFixture::Read(fixture_.Path() + "/signed.der", signedBytes));
  HCRYPTMSG msg = CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
  EXPECT_FALSE(CryptMsgUpdate(msg, reinterpret_cast<const BYTE*>(signedBytes.data()),
                              static_cast<DWORD>(signedBytes.size()), TRUE));
  CryptMsgClose(msg);
}

TEST_F(CryptMessageTest, PieceWiseUpdatesAndStaleHandles) {
  ASSERT_TRUE(fixture_.MakeIdentity("erin"));
  ASSERT_TRUE(fixture_.Install("erin", true));
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope("pieces", {"erin"}, envelope));
  HCRYPTMSG msg = CryptMsgOpenToDecode(PKCS_7_ASN_ENCODING, 0, 0, 0, nullptr, nullptr);
  const DWORD half = static_cast<DWORD>(envelope.size() / 2);
  ASSERT_TRUE(CryptMsgUpdate(msg, envelope.data(), half, FALSE));
  // The second length is the total minus half, so an odd size loses no byte: 701 bytes would split
  // into 350 and 351.
  ASSERT_TRUE(CryptMsgUpdate(msg, envelope.data() + half, static_cast<DWORD>(envelope.size()) - half, TRUE));
  EXPECT_FALSE(CryptMsgUpdate(msg, envelope.data(), 1, TRUE));  // nothing follows the final part
  HCERTSTORE store = CertOpenSystemStoreA(0, "MY");
  EXPECT_EQ(DecryptWith(msg, 0, store), "pieces");
  EXPECT_TRUE(CryptMsgClose(msg));
  // A closed handle must be recognised as stale and reported, for messages here and for stores
  // below.
  EXPECT_FALSE(CryptMsgClose(msg));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(CertCloseStore(store, 0));
  EXPECT_FALSE(CertCloseStore(store, 0));
  EXPECT_EQ(CertOpenSystemStoreA(0, "ROOT"), nullptr);
}

TEST_F(CryptMessageTest, Pkcs12StoreNeedsItsPassword) {
  ASSERT_TRUE(fixture_.MakeIdentity("frank"));
  // There is no Install in this test, so the key can only come from the PKCS#12 data.
  std::string p12;
  ASSERT_TRUE(fixture_.Pkcs12("frank", "Pa\xC3\xA9ss", p12));  // "Paéss" in UTF-8
  std::vector<uint8_t> envelope;
  ASSERT_TRUE(fixture_.Envelope("from a file", {"frank"}, envelope));
  CRYPT_DATA_BLOB blob{static_cast<DWORD>(p12.size()), reinterpret_cast<BYTE*>(p12.data())};
  EXPECT_EQ(PFXImportCertStore(&blob, u"wrong", CRYPT_EXPORTABLE), nullptr);
  // The password is right here, so the refusal is due to the missing half of the file.
  CRYPT_DATA_BLOB cut{static_cast<DWORD>(p12.size() / 2), reinterpret_cast<BYTE*>(p12.data())};
  EXPECT_EQ(PFXImportCertStore(&cut, u"Pa\u00E9ss", CRYPT_EXPORTABLE), nullptr);
  // openssl received the accented letter as the two bytes C3 A9, while here it is the single unit
  // 00E9; both spellings must lead to the same password.
  HCERTSTORE store = PFXImportCertStore(&blob, u"Pa\u00E9ss", CRYPT_EXPORTABLE);
  ASSERT_NE(store, nullptr);
  HCRYPTMSG msg = Decode(envelope);
  EXPECT_EQ(DecryptWith(msg, 0, store), "from a file");
  CryptMsgClose(msg);
  CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
}
